#pragma once

#include <QList>

#include "platform/HandOverFrame.h"

// Tells a toolbar's scale from the other notify codes: a scale travels as itself plus this.
inline constexpr qint64 ToolbarScaleOffset = 1000;

// What a browser toolbar reads of the main window's speed indicator: its ring of speed samples (bytes per
// second; the main timer writes one per tick, at the tick count modulo the ring's size) and the speed that
// the top of its graph stands for.
class ISpeedSamples
{
public:
    virtual ~ISpeedSamples() = default;
    virtual int SampleCount() const = 0;
    virtual int GetSample(int position) const = 0;
    virtual int GetScale() const = 0;
};

// The whole ring as notify frames, oldest first, so that the last carries the sample of tick; each carries
// the scale plus 1000 and its sample.
QList<THandOverFrame> SpeedHistoryFrames(const ISpeedSamples &indicator, qint64 tick);
