/*
 * Reads a list of banners from a text file and shows one of them, picked at random by weight, in a
 * progress window. The constructor cuts the text into blocks and keeps the entries that fit the
 * user's country, are not turned off and have their file on disk. For a download, the weights of
 * the entries meant for its extension are summed, a random number below the sum selects one, and
 * that one goes to a still or an animated label. The list does not change after construction.
 */
#include "dialogs/BannerK4Z.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QRandomGenerator>

#include "foundation/Numbers.h"
#include "foundation/TagStrings.h"

namespace {

const QString blockStart = QStringLiteral("<banner>");
const QString blockEnd = QStringLiteral("</banner>");
constexpr qint32 defaultWeight = 10;

bool holdsWord(const QString &words, const QString &word)
{
    // Whole words are compared: "MP" is not found in "MP3 MP4", as a plain substring search would
    // have it.
    return words.split(u' ', Qt::SkipEmptyParts).contains(word);
}

QString normalizedExtension(const QString &extension)
{
    // Drops one leading dot, so ".mp3" and "mp3" both become "MP3", the form in which the entries
    // keep their extensions.
    return (extension.startsWith(u'.') ? extension.mid(1) : extension).toUpper();
}

// The list names files inside the banner folder only.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

bool isMeantFor(const TBannerEntry &entry, const QString &extension)
{
    return entry.Extensions.isEmpty() || holdsWord(entry.Extensions, extension);
}

// isVisible is also false while a parent window is hidden, so no banner is chosen for a window the
// user cannot see.
bool shows(const QLabel *control)
{
    return control && control->isVisible() && control->height() > 0;
}

} // namespace

TBannerList::TBannerList(const QString &folder, const QString &countryCode, const QString &disabled)
    : folder(folder)
{
    QFile file(folder + QStringLiteral("dbans.lnk"));
    // Without the file the list stays empty; the weights then sum to 0 and ShowBanner returns an
    // empty link.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    const QStringList disabledNames = disabled.split(u' ', Qt::SkipEmptyParts);
    // Each pass cuts the text behind the first closing tag, so the loop must end. A closing tag
    // that stands before the opening one is dropped without reading a block, and an opening tag
    // that is never closed stops the reading.
    while (text.contains(blockStart)) {
        const qsizetype start = text.indexOf(blockStart);
        const qsizetype end = text.indexOf(blockEnd);
        if (end < 0)
            break;
        if (end > start)
            readBlock(text.mid(start + blockStart.size(), end - start - blockStart.size()), countryCode,
                      disabledNames);
        text.remove(0, end + blockEnd.size());
    }
}

void TBannerList::readBlock(const QString &block, const QString &countryCode, const QStringList &disabled)
{
    const QString countries = GetTagValue(block, QStringLiteral("countries")).trimmed().toUpper();
    // The block's countries are put in upper case but countryCode is compared as given, so it has
    // to arrive in upper case. A block that names no country is meant for all.
    if (!countries.isEmpty() && countries != QLatin1String("ALL") && !holdsWord(countries, countryCode))
        return;
    TBannerEntry entry;
    entry.FileName = GetTagValue(block, QStringLiteral("file")).trimmed();
    if (!isPlainFileName(entry.FileName) || disabled.contains(entry.FileName) ||
        !QFileInfo(folder + entry.FileName).isFile())
        return;
    // A negative weight would take chances from the others; it counts as never.
    entry.Weight = std::max(0, parseInt32Strict(GetTagValue(block, QStringLiteral("weight")).trimmed())
                                   .value_or(defaultWeight));
    entry.Extensions = GetTagValue(block, QStringLiteral("extensions")).toUpper();
    entry.Link = GetTagValue(block, QStringLiteral("url")).trimmed();
    entry.Type = GetTagValue(block, QStringLiteral("type")).trimmed().toLower();
    entries.append(entry);
}

qint64 TBannerList::MatchingWeight(const QString &extension) const
{
    const QString wanted = normalizedExtension(extension);
    // Summed in 64 bits, because a few large 32-bit weights would overflow an int.
    qint64 sum = 0;
    for (const TBannerEntry &entry : entries) {
        if (isMeantFor(entry, wanted))
            sum += entry.Weight;
    }
    return sum;
}

const TBannerEntry *TBannerList::Choose(const QString &extension, qint64 r) const
{
    const QString wanted = normalizedExtension(extension);
    qint64 before = 0;
    for (const TBannerEntry &entry : entries) {
        if (!isMeantFor(entry, wanted))
            continue;
        // Each entry owns as many values of r as its weight. With weights 10, 0 and 5, r from 0 to
        // 9 picks the first and 10 to 14 the third; the second would need 10 < r + 1 <= 10. The
        // entries skipped here must be the ones MatchingWeight skips, or the shares no longer add
        // up to its sum.
        if (before < r + 1 && r + 1 <= before + entry.Weight)
            return &entry;
        before += entry.Weight;
    }
    return nullptr;
}

QString TBannerList::ShowBanner(QLabel *image, const QString &extension, QLabel *animator) const
{
    if (!shows(image) && !shows(animator))
        return {};
    const qint64 sum = MatchingWeight(extension);
    // bounded needs a positive limit; it then gives 0 to sum - 1, just the range Choose expects.
    if (sum <= 0)
        return {};
    const TBannerEntry *entry = Choose(extension, QRandomGenerator::global()->bounded(sum));
    if (!entry || !showEntry(*entry, image, animator))
        return {};
    return entry->Link;
}

bool TBannerList::showEntry(const TBannerEntry &entry, QLabel *image, QLabel *animator) const
{
    const QString path = folder + entry.FileName;
    // The file was there when the list was read but may have been deleted since.
    if (!QFileInfo(path).isFile())
        return false;
    if (!animator || entry.Type != QLatin1String("anime")) {
        const QPixmap picture(path);
        if (picture.isNull())
            return false;
        if (animator) {
            // QLabel does not own its movie, so the old one is deleted here; otherwise it would
            // live as long as the label.
            delete animator->movie();
            animator->setEnabled(false);
            animator->hide();
        }
        image->setPixmap(picture);
        image->setEnabled(true);
        image->show();
        return true;
    }
    auto *movie = new QMovie(path, QByteArray(), animator);
    // Checked before either label is touched, so an unreadable animation leaves the earlier banner
    // in place.
    if (!movie->isValid()) {
        delete movie;
        return false;
    }
    if (image) {
        image->hide();
        image->setEnabled(false);
    }
    // The new movie is also a child of animator; without this delete, movies would pile up with
    // each banner shown.
    delete animator->movie();
    animator->setMovie(movie);
    animator->setEnabled(true);
    animator->show();
    movie->start();
    return true;
}
