#pragma once

#include <QList>
#include <QString>

class QLabel;

// One banner that may be shown: a picture in the banner folder and the link it stands for.
struct TBannerEntry
{
    QString FileName;
    qint32 Weight = 10;
    QString Link;
    QString Extensions; // upper case, blank-separated; empty for any file
    QString Type;       // lower case; "anime" for an animated GIF
};

// The banners of the progress windows, read once from "dbans.lnk" in their folder, chosen at random by
// weight for a file's extension.
class TBannerList
{
public:
    // folder ends in "/"; countryCode is the user's three-letter code; disabled lists file names the user
    // turned off, separated by blanks.
    TBannerList(const QString &folder, const QString &countryCode, const QString &disabled);

    // Shows a banner for the extension (with or without its dot) in image, or an animated one in
    // animator when there is one; returns its link, empty when nothing was shown.
    QString ShowBanner(QLabel *image, const QString &extension, QLabel *animator) const;
    // The sum of the weights of the banners meant for the extension.
    qint64 MatchingWeight(const QString &extension) const;
    // The banner that r, from 0 to below MatchingWeight, picks; null when none.
    const TBannerEntry *Choose(const QString &extension, qint64 r) const;

    const QString &Folder() const { return folder; }
    const QList<TBannerEntry> &Entries() const { return entries; }

private:
    void readBlock(const QString &block, const QString &countryCode, const QStringList &disabled);
    bool showEntry(const TBannerEntry &entry, QLabel *image, QLabel *animator) const;

    QString folder;
    QList<TBannerEntry> entries;
};
