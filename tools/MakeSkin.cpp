// Composes the program's standard skin: every cell of its pictures is filled from an icon of an icon
// theme or from a simple drawing, as a mapping file says, and the pictures and the skin's description are
// packed into the ZIP archive that the program loads as a skin.
//
//   makeskin <mapping> <icon theme folder> <skin file>
//
// Mapping lines (blank lines and lines starting with "#" are skipped):
//   size <picture> <cell width> <cell height> [disabled|hot <picture>]
//       declares "<picture>.bmp"; with a look, its cells are those of the other picture in that look
//   <picture> <cell> <layer> [<layer> ...]
//       fills the cell, layer over layer: an icon "<context>/<name>" centred at the largest size of the theme
//       that fits ("grey=" before it: in the disabled look), a drawing "<kind>[:<colour>...]" over the whole
//       cell, and either of them behind "badge=" at half size in the cell's bottom-right corner
//   cfg <key>=<value>
//       a line of the skin's description "<skin name in lower case>.cfg"
// Cells run from 0 without gaps. A mapping error or an icon the theme lacks ends the tool with its line.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>
#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// The skin's mask colour (its description says "TransparentColor=clFuchsia"): cells keep it where they are
// clear, and no drawn pixel may take it.
constexpr QRgb MaskColour = 0xFFFF00FF;
constexpr QRgb NearMaskColour = 0xFFFE00FE;
// Half-clear edges of the icons are blended over a light grey, near the menus' and the toolbar's colours.
const QColor Matte(0xEE, 0xEE, 0xEC);
constexpr int IconSizes[] = {16, 22, 24, 32};

struct TMappingError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct TCell
{
    QStringList Layers;
    int Line = 0;
};

struct TPicture
{
    int Width = 0;
    int Height = 0;
    QString Look; // "disabled" or "hot" of the picture in From; empty for a picture of its own cells
    QString From;
    std::map<int, TCell> Cells;
    int Line = 0;
};

struct TMapping
{
    std::map<QString, TPicture> Pictures;
    QStringList Description;
};

[[noreturn]] void fail(int line, const QString &message)
{
    throw TMappingError(QStringLiteral("line %1: %2").arg(line).arg(message).toStdString());
}

int positiveNumber(const QString &text, int line)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number <= 0)
        fail(line, QStringLiteral("\"%1\" is not a positive number").arg(text));
    return number;
}

void readSize(TMapping &mapping, const QStringList &words, int line)
{
    if (words.size() != 4 && words.size() != 6)
        fail(line, QStringLiteral("size takes a picture, a width, a height and maybe a look and its source"));
    TPicture &picture = mapping.Pictures[words[1]];
    if (picture.Line)
        fail(line, QStringLiteral("picture %1 is declared twice").arg(words[1]));
    picture.Line = line;
    picture.Width = positiveNumber(words[2], line);
    picture.Height = positiveNumber(words[3], line);
    if (words.size() == 6) {
        if (words[4] != u"disabled" && words[4] != u"hot")
            fail(line, QStringLiteral("unknown look %1").arg(words[4]));
        picture.Look = words[4];
        picture.From = words[5];
    }
}

void readCell(TMapping &mapping, const QStringList &words, int line)
{
    const auto picture = mapping.Pictures.find(words[0]);
    if (picture == mapping.Pictures.end() || !picture->second.Look.isEmpty())
        fail(line, QStringLiteral("%1 is no declared picture with cells of its own").arg(words[0]));
    if (words.size() < 3)
        fail(line, QStringLiteral("a cell needs its number and at least one layer"));
    bool ok = false;
    const int number = words[1].toInt(&ok);
    if (!ok || number < 0)
        fail(line, QStringLiteral("\"%1\" is no cell number").arg(words[1]));
    if (picture->second.Cells.count(number))
        fail(line, QStringLiteral("cell %1 of %2 is given twice").arg(number).arg(words[0]));
    picture->second.Cells[number] = {words.mid(2), line};
}

void checkPictures(const TMapping &mapping)
{
    for (const auto &[name, picture] : mapping.Pictures) {
        if (!picture.Look.isEmpty()) {
            const auto source = mapping.Pictures.find(picture.From);
            if (source == mapping.Pictures.end() || !source->second.Look.isEmpty())
                fail(picture.Line, QStringLiteral("%1 takes its cells from %2, which has none of its own")
                                       .arg(name, picture.From));
            continue;
        }
        if (picture.Cells.empty())
            fail(picture.Line, QStringLiteral("picture %1 has no cells").arg(name));
        int expected = 0;
        for (const auto &[number, cell] : picture.Cells) {
            if (number != expected)
                fail(cell.Line, QStringLiteral("cell %1 of %2 is missing").arg(expected).arg(name));
            ++expected;
        }
    }
}

