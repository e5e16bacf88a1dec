#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

// The texts a widget's painter hands to its paint engine, each with where it starts: what the widget shows of
// them after any shortening.
class PaintedTexts final : public QPaintDevice
{
public:
    struct Text
    {
        QPointF At;
        QString Shown;
    };

    // What widget paints inside area, in widget's coordinates.
    PaintedTexts(QWidget &widget, const QRect &area) : widget(widget)
    {
        widget.render(this, QPoint(), QRegion(area));
    }
    QList<Text> texts() const { return engine.Texts; }
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The widget's own, so that its texts are laid out as on its screen.
        switch (metric) {
        case PdmWidth:
            return widget.width();
        case PdmHeight:
            return widget.height();
        case PdmWidthMM:
            return widget.widthMM();
        case PdmHeightMM:
            return widget.heightMM();
        case PdmNumColors:
            return widget.colorCount();
        case PdmDepth:
            return widget.depth();
        case PdmDpiX:
            return widget.logicalDpiX();
        case PdmDpiY:
            return widget.logicalDpiY();
        case PdmPhysicalDpiX:
            return widget.physicalDpiX();
        case PdmPhysicalDpiY:
            return widget.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Recorder final : public QPaintEngine
    {
    public:
        Recorder() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            Texts.append({painter()->combinedTransform().map(at), item.text()});
        }
        Type type() const override { return User; }

        QList<Text> Texts;
    };

    QWidget &widget;
    mutable Recorder engine;
};
