/*
 * Checks a store of named text values that live either in a per-user file or, in portable mode, in
 * one section of an ini file. Stores on the same file must see each other's changes at once, even
 * across processes, so some tests start a helper program that writes alongside them. Values are
 * checked through the store, while raw bytes, modes and existence are checked on the file itself.
 */
#include <functional>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "foundation/Regk4z.h"

namespace {

const QString title = QStringLiteral("Tarvelo");

QByteArray regk4zFileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps only the permission bits, so results compare with octal modes such as 0600; -1 means that
// stat failed.
int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Returns once the writer has started, not when it is done, so the caller must keep the process
// object alive and wait for its end before reading. The writer stores count values named prefix
// plus index, for example N0 = v0 for prefix N.
bool runWriter(bool portable, const QString &ini, const QString &prefix, int count, QProcess &process)
{
    process.start(
        QStringLiteral(TARVELO_TEST_TOOLS_DIR "/settings_writer"),
        {portable ? QStringLiteral("1") : QStringLiteral("0"), ini, prefix, QString::number(count)});
    return process.waitForStarted();
}

} // namespace

class Regk4zTest : public ::testing::Test
{
protected:
    TestFolders folders;
    QString iniPath() const { return folders.root() + QStringLiteral("tarvelo.ini"); }
};

