#pragma once

#include <QObject>
#include <memory>

#include "widgets/TimeSpeedInd.h"

class QPainter;
class QToolBar;
class QWidget;
class TMainForm;

// The speed indicator at the toolbar's end: its paint box and the indicator drawn on it with the skin's
// pictures and colours. The main window reads it as its SpeedIndicator.
class TIndicatorPanel final : public QObject
{
public:
    explicit TIndicatorPanel(TMainForm &form);
    ~TIndicatorPanel() override;

    static constexpr int PaintBoxWidth = 120;
    static constexpr int PaintBoxHeight = 40;
    static constexpr int ScaleUnit = 5120;

    QToolBar *IndicatorToolBar = nullptr;
    // The box at the toolbar's right end that holds the paint box in its middle.
    QWidget *Panel1 = nullptr;
    QWidget *IndicatorPaintBox = nullptr;
    // Null before the construction makes it and after the shutdown frees it.
    std::unique_ptr<TTimeSpeedIndicator> Indicator;

    // Makes the indicator for the paint box with the skin in use.
    void CreateSpeedIndicator();
    // The paint box's size and the skin in use again, the samples kept.
    void ReconfigureSpeedIndicator();
    void FreeSpeedIndicator();
    // The skin's toolbar background gives the paint box its height.
    void SetPaintBoxHeight(int height);
    // The toolbar's height, which the box around the paint box takes.
    void SetPanelHeight(int height);
    // The box as much wider than the paint box as it is higher, the paint box in its middle.
    void Panel1Resize();
    void IndicatorPaintBoxPaint(QPainter &painter);
    // The main timer's sample of the total speed, at tick's place in the ring; the browser toolbars hear
    // of it where they are installed.
    void AddTickSample(qint64 tick);
    // Writes the composed picture to "indicator.bmp" in the temporary folder for other programs; false
    // when it could not be written.
    bool ExportIndicatorPicture() const;

private:
    TIndicatorLook skinLook() const;
    void showSpeedTip(qint32 speed);

    TMainForm &form;
};