TMapping readMapping(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw TMappingError(QStringLiteral("cannot read %1").arg(fileName).toStdString());
    TMapping mapping;
    QTextStream in(&file);
    for (int line = 1; !in.atEnd(); ++line) {
        const QString text = in.readLine().trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        if (words[0] == u"size")
            readSize(mapping, words, line);
        else if (words[0] == u"cfg")
            mapping.Description.append(text.mid(3).trimmed());
        else
            readCell(mapping, words, line);
    }
    checkPictures(mapping);
    return mapping;
}

QColor colourOf(const QString &text, int line)
{
    const QColor colour = QColor::fromString(text);
    if (!colour.isValid())
        fail(line, QStringLiteral("\"%1\" is no colour").arg(text));
    return colour;
}

// The drawings of our own for cells that no icon fits.
void drawShape(QPainter &painter, const QRect &area, const QString &layer, int line)
{
    const QStringList parts = layer.split(u':');
    const QString &kind = parts[0];
    QList<QColor> colours;
    for (const QString &part : parts.mid(1))
        colours.append(colourOf(part, line));
    const auto needs = [&](int count) {
        if (colours.size() != count)
            fail(line, QStringLiteral("%1 takes %2 colours").arg(kind).arg(count));
    };
    const QRectF box = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setRenderHint(QPainter::Antialiasing);
    if (kind == u"clear") {
        needs(0);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (kind == u"fill") {
        needs(1);
        painter.fillRect(area, colours[0]);
    } else if (kind == u"gradient" || kind == u"button") {
        needs(kind == u"gradient" ? 2 : 3);
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, colours[0]);
        gradient.setColorAt(1, colours[1]);
        if (kind == u"gradient") {
            painter.fillRect(area, gradient);
            return;
        }
        painter.setPen(colours[2]);
        painter.setBrush(gradient);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    } else if (kind == u"disc") {
        needs(2);
        painter.setPen(QPen(colours[1], 1));
        painter.setBrush(colours[0]);
        const qreal inset = area.width() / 6.0;
        painter.drawEllipse(box.adjusted(inset, inset, -inset, -inset));
    } else if (kind == u"tick" || kind == u"cross") {
        needs(1);
        painter.setPen(QPen(colours[0], area.width() / 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const qreal w = area.width();
        const QPointF origin = area.topLeft();
        QPainterPath path;
        if (kind == u"tick") {
            path.moveTo(origin + QPointF(w * 0.2, w * 0.55));
            path.lineTo(origin + QPointF(w * 0.42, w * 0.78));
            path.lineTo(origin + QPointF(w * 0.82, w * 0.22));
        } else {
            path.moveTo(origin + QPointF(w * 0.25, w * 0.25));
            path.lineTo(origin + QPointF(w * 0.75, w * 0.75));
            path.moveTo(origin + QPointF(w * 0.75, w * 0.25));
            path.lineTo(origin + QPointF(w * 0.25, w * 0.75));
        }
        painter.drawPath(path);
    } else {
        fail(line, QStringLiteral("unknown drawing %1").arg(kind));
    }
}

// The theme's picture of icon at the largest size not above side (the smallest size when none is).
QImage themeIcon(const QString &theme, const QString &icon, int side, int line)
{
    int size = IconSizes[0];
    for (const int candidate : IconSizes)
        if (candidate <= side)
            size = candidate;
    const QString path = QStringLiteral("%1/%2x%2/%3.png").arg(theme).arg(size).arg(icon);
    QImage image;
    if (!image.load(path))
        fail(line, QStringLiteral("the icon theme has no icon %1 (%2)").arg(icon, path));
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The look a disabled command has: grey and pale. A hot command stands out a little lighter.
QImage inLook(const QImage &normal, const QString &look)
{
    QImage image = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (look == u"disabled") {
                const int grey = 128 + qGray(pixel) / 2;
                line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
            } else {
                const auto lighter = [](int channel) { return channel + (255 - channel) / 6; };
                line[x] = qRgba(lighter(qRed(pixel)), lighter(qGreen(pixel)), lighter(qBlue(pixel)), qAlpha(pixel));
            }
        }
    }
    return image;
}

void drawLayer(QPainter &painter, const QRect &cell, QString layer, const QString &theme, int line)
{
    const auto takePrefix = [&layer](QLatin1StringView prefix) {
        const bool found = layer.startsWith(prefix);
        if (found)
            layer.remove(0, prefix.size());
        return found;
    };
    const bool badge = takePrefix(QLatin1StringView("badge="));
    const bool grey = takePrefix(QLatin1StringView("grey="));
    const int side = badge ? std::min(cell.width(), cell.height()) / 2 + 1 : std::min(cell.width(), cell.height());
    QRect area(0, 0, side, side);
    if (badge)
        area.moveBottomRight(cell.bottomRight());
    else
        area.moveCenter(cell.center());
    if (!layer.contains(u'/')) {
        drawShape(painter, badge ? area : cell, layer, line);
        return;
    }
    QImage icon = themeIcon(theme, layer, badge ? IconSizes[0] : side, line);
    if (grey)
        icon = inLook(icon, QStringLiteral("disabled"));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (badge || icon.width() > side)
        painter.drawImage(area, icon);
    else
        painter.drawImage(cell.left() + (cell.width() - icon.width()) / 2,
                          cell.top() + (cell.height() - icon.height()) / 2, icon);
}

// Clear pixels take the mask colour; the others are blended over the matte.
QImage flattened(const QImage &drawn)
{
    const QImage source = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage result(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int alpha = qAlpha(in[x]);
            const auto blend = [alpha](int channel, int matte) { return (channel * alpha + matte * (255 - alpha)) / 255; };
            const QRgb pixel = qRgb(blend(qRed(in[x]), Matte.red()), blend(qGreen(in[x]), Matte.green()),
                                    blend(qBlue(in[x]), Matte.blue()));
            out[x] = alpha < 128 ? MaskColour : pixel == MaskColour ? NearMaskColour : pixel;
        }
    }
    return result;
}