TEST_F(Regk4zTest, TitleWithOrWithoutBackslashIsOneKey)
{
    TK4ZRegistry plain(title, false, QString());
    TK4ZRegistry slashed(QStringLiteral("\\Tarvelo"), false, QString());
    EXPECT_EQ(plain.KeyPath(), QStringLiteral("\\Software\\K4Z\\Tarvelo"));
    EXPECT_EQ(plain.IniSection(), slashed.IniSection());
    ASSERT_TRUE(plain.WriteSetting(QStringLiteral("Speed"), QStringLiteral("5")));
    EXPECT_EQ(slashed.ReadSetting(QStringLiteral("speed")), QStringLiteral("5"));

    TK4ZRegistry portable(title, true, iniPath());
    ASSERT_TRUE(portable.WriteSetting(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_TRUE(regk4zFileContent(iniPath()).startsWith("[\\Tarvelo]\nA=1\n"));
    EXPECT_EQ(TK4ZRegistry(QStringLiteral("\\Tarvelo"), true, iniPath()).ReadSetting(QStringLiteral("a")),
              QStringLiteral("1"));
}

TEST_F(Regk4zTest, ValuesRoundTripVerbatim)
{
    // Several of these would upset a plain line format: blanks that trimming would eat, extra
    // equals signs, a literal backslash and n as against real line breaks, and text that looks
    // like this store's section header. The last is a null string, which Qt compares equal to an
    // empty one.
    const QString values[] = {
        QStringLiteral("  blanks at both ends  "),
        QStringLiteral("a=b=c"),
        QStringLiteral("C:\\path\\n\\"),
        QStringLiteral("line1\r\nline2\n"),
        QString::fromUtf8("Привет, 世界"),
        QString(4096, u'x'),
        QStringLiteral("[\\Tarvelo]"),
        QString(),
    };
    for (const bool portable : {false, true}) {
        TK4ZRegistry store(title, portable, iniPath());
        for (int i = 0; i < int(std::size(values)); ++i) {
            SCOPED_TRACE(i);
            const QString name = QStringLiteral("Value%1").arg(i);
            ASSERT_TRUE(store.WriteSetting(name, values[i]));
            EXPECT_EQ(TK4ZRegistry(title, portable, iniPath()).ReadSetting(name), values[i]);
        }
    }
}

TEST_F(Regk4zTest, ReadingMissingNameCreatesNothing)
{
    TK4ZRegistry user(title, false, QString());
    EXPECT_EQ(user.ReadSetting(QStringLiteral("Never")), QString());
    EXPECT_FALSE(QFileInfo::exists(user.UserFilePath()));
    TK4ZRegistry portable(title, true, iniPath());
    EXPECT_EQ(portable.ReadSetting(QStringLiteral("Never")), QString());
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
}

TEST_F(Regk4zTest, ForceRegistryInPortableModeTouchesOnlyTheUserFile)
{
    TK4ZRegistry portable(title, true, iniPath());
    ASSERT_TRUE(portable.WriteSetting(QStringLiteral("ExeFile"), QStringLiteral("/opt/t"), true));
    EXPECT_FALSE(QFileInfo::exists(iniPath()));
    EXPECT_EQ(TK4ZRegistry(title, false, QString()).ReadSetting(QStringLiteral("ExeFile")),
              QStringLiteral("/opt/t"));
    // Without the flag a portable store looks in the ini file, so the forced value stays hidden
    // from it.
    EXPECT_EQ(portable.ReadSetting(QStringLiteral("ExeFile")), QString());
    EXPECT_EQ(portable.ReadSetting(QStringLiteral("ExeFile"), true), QStringLiteral("/opt/t"));
}

TEST_F(Regk4zTest, DeleteSettingResults)
{
    TK4ZRegistry portable(title, true, iniPath());
    portable.WriteSetting(QStringLiteral("Gone"), QStringLiteral("1"));
    // In portable mode the result is false even though the entry is removed, so only a later read
    // tells whether it is gone.
    EXPECT_FALSE(portable.DeleteSetting(QStringLiteral("Gone")));
    EXPECT_EQ(portable.ReadSetting(QStringLiteral("Gone")), QString());

    TK4ZRegistry user(title, false, QString());
    user.WriteSetting(QStringLiteral("Gone"), QStringLiteral("1"));
    // For the user file the result says whether there was something to delete: true the first
    // time, whatever the letter case, and false once the entry is gone.
    EXPECT_TRUE(user.DeleteSetting(QStringLiteral("GONE")));
    EXPECT_FALSE(user.DeleteSetting(QStringLiteral("Gone")));
    EXPECT_EQ(user.ReadSetting(QStringLiteral("Gone")), QString());
}

TEST_F(Regk4zTest, NamesAndOtherSectionsAreKept)
{
    const QString ini = folders.writeFile(QStringLiteral("tarvelo.ini"),
                                          "; comment\n[Other]\nA=other\n\n[\\Tarvelo]\nA=1\nB=2\n");
    TK4ZRegistry store(title, true, ini);
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("C"), QStringLiteral("3")));
    // Changes the existing A in place and keeps its stored spelling, whereas the new name C went
    // to the end of the section. The A under Other is a different entry.
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("a"), QStringLiteral("one")));
    EXPECT_EQ(store.SettingNames(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(regk4zFileContent(ini),
              QByteArray("; comment\n[Other]\nA=other\n\n[\\Tarvelo]\nA=one\nB=2\nC=3\n"));
}

TEST_F(Regk4zTest, LinesOutsideTheChangedEntryKeepTheirBytes)
{
    // Lone bytes such as e9 and ff are not valid UTF-8, and the line endings are mixed. Decoding
    // the whole file as UTF-8 and encoding it again would damage the comment and the other values,
    // so an edit has to leave those bytes untouched.
    const QByteArray before = "; r\xe9sum\xe9 \xff\r\n[Other]\nName=caf\xe9\r\n\n[\\Tarvelo]\nA=1\r\nB=\xe9t\xe9\nC=3\n";
    const QString ini = folders.writeFile(QStringLiteral("tarvelo.ini"), before);
    TK4ZRegistry store(title, true, ini);
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("A"), QStringLiteral("\u00e9")));
    store.DeleteSetting(QStringLiteral("C"));
    QByteArray after = before;
    // U+00E9 is written as the two bytes c3 a9 and its line keeps the carriage return, while
    // deleting C takes the line together with its ending.
    after.replace("A=1\r\n", "A=\xc3\xa9\r\n").replace("C=3\n", "");
    EXPECT_EQ(regk4zFileContent(ini), after);
}

TEST_F(Regk4zTest, FileThatCannotBeReadIsNeitherWrittenNorReplaced)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> make;
    };
    const Case cases[] = {
        {"a folder at its name", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"a link that loops", [](const QString &path) { ASSERT_TRUE(QFile::link(path, path)); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter also tells the cases apart: t1.ini is the folder and t2.ini the link that
        // points to itself, which the last two checks rely on.
        const QString path = folders.root() + QStringLiteral("t%1.ini").arg(++n);
        c.make(path);
        TK4ZRegistry store(title, true, path);
        // A store that took an unreadable file for an empty one could go on to replace the
        // obstacle with a new file.
        EXPECT_FALSE(store.WriteSetting(QStringLiteral("A"), QStringLiteral("1")));
        EXPECT_FALSE(store.WriteSettings({{QStringLiteral("A"), QStringLiteral("1")}}));
        EXPECT_FALSE(store.DeleteSetting(QStringLiteral("A")));
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), n == 2);
        EXPECT_EQ(after.isDir(), n == 1);
    }
}

