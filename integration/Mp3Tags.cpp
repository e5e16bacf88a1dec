#include "integration/Mp3Tags.h"

#include <QFile>
#include <QFileInfo>
#include <utility>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "transfer/MpegAudioHeader.h"

namespace {

const QString ConverterComment = QStringLiteral("Converted with Tarvelo");
constexpr qint64 AnalysedBytes = 10000;

QString toQString(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true)).trimmed();
}

TagLib::String toTagString(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// TagLib reads an ID3v2.3 year frame ("TYER") as the recording time of version 2.4.
QString yearText(const TagLib::Tag &tag)
{
    return tag.year() > 0 ? QString::number(tag.year()) : QString();
}

QString frameText(const TagLib::ID3v2::Tag &tag, const char *id)
{
    const TagLib::ID3v2::FrameList frames = tag.frameListMap()[id];
    return frames.isEmpty() ? QString() : toQString(frames.front()->toString());
}

struct SongTags
{
    QString title, artist, album, year, genre;

    QString reportFields() const
    {
        if (title.isEmpty() || artist.isEmpty() || LooksLikeWebAddress(title) || LooksLikeWebAddress(artist))
            return {};
        QString fields = QStringLiteral("&st=") + URLEncodeStr(title) + QStringLiteral("&sa=") + URLEncodeStr(artist);
        for (const auto &[prefix, value] : {std::pair{"&sal=", album}, std::pair{"&sy=", year}, std::pair{"&sg=", genre}}) {
            if (!value.isEmpty() && !LooksLikeWebAddress(value))
                fields += QLatin1String(prefix) + URLEncodeStr(value);
        }
        return fields;
    }
};

TagLib::FileName fileName(const QByteArray &encoded)
{
    return encoded.constData();
}

// The name without ".mp3" and a trailing "[n]" or "[nn]"; empty for another file.
QString songName(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (!name.toLower().endsWith(QLatin1String(".mp3")))
        return {};
    name.chop(4);
    if (name.endsWith(u']') && name.size() >= 4 && name.at(name.size() - 4) == u'[')
        name.chop(4);
    else if (name.endsWith(u']') && name.size() >= 3 && name.at(name.size() - 3) == u'[')
        name.chop(3);
    return name;
}

QString decodedIfUtf8(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return text;
    const QByteArray bytes = text.toLatin1();
    return IsUTF8Text(bytes) ? decodeUtf8Strict(bytes) : text;
}

// Only a tag the file already has takes the names.
void writeId3v2Names(const QString &path, const QString &artist, const QString &title)
{
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::MPEG::File file(fileName(encoded), false);
    if (!file.isValid() || !file.hasID3v2Tag())
        return;
    file.ID3v2Tag()->setTitle(toTagString(title));
    file.ID3v2Tag()->setArtist(toTagString(artist));
    file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
}

// read(file) for an MPEG file at path; an empty result for anything else.
template <typename Read>
auto readMpegFile(const QString &path, Read read) -> decltype(read(std::declval<TagLib::MPEG::File &>()))
{
    if (!QFileInfo(path).isFile())
        return {};
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::MPEG::File file(fileName(encoded), false);
    return file.isValid() ? read(file) : decltype(read(file)){};
}

QString reportTags(TagLib::MPEG::File &file)
{
    if (file.hasID3v2Tag()) {
        const TagLib::ID3v2::Tag &tag = *file.ID3v2Tag();
        const QString fields = SongTags{frameText(tag, "TIT2"), frameText(tag, "TPE1"), frameText(tag, "TALB"),
                                        yearText(tag), frameText(tag, "TCON")}
                                   .reportFields();
        if (!fields.isEmpty())
            return fields;
    }
    if (!file.hasID3v1Tag())
        return {};
    const TagLib::ID3v1::Tag &tag = *file.ID3v1Tag();
    return SongTags{toQString(tag.title()), toQString(tag.artist()), toQString(tag.album()),
                    yearText(tag), {}}
        .reportFields();
}

TMp3NameTags nameTags(TagLib::MPEG::File &file)
{
    TMp3NameTags tags;
    if (file.hasID3v2Tag()) {
        const TagLib::ID3v2::Tag &tag = *file.ID3v2Tag();
        tags = {frameText(tag, "TIT2"), frameText(tag, "TPE1"), frameText(tag, "TALB")};
    }
    if (tags.Title.isEmpty() && file.hasID3v1Tag()) {
        const TagLib::ID3v1::Tag &tag = *file.ID3v1Tag();
        // An empty ID3v1 field leaves what the ID3v2 tag gave.
        for (auto [field, value] : {std::pair{&tags.Title, tag.title()}, std::pair{&tags.Artist, tag.artist()},
                                    std::pair{&tags.Album, tag.album()}})
            if (!value.isEmpty())
                *field = toQString(value);
    }
    return {decodedIfUtf8(tags.Title), decodedIfUtf8(tags.Artist), decodedIfUtf8(tags.Album)};
}

} // namespace

bool LooksLikeWebAddress(const QString &text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("http://")) || lower.contains(QLatin1String("www."));
}

QString ReadMp3ReportTags(const QString &path)
{
    return readMpegFile(path, reportTags);
}

TMp3NameTags ReadMp3NameTags(const QString &path)
{
    return readMpegFile(path, nameTags);
}

QString ReadMp3ReportLength(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const TMpegAudioInfo info = ReadMpegAudioHeader(file.read(AnalysedBytes), size);
    if (!info.Valid)
        return {};
    QString fields = QStringLiteral("&sl=") + QString::number(info.DurationSeconds);
    if (info.BitRate > 0)
        fields += QStringLiteral("&sb=") + QString::number(info.BitRate);
    return fields;
}

bool WriteId3v1Tags(const QString &path, const QString &artist, const QString &title)
{
    const QByteArray encoded = QFile::encodeName(path);
    TagLib::MPEG::File file(fileName(encoded), false);
    if (!file.isValid())
        return false;
    TagLib::ID3v1::Tag *tag = file.ID3v1Tag(true);
    tag->setTitle(toTagString(title));
    tag->setArtist(toTagString(artist));
    tag->setComment(toTagString(ConverterComment));
    return file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone);
}

void WriteMp3TagsFromName(const QString &path)
{
    const QString name = songName(path);
    if (name.isNull())
        return;
    const qsizetype separator = name.indexOf(QLatin1String(" - "));
    const QString artist = separator < 0 ? QString() : name.left(separator);
    const QString title = separator < 0 ? QString() : name.mid(separator + 3);
    bool written = false;
    if (!artist.isEmpty() && !title.isEmpty()) {
        written = WriteId3v1Tags(path, artist, title);
        writeId3v2Names(path, artist, title);
    }
    if (!written)
        WriteId3v1Tags(path, {}, {});
}
