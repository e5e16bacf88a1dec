/*
 * Copies the indicator's ring of samples into a list of notify frames, which stays empty for a
 * ring without positions.
 */
#include "widgets/SpeedHistory.h"

QList<THandOverFrame> SpeedHistoryFrames(const ISpeedSamples &indicator, qint64 tick)
{
    const int count = indicator.SampleCount();
    QList<THandOverFrame> frames;
    if (count <= 0)
        return frames;
    const qint64 newest = tick % count;
    const qint64 scale = indicator.GetScale() + ToolbarScaleOffset;
    frames.reserve(count);
    for (int step = 1; step <= count; ++step) {
        THandOverFrame frame;
        frame.Message = NotifyMessageName;
        frame.Origin = ProgramOrigin;
        frame.WParam = scale;
        // With 5 positions and tick 12 the newest is 2, so the steps read 3, 4, 0, 1, 2.
        frame.LParam = indicator.GetSample(int((newest + step) % count));
        frames.append(frame);
    }
    return frames;
}
