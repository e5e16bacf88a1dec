#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <array>

#include "widgets/Colors.h"
#include "widgets/SpeedHistory.h"

class QPainter;
class QWidget;

// The pictures and colours an indicator is drawn with; the files may be missing or unreadable.
struct TIndicatorLook
{
    QString BackgroundFile;
    QString ColumnFile; // one pixel wide: a bar is its lower part, so a picture gives bars a gradient
    TColor TransparentColor;
    TColor ColumnColor;
    TColor TextColor;
    TColor TextHighlightColor;
    QString SpeedFormat = QStringLiteral("%1/s"); // the language's speed text, "%1" the size
};

// The height in pixels of the bar of sample in a graph of innerHeight pixels whose top stands for scale,
// rounded half to even and kept inside the graph.
int IndicatorBarHeight(int sample, int scale, int innerHeight);
// The speed the top of the graph stands for when largest is the largest sample: the next whole multiple
// of unit above it, plus 5 percent (at most the largest integer).
int IndicatorScale(int largest, int unit);
// The text in the graph's top right corner: the scale as a size per second in speedFormat ("%1" the size),
// a blank on either side.
QString IndicatorScaleText(int scale, const QString &speedFormat);

// The toolbar's speed graph: a ring of speed samples drawn as bars over a skin picture, newest at the left
// edge, with the speed of the graph's top written in the top right corner. A tick whose sample keeps the
// scale scrolls the graph by one pixel; a change of scale redraws it.
class TTimeSpeedIndicator final : public ISpeedSamples
{
public:
    static constexpr int HistorySize = 200;
    static constexpr int MarginX = 3;
    static constexpr int MarginY = 2;
    // The background's fill where no picture loads: $94DDC5 as blue-green-red.
    static constexpr QRgb BackgroundFill = 0xFFC5DD94;

    // canvas (not owned) is repainted with the image after each sample.
    TTimeSpeedIndicator(QWidget *canvas, int width, int height, int scaleUnit, const TIndicatorLook &look);

    // New size and look: the pictures are made again, the samples and the current position kept, and
    // the whole graph redrawn at once.
    void Reconfigure(int width, int height, int scaleUnit, const TIndicatorLook &look);
    // Stores value at position (which becomes the current one), rescales when needed, draws and repaints
    // the canvas. A failure while drawing leaves the picture as it was; the sample stays stored.
    void AddSample(int value, int position, bool force);
    // Copies the composed image onto the canvas (from the canvas's paint handler).
    void Paint(QPainter &painter) const;

    const QImage &GetGraph(int &scale) const;
    const QImage &GetImage() const { return image; }
    int InnerWidth() const { return width - 2 * MarginX; }
    int InnerHeight() const { return height - 2 * MarginY; }
    // The bar height drawn in each graph column, column 0 (the newest) first.
    const QList<int> &ColumnBarHeights() const { return barHeights; }
    int MaximumPosition() const { return maximumPosition; }
    int CurrentPosition() const { return currentPosition; }
    // The font of the scale text: Tahoma at 11 pixels, or the desktop's own font at that height.
    static QFont ScaleFont();

    // ISpeedSamples
    int SampleCount() const override { return InnerWidth(); }
    int GetSample(int position) const override;
    int GetScale() const override { return scale; }
    // The text in the top right corner now.
    QString ScaleText() const { return IndicatorScaleText(scale, look.SpeedFormat); }

private:
    void makePictures(int newWidth, int newHeight, int scaleUnit, const TIndicatorLook &newLook);
    void drawSample(int value, int position, bool force);
    int rescan() const;
    void redrawGraph();
    void scrollGraph();
    void drawBar(int x, int sample);
    void compose();

    QPointer<QWidget> canvas;
    std::array<int, HistorySize> samples{};
    int currentPosition = 0;
    int maximumPosition = 0;
    int scale = 0;
    int unit = 1;
    int width = 0;
    int height = 0;
    TIndicatorLook look;
    QImage background;
    QImage column;
    QImage graph;
    QImage image;
    QList<int> barHeights;
};