QImage composePicture(const TPicture &picture, const QString &theme)
{
    QImage image(picture.Width * int(picture.Cells.size()), picture.Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const auto &[number, cell] : picture.Cells) {
        const QRect area(number * picture.Width, 0, picture.Width, picture.Height);
        painter.setClipRect(area);
        for (const QString &layer : cell.Layers)
            drawLayer(painter, area, layer, theme, cell.Line);
    }
    return image;
}

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP"))
        throw std::runtime_error("a picture could not be written as BMP");
    return bytes;
}

// "<picture>.bmp" for every picture, and the description.
std::map<QString, QByteArray> skinMembers(const TMapping &mapping, const QString &theme, const QString &skinName)
{
    std::map<QString, QImage> drawn;
    for (const auto &[name, picture] : mapping.Pictures)
        if (picture.Look.isEmpty())
            drawn[name] = composePicture(picture, theme);
    std::map<QString, QByteArray> members;
    for (const auto &[name, picture] : mapping.Pictures) {
        const QImage image = picture.Look.isEmpty() ? drawn[name] : inLook(drawn[picture.From], picture.Look);
        members[name + QStringLiteral(".bmp")] = bmpBytes(flattened(image));
    }
    members[skinName.toLower() + QStringLiteral(".cfg")] = (mapping.Description.join(u'\n') + u'\n').toUtf8();
    return members;
}

class TZipWriter
{
public:
    explicit TZipWriter(const QString &fileName) : handle(archive_write_new())
    {
        if (archive_write_set_format_zip(handle) != ARCHIVE_OK ||
            archive_write_open_filename(handle, QFile::encodeName(fileName).constData()) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(handle));
    }
    ~TZipWriter() { archive_write_free(handle); }
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    void add(const QString &name, const QByteArray &data)
    {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, data.size());
        archive_entry_set_mtime(entry, 0, 0); // the same pictures make the same archive
        const bool written = archive_write_header(handle, entry) == ARCHIVE_OK &&
                             archive_write_data(handle, data.constData(), size_t(data.size())) == data.size();
        archive_entry_free(entry);
        if (!written)
            throw std::runtime_error(archive_error_string(handle));
    }
    void close()
    {
        if (archive_write_close(handle) != ARCHIVE_OK)
            throw std::runtime_error(archive_error_string(handle));
    }

private:
    archive *handle;
};

// Written beside the target and renamed over it, so that a failed build leaves no half skin.
void writeSkin(const QString &fileName, const std::map<QString, QByteArray> &members)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QString partial = fileName + QStringLiteral(".partial");
    {
        TZipWriter zip(partial);
        for (const auto &[name, data] : members)
            zip.add(name, data);
        zip.close();
    }
    QFile::remove(fileName);
    if (!QFile::rename(partial, fileName))
        throw std::runtime_error("the skin could not be put in its place");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: makeskin <mapping> <icon theme folder> <skin file>\n");
        return 2;
    }
    const QString mappingFile = QString::fromLocal8Bit(argv[1]);
    const QString skinFile = QString::fromLocal8Bit(argv[3]);
    try {
        const TMapping mapping = readMapping(mappingFile);
        writeSkin(skinFile, skinMembers(mapping, QString::fromLocal8Bit(argv[2]), QFileInfo(skinFile).completeBaseName()));
    } catch (const TMappingError &error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(mappingFile), error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "makeskin: %s: %s\n", qPrintable(skinFile), error.what());
        QFile::remove(skinFile + QStringLiteral(".partial"));
        return 1;
    }
    return 0;
}
