/*
 * Checks how TBannerList reads a banner folder, picks a banner by weight and shows it in a pair of
 * labels. BannerFolder writes real pictures and a "dbans.lnk" list into a temporary folder,
 * block() builds the list's entries, and namesOf() turns the parsed result into short texts to
 * compare. Choosing takes the random number as an argument, so the tests can walk through every
 * value and need no luck.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "dialogs/BannerK4Z.h"

namespace {

// A one-pixel animated-GIF file.
const QByteArray tinyGif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c0000000001"
                                               "0001000002024401003b");

// A banner folder with its pictures and its "dbans.lnk".
class BannerFolder
{
public:
    // The folder has to exist before anything is written, as neither the image nor the file is
    // able to create it. Names ending in ".gif" get the tiny animation, and any other name gets a
    // plain 8 by 8 PNG picture.
    explicit BannerFolder(const QByteArray &list, const QStringList &pictures)
    {
        QDir().mkpath(folder());
        for (const QString &name : pictures) {
            if (name.endsWith(QStringLiteral(".gif")))
                write(name, tinyGif);
            else
                QImage(8, 8, QImage::Format_RGB32).save(folder() + name, "PNG");
        }
        write(QStringLiteral("dbans.lnk"), list);
    }
    // Ends with a slash, because file names are appended to it directly.
    QString folder() const { return dir.path() + QStringLiteral("/temp/"); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(folder() + name);
        // ASSERT_TRUE returns from the function on failure, which is why write() has to be void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    // Deletes the folder and its pictures when destroyed, so a BannerFolder must live as long as a
    // list still shows files from it.
    QTemporaryDir dir;
};

QByteArray block(const char *file, const char *more = "")
{
    return QByteArray("<banner><file>") + file + "</file>" + more + "</banner>\r\n";
}

// Gives "name:weight" in list order, for example "all.png:3", so one comparison covers which
// entries were kept, their order and their weights.
QStringList namesOf(const TBannerList &list)
{
    QStringList names;
    for (const TBannerEntry &entry : list.Entries())
        names.append(entry.FileName + u':' + QString::number(entry.Weight));
    return names;
}

} // namespace

TEST(BannerList, KeepsTheBannersMeantForThisComputerThatExist)
{
    // A missing weight or the unreadable "x" counts as 10, while 0 is kept as 0. Countries match
    // without regard to case or outer spaces, and ALL fits every country. Dropped are "gone.png",
    // which has no file, the name that leaves the folder, and "tail.png", whose block is never
    // closed although its picture exists.
    const BannerFolder banners(
        "notes outside blocks\r\n" + block("plain.png") + block("zero.png", "<weight>0</weight>") +
            block("odd.png", "<weight>x</weight>") + block("east.png", "<countries> rus UKR </countries>") +
            block("all.png", "<countries>ALL</countries><weight>3</weight>") + block("off.png") +
            block("gone.png") + block("../outside.png") + "<banner><file>tail.png</file>",
        {"plain.png", "zero.png", "odd.png", "east.png", "all.png", "off.png", "tail.png"});
    // The file really exists beside the banner folder, so its absence from the result comes from
    // its path and not from a missing file.
    banners.write(QStringLiteral("../outside.png"), "not a banner");
    // The third argument lists names to leave out, separated by spaces: "off.png" is dropped here
    // and returns in the next check, where "east.png" goes because ENG is not among its countries.
    EXPECT_EQ(namesOf(TBannerList(banners.folder(), QStringLiteral("UKR"), QStringLiteral("x.png off.png"))),
              (QStringList{"plain.png:10", "zero.png:0", "odd.png:10", "east.png:10", "all.png:3"}));
    EXPECT_EQ(namesOf(TBannerList(banners.folder(), QStringLiteral("ENG"), QString())),
              (QStringList{"plain.png:10", "zero.png:0", "odd.png:10", "all.png:3", "off.png:10"}));
    EXPECT_TRUE(TBannerList(banners.folder() + QStringLiteral("none/"), QStringLiteral("ENG"), QString())
                    .Entries()
                    .isEmpty());
}

TEST(BannerList, ChoosesByWeightAmongTheBannersMeantForTheExtension)
{
    // An entry without extensions fits every file. For zip the weights add up to 5 + 0 + 10 = 15,
    // and for exe only 0 + 10 = 10 remain.
    const BannerFolder banners(block("archives.png", "<weight>5</weight><extensions>zip rar</extensions>") +
                                   block("never.png", "<weight>0</weight>") + block("any.png"),
                               {"archives.png", "never.png", "any.png"});
    const TBannerList list(banners.folder(), QStringLiteral("ENG"), QString());
    struct Case
    {
        QString extension;
        qint64 weight;
        // For zip, r from 0 to 4 falls to "archives.png" and 5 to 14 to "any.png". The banner of
        // weight 0 covers no value of r, so it is never chosen.
        QStringList chosen; // by r from 0 to the weight
    };
    const QStringList archivesThenAny = QStringList(5, "archives.png") + QStringList(10, "any.png");
    const Case cases[] = {
        {".zip", 15, archivesThenAny}, {"zip", 15, archivesThenAny}, {".RAR", 15, archivesThenAny},
        {".exe", 10, QStringList(10, "any.png")}, {"", 10, QStringList(10, "any.png")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension.toStdString());
        ASSERT_EQ(list.MatchingWeight(c.extension), c.weight);
        QStringList chosen;
        for (qint64 r = 0; r < c.weight; ++r) {
            const TBannerEntry *entry = list.Choose(c.extension, r);
            chosen.append(entry ? entry->FileName : QString());
        }
        EXPECT_EQ(chosen, c.chosen);
        // The total weight itself is already out of range, so callers must draw r below
        // MatchingWeight.
        EXPECT_EQ(list.Choose(c.extension, c.weight), nullptr);
    }
}

TEST(BannerList, ShowsAPictureOrAnAnimationAndHandsBackItsLink)
{
    // Each banner accepts a single extension, so the extension passed to ShowBanner decides which
    // one appears and chance plays no part.
    const BannerFolder banners(block("still.png", "<url>https://example.org/a</url><extensions>PNG</extensions>") +
                                   block("moving.gif", "<url>https://example.org/b</url><type>ANIME</type>"
                                                       "<extensions>GIF</extensions>"),
                               {"still.png", "moving.gif"});
    const TBannerList list(banners.folder(), QStringLiteral("ENG"), QString());
    QWidget strip;
    auto *image = new QLabel(&strip);
    auto *animator = new QLabel(&strip);
    auto *layout = new QVBoxLayout(&strip);
    layout->addWidget(image);
    layout->addWidget(animator);
    // A child widget counts as visible only while its parents are shown, so the strip must be on
    // screen before the labels are checked.
    strip.show();

    EXPECT_EQ(list.ShowBanner(image, QStringLiteral(".gif"), animator), "https://example.org/b");
    EXPECT_TRUE(animator->isVisible());
    ASSERT_NE(animator->movie(), nullptr);
    EXPECT_EQ(animator->movie()->state(), QMovie::Running);
    EXPECT_FALSE(image->isVisible());

    // Going from the animation to a still picture must also take the movie off its label, not just
    // hide it.
    EXPECT_EQ(list.ShowBanner(image, QStringLiteral(".png"), animator), "https://example.org/a");
    EXPECT_TRUE(image->isVisible());
    EXPECT_FALSE(image->pixmap().isNull());
    EXPECT_FALSE(animator->isVisible());
    EXPECT_EQ(animator->movie(), nullptr);

    // The list was read while the file was there and still holds the entry, so this covers a
    // picture that disappears between reading and showing.
    QFile::remove(banners.folder() + QStringLiteral("still.png"));
    EXPECT_EQ(list.ShowBanner(image, QStringLiteral(".png"), animator), "") << "a vanished file shows nothing";
    EXPECT_FALSE(image->pixmap().isNull()) << "and leaves the picture shown";
    // Hiding the parent makes both labels invisible. The GIF file still exists, so the empty
    // answer comes from the hidden controls alone.
    strip.hide();
    EXPECT_EQ(list.ShowBanner(image, QStringLiteral(".gif"), animator), "") << "hidden controls show nothing";
}
