#include "dialogs/SectionMap.h"

#include <QPainter>
#include <cmath>

namespace {

// Below this many downloaded bytes the map is cleared on every paint: the first spans are still moving.
constexpr qint64 smallDownload = 50000;
// The map shows the first ten parts.
constexpr int drawnParts = 10;

bool isKnownTotal(qint64 total)
{
    return total > 0 && total != OpenEnd;
}

// Fraction of the total times span, its fraction dropped.
int scaleTo(qint64 position, qint64 total, int span)
{
    return int(std::trunc(double(position) / double(total) * span));
}

// A position on the map between the one-pixel borders.
int mapX(qint64 position, const TSectionMapState &state)
{
    return scaleTo(position, state.TotalSize, state.MapSize.width() - 2) + 1;
}

QRect fromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

TSectionMapDraw stretched(TSectionMapImage image, const QRect &target)
{
    return {image, target, false};
}

void appendZipRanges(const TSectionMapState &state, QList<TSectionMapDraw> &draws)
{
    const int width = state.MapSize.width();
    for (const TZipMapRange &range : *state.ZipRanges) {
        if (!range.Done) {
            draws.append({TSectionMapImage::Background,
                          fromEdges(scaleTo(range.Start, state.TotalSize, width), 0,
                                    scaleTo(range.End, state.TotalSize, width), state.MapSize.height()),
                          true});
        }
        draws.append(stretched(TSectionMapImage::Skipped, fromEdges(mapX(range.PreviousEnd, state), 1,
                                                                    mapX(range.Start, state),
                                                                    state.SkippedHeight + 1)));
    }
}

QImage filledImage(const QSize &size, const QColor &fill, const QColor &border)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    if (border.isValid()) {
        QPainter painter(&image);
        painter.setPen(border);
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

} // namespace

QList<TSectionMapDraw> PlainProgressDraws(const TSectionMapState &state, bool totalChanged, bool &plainBarDrawn)
{
    QList<TSectionMapDraw> draws;
    if (totalChanged) {
        draws.append(stretched(TSectionMapImage::Background,
                               fromEdges(0, 0, state.MapSize.width() - 1, state.MapSize.height())));
    }
    if (state.TotalSize > 0 && state.DownloadedSize > 0) {
        plainBarDrawn = true;
        const int x = scaleTo(state.DownloadedSize, state.TotalSize, state.MapSize.width() - 2);
        draws.append(stretched(TSectionMapImage::Done, fromEdges(1, 1, x + 1, state.DoneHeight + 1)));
    }
    return draws;
}

QList<TSectionMapDraw> SectionMapDraws(const TSectionMapState &state, bool force, bool &plainBarDrawn)
{
    QList<TSectionMapDraw> draws;
    if (force || state.DownloadedSize < smallDownload || plainBarDrawn)
        draws.append(stretched(TSectionMapImage::Background, QRect(QPoint(0, 0), state.MapSize)));
    if (!isKnownTotal(state.TotalSize))
        return draws;

    bool anyDrawn = false;
    for (int i = 0; i < drawnParts; ++i) {
        const TPart &part = state.Sections[i];
        if (part.End <= 0 || part.End == OpenEnd)
            continue;
        anyDrawn = true;
        draws.append(stretched(TSectionMapImage::Done, fromEdges(mapX(part.Start, state), 1,
                                                                 mapX(part.Position, state),
                                                                 state.DoneHeight + 1)));
    }
    if (anyDrawn)
        plainBarDrawn = false;
    else
        draws.append(PlainProgressDraws(state, false, plainBarDrawn));

    if (state.ZipRanges)
        appendZipRanges(state, draws);
    return draws;
}

const TSectionMapImages &SectionMapImages()
{
    static const TSectionMapImages images{
        filledImage(QSize(64, 18), QColor(0xf4, 0xf4, 0xf4), QColor(0xa0, 0xa0, 0xa0)),
        filledImage(QSize(64, 16), QColor(0x3a, 0x7b, 0xd5), QColor()),
        filledImage(QSize(64, 16), QColor(0xc8, 0xc8, 0xc8), QColor()),
    };
    return images;
}

void PaintSectionMap(QPainter &painter, const QList<TSectionMapDraw> &draws, const TSectionMapImages &images)
{
    const QRect whole = painter.device() ? QRect(0, 0, painter.device()->width(), painter.device()->height())
                                         : QRect();
    for (const TSectionMapDraw &draw : draws) {
        if (draw.Target.width() <= 0 || draw.Target.height() <= 0)
            continue;
        const QImage &image = draw.Image == TSectionMapImage::Background ? images.Background
                              : draw.Image == TSectionMapImage::Done     ? images.Done
                                                                         : images.Skipped;
        if (draw.Unscaled) {
            painter.save();
            painter.setClipRect(draw.Target);
            painter.drawImage(whole, image);
            painter.restore();
        } else {
            painter.drawImage(draw.Target, image);
        }
    }
}