TEST_F(Regk4zTest, UserFileIsPrivate)
{
    TK4ZRegistry user(title, false, QString());
    ASSERT_TRUE(user.WriteSetting(QStringLiteral("Password"), QStringLiteral("x")));
    EXPECT_EQ(modeOf(user.UserFilePath()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(user.UserFilePath()).absolutePath()), 0700);
}

TEST_F(Regk4zTest, UnwritableFileGivesFalse)
{
    // The store does not create the folders that lead to a portable file, so the write fails.
    TK4ZRegistry missingFolder(title, true, folders.root() + QStringLiteral("no/such/folder/t.ini"));
    EXPECT_FALSE(missingFolder.WriteSetting(QStringLiteral("A"), QStringLiteral("1")));
    // A file where the folder should be stops even root.
    const QString notAFolder = folders.writeFile(QStringLiteral("plain"), "x");
    TK4ZRegistry blocked(title, true, notAFolder + QStringLiteral("/t.ini"));
    EXPECT_FALSE(blocked.WriteSetting(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(blocked.ReadSetting(QStringLiteral("A")), QString());
    EXPECT_FALSE(blocked.DeleteSetting(QStringLiteral("A")));
}

TEST_F(Regk4zTest, StoresSeeEachOthersWritesAtOnce)
{
    TK4ZRegistry first(title, false, QString());
    TK4ZRegistry second(title, false, QString());
    first.WriteSetting(QStringLiteral("N"), QStringLiteral("1"));
    EXPECT_EQ(second.ReadSetting(QStringLiteral("N")), QStringLiteral("1"));
    // Same length, same second: still seen.
    for (const char *value : {"2", "3", "4"}) {
        second.WriteSetting(QStringLiteral("N"), QString::fromLatin1(value));
        EXPECT_EQ(first.ReadSetting(QStringLiteral("N")), QString::fromLatin1(value));
    }
    QProcess child;
    // The child writes N0 to the same user file. Its exit has to be awaited before the read below,
    // and N must still hold 4 afterwards.
    ASSERT_TRUE(runWriter(false, QString(), QStringLiteral("N"), 1, child));
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(first.ReadSetting(QStringLiteral("N0")), QStringLiteral("v0"));
    EXPECT_EQ(first.ReadSetting(QStringLiteral("N")), QStringLiteral("4"));
}

TEST_F(Regk4zTest, ConcurrentWritersLoseNothing)
{
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        // Three children and this process each add 40 names to one file, in no fixed order. Each
        // write has to read, change and store the file as one step across processes, or a writer
        // would put back an older copy and drop names added in between.
        QProcess children[3];
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(runWriter(portable, iniPath(), QStringLiteral("P%1_").arg(k), 40, children[k]));
        TK4ZRegistry store(title, portable, iniPath());
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(store.WriteSetting(QStringLiteral("Own%1").arg(i), QStringLiteral("o")));
        for (QProcess &child : children) {
            ASSERT_TRUE(child.waitForFinished(30000));
            EXPECT_EQ(child.exitCode(), 0);
        }
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(store.ReadSetting(QStringLiteral("P%1_%2").arg(k).arg(i)),
                          QStringLiteral("v%1").arg(i));
        // These are 3 * 40 names from the children plus 40 from this process, whose own names are
        // checked only through this count.
        EXPECT_EQ(store.SettingNames().size(), 160);
    }
}

TEST_F(Regk4zTest, SeveralValuesAreWrittenTogetherOrNotAtAll)
{
    TK4ZRegistry store(title, false, QString());
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("Kept"), QStringLiteral("old")));
    ASSERT_TRUE(store.WriteSettings({{QStringLiteral("kept"), QStringLiteral("new")},
                                     {QStringLiteral("Added"), QStringLiteral("a\nb")}}));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("Kept")), QStringLiteral("new"));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("Added")), QStringLiteral("a\nb"));
    EXPECT_EQ(store.SettingNames(), QStringList({QStringLiteral("Kept"), QStringLiteral("Added")}));

    // An equals sign ends the name in the file, so it cannot be part of one. The bad second pair
    // makes the whole call fail, and the valid first pair is not written either.
    EXPECT_FALSE(store.WriteSettings({{QStringLiteral("Kept"), QStringLiteral("lost")},
                                      {QStringLiteral("bad=name"), QStringLiteral("1")}}));
    EXPECT_EQ(store.ReadSetting(QStringLiteral("Kept")), QStringLiteral("new"));
}
