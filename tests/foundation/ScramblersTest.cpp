/*
 * Pins down the random generators and the seeded scrambling of files, Base64 values and alphabet
 * text. Round trips show that reading undoes writing with the same seed. Fixed numbers and stored
 * samples show that data written earlier stays readable, which a round trip alone would not notice
 * if both directions changed together.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "foundation/ALFAVPwd.h"
#include "foundation/myrndgen.h"
#include "AlphabetScrambling.h"
#include "support/TestFolders.h"

namespace {

// Every seventh character is U+0000, which wins over the line break on every fifth, as at i = 35.
// The end adds characters of two, three and four UTF-8 bytes, the last being a surrogate pair in
// QString.
QString longTextWithZeros()
{
    QString text;
    for (int i = 0; i < 1200; ++i)
        text += QChar(i % 7 == 0 ? 0 : (i % 5 == 0 ? u'\n' : u'a' + i % 26));
    return text + QStringLiteral("\r\n\u00e9\u4e2d\U0001F600");
}

} // namespace

TEST(RandomGenerators, RanmarMatchesThePublishedTestValues)
{
    TRanmarStream stream(1802, 9373);
    for (int i = 0; i < 20000; ++i)
        stream.Next();
    // The draws are multiples of 1/2^24, so scaling by 16777216 gives whole numbers and doubles
    // can be compared exactly.
    for (double expected : {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0})
        EXPECT_EQ(stream.Next() * 16777216.0, expected);
}

TEST(RandomGenerators, RanmarRingRepeatsEvery501DrawsWithTheZeroEntryLast)
{
    TRanmar ranmar;
    ranmar.RanmarInit(DefaultAlphabetSeed);
    const quint32 first = ranmar.RanmarRandom(1u << 24);
    // The draw above was number 1 and the loop makes 2 to 500, so the next is number 501, the zero
    // entry, and the one after it starts the ring again.
    for (int draw = 2; draw <= 500; ++draw)
        ranmar.RanmarRandom(1u << 24);
    EXPECT_EQ(ranmar.RanmarRandom(1u << 24), 0u);
    EXPECT_EQ(ranmar.RanmarRandom(1u << 24), first);
}

TEST(RandomGenerators, RunTimeRandomTakesTheUpperHalfOfTheProduct)
{
    // A draw is state * range / 2^32 rounded down: 134775814 * 255 / 2^32 is about 8.002, giving
    // 8. With range 2^31 the same rule halves the state.
    TRunTimeRandom random(1);
    // states 134775814, then 3698175007 (134775814 * 134775813 + 1 mod 2^32)
    EXPECT_EQ(random.Draw(255), 8u);
    EXPECT_EQ(random.Draw(0x80000000u), 3698175007u >> 1);
}

TEST(ScrambledFiles, RoundTripZerosLineBreaksAndTextsLongerThanTheRing)
{
    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("plsh.dat");
    const QString text = longTextWithZeros();
    ASSERT_TRUE(WriteScrambledFile(path, text, 12345));
    // One byte is stored for each UTF-8 byte of the text, with no header or padding.
    EXPECT_EQ(QFileInfo(path).size(), text.toUtf8().size());
    EXPECT_EQ(readScrambledFileChecked(path, 12345).text, text);
}

TEST(ScrambledFiles, AreCreatedAndRewrittenForTheOwnerOnly)
{
    TestFolders folders;
    const QString path = folders.writeFile(QStringLiteral("rules.SPL"), "old");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(WriteScrambledFile(path, QStringLiteral("login"), 7));
    // Covers the group and other bits only. The file starts out readable by others, so the rewrite
    // has to take that right away and cannot just keep the old mode.
    const QFileDevice::Permissions groupAndOthers(0x00FF);
    EXPECT_EQ(QFileInfo(path).permissions() & groupAndOthers, QFileDevice::Permissions());
    EXPECT_TRUE(QFileInfo(path).permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

TEST(ScrambledFiles, ReportMissingUndecodableAndUnwritableFiles)
{
    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("plsh.dat");
    EXPECT_EQ(readScrambledFileChecked(path, 1).status, TScrambledFileStatus::Missing);
    EXPECT_EQ(readScrambledFileChecked(path, 1).text, QString());

    ASSERT_TRUE(WriteScrambledFile(path, longTextWithZeros(), 1));
    const TScrambledFileContent wrongSeed = readScrambledFileChecked(path, 2);
    EXPECT_EQ(wrongSeed.status, TScrambledFileStatus::NotDecodable);
    EXPECT_TRUE(wrongSeed.text.isEmpty());

    EXPECT_FALSE(
        WriteScrambledFile(folders.root() + QStringLiteral("missing/plsh.dat"), QStringLiteral("x"), 1));
}

TEST(ScrambledFiles, FileWrittenByAnEarlierRunWithTheDefaultSeedReadsBack)
{
    const TScrambledFileContent content = readScrambledFileChecked(
        QStringLiteral(TARVELO_FIXTURES_DIR "/scrambled/proxies-default-seed.dat"), DefaultProxyListSeed);
    EXPECT_EQ(content.status, TScrambledFileStatus::Ok);
    EXPECT_EQ(content.text, QStringLiteral("127.0.0.1\t3128\tuser\tp\u00e4ss\r\n<nextid>2</nextid>"));
}

TEST(ScrambledValues, Base64BreaksLinesAfter57Bytes)
{
    // 57 bytes are 19 groups of three, so 19 * 4 = 76 characters fill one line. A 58th byte goes
    // to a second line as four characters ending in two equals signs, with no line break after it.
    const QString line57 = ScrambleToBase64(QString(57, u'x'), DefaultDownloadPasswordSeed);
    EXPECT_EQ(line57.size(), 76);
    EXPECT_FALSE(line57.contains(u'\n'));

    const QString line58 = ScrambleToBase64(QString(58, u'x'), DefaultDownloadPasswordSeed);
    const QStringList lines = line58.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(lines[1], lines[1].trimmed());
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("==")));

    EXPECT_EQ(ScrambleToBase64(QString(), 1), QString());
}

TEST(ScrambledValues, RoundTripWithTheSameSeedOnly)
{
    const QString texts[] = {QStringLiteral("user"), QString(58, u'p'), longTextWithZeros()};
    for (const QString &text : texts) {
        SCOPED_TRACE(text.size());
        bool ok = false;
        EXPECT_EQ(UnscrambleFromBase64(ScrambleToBase64(text, 99), 99, &ok), text);
        EXPECT_TRUE(ok);
    }
    // A value stored by an earlier run with the built-in seed.
    EXPECT_EQ(UnscrambleFromBase64(QStringLiteral("fwiQD1fxQS247YyA"), DefaultDownloadUserSeed),
              QStringLiteral("user@example"));
}

TEST(ScrambledValues, NonBase64IsRefused)
{
    // The second text has a proper length of four, but its first character is outside the Base64
    // alphabet. The flag starts out true, so only the call can have cleared it.
    for (const QString &bad : {QStringLiteral("not base64!"), QStringLiteral("\u00e9AAA")}) {
        bool ok = true;
        EXPECT_EQ(UnscrambleFromBase64(bad, 1, &ok), QString());
        EXPECT_FALSE(ok);
    }
}

TEST(AlphabetScrambler, ReadsTheStoredFormBack)
{
    EXPECT_EQ(UnscrambleAlphabetText(QStringLiteral("w'/?<@U'QggnHe(R~g")),
              QStringLiteral("mirror.tarvelo.net"));
    const QString plain = QStringLiteral("Pa55-w0rd!{}");
    EXPECT_EQ(UnscrambleAlphabetText(scrambleAlphabetText(plain, 4242), 4242), plain);
}

TEST(AlphabetScrambler, KeepsTheLengthAndMapsForeignCharactersIntoTheAlphabet)
{
    const QString result = UnscrambleAlphabetText(QStringLiteral("\u00e9 \t"));
    ASSERT_EQ(result.size(), 3);
    for (QChar c : result)
        EXPECT_LT(AlphabetIndex(c), AlphabetSize - 1);
    EXPECT_EQ(AlphabetIndex(AlphabetChar(AlphabetSize - 1)), AlphabetSize - 1);
    // A character from outside the alphabet raises no error but counts as index 0.
    EXPECT_EQ(AlphabetIndex(u'\u00e9'), 0);
}
