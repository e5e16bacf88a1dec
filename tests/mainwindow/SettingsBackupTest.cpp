// The backup of the settings and lists, through the main window's two operations that the backup window
// drives, and its File menu commands.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/ImpExpF.h"
#include "mainwindow/SettingsBackup.h"

using namespace Qt::StringLiterals;

namespace {

// The marker keeps a missing file apart from an empty one in comparisons; two missing files still
// compare as equal.
QByteArray settingsBackupRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders as needed. A failed ASSERT leaves only this helper, so the calling
// test records the failure and goes on.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Values written after the window's first run, which stores the factory values of the options.
void store(const Settings &values)
{
    TK4ZRegistry settings = AppSettingsStore();
    for (const auto &[name, value] : values)
        settings.WriteSetting(name, value);
}

// A snapshot of the whole store by name, so that one comparison shows any value added, removed or
// changed.
std::map<QString, QString> storedValues()
{
    TK4ZRegistry store = AppSettingsStore();
    std::map<QString, QString> values;
    for (const QString &name : store.SettingNames())
        values[name] = store.ReadSetting(name);
    return values;
}

// A backup folder that outlives the program folders of the tests' windows.
class SettingsBackup : public ::testing::Test
{
protected:
    // Ends with a slash, since file names are appended to it directly.
    QString folder() const { return backup.path() + u'/'; }
    QString data(const QString &name) const { return AppContext().DataDir + name; }

    QTemporaryDir backup;
};

} // namespace

TEST_F(SettingsBackup, ARoundTripBringsBackEverySettingButTheExcludedOnesAndEveryFile)
{
    std::map<QString, QString> saved;
    std::map<QString, QByteArray> files;
    {
        QDir().mkpath(folder() + u"save"_s);
        CreatedForm created;
        TMainForm &form = created.form();
        // The values mix paths that belong to one machine with ordinary ones. Multi holds a
        // backslash and a line break, which must survive an options file that keeps one setting
        // per line.
        store({{"DefaultSaveFolder", folder() + u"save/"_s},
               {"SndAllDone", "/there/done.wav"},
               {"npdll1", "/there/np1"},
               {"ExeFile", "/there/tarvelo"},
               {"Multi", "a\\b\r\nc"}});
        write(data(u"plsh.dat"_s), "proxies");
        write(data(u"history.xml"_s), "<history/>");
        write(data(u"lists/mine.xml"_s), "<DownloadList/>");
        // The running list now lives outside the default place, so the export has to follow
        // ListPath to find it.
        form.DownloadList->ListPath = data(u"lists/mine.xml"_s);
        const QString rules = AppSettingsStore().ReadSetting(u"SLFileName"_s);
        // The length is given because of the zero byte inside: 5 + 1 + 5 = 11. Without it the
        // content would end after "rules".
        write(data(rules), QByteArray("rules\0bytes", 11));
        for (const QString &name :
             QStringList{u"nodelist.xml"_s, u"plsh.dat"_s, u"history.xml"_s, u"lists/mine.xml"_s, rules})
            files[name] = settingsBackupRead(data(name));
        // Taken after the last change and before the export, as it serves twice: to show that the
        // export changes nothing, and as the expected result of the import.
        saved = storedValues();

        // Each digit of the selection switches one part on: the settings, the machine's own values
        // among them, the site rules, the categories, the history, the download list and the proxy
        // list, in this order.
        ASSERT_TRUE(form.ExportSettings(u"1111111"_s, folder()));
        EXPECT_EQ(storedValues(), saved) << "an export leaves the store as it was";
        for (const QString &name : QDir(folder()).entryList(QDir::Files)) {
            SCOPED_TRACE(name.toStdString());
            // 0600 lets only the owner read and write the files, which carry the user's settings.
            EXPECT_EQ(fileModeOf(folder() + name), 0600u);
        }
    }
    // The first window and its program folder are gone by now, so whatever the import brings back
    // can only come from the backup folder.
    CreatedForm fresh(Settings{{"ExeFile", "/here/tarvelo"}});
    TMainForm &form = fresh.form();
    TK4ZRegistry settings = AppSettingsStore();
    // Read back instead of repeating the literal, so the check holds even if the start stored a
    // path of its own.
    const QString ownExeFile = settings.ReadSetting(u"ExeFile"_s);
    ASSERT_TRUE(form.ImportSettings(u"1111111"_s, folder()));

    // The list comes back under a new name and the setting points to it, which is why
    // DefaultDownloadList is left out of the loop below.
    const QString restoredList = data(u"lists/default_restored.xml"_s);
    EXPECT_EQ(settings.ReadSetting(u"DefaultDownloadList"_s), restoredList);
    EXPECT_EQ(settings.ReadSetting(u"ExeFile"_s), ownExeFile);
    for (const auto &[name, value] : saved) {
        if (QStringList{u"ExeFile"_s, u"InstallPath"_s, u"TempDir"_s, u"DefaultDownloadList"_s}.contains(
                name))
            continue;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(settings.ReadSetting(name), value);
    }
    EXPECT_EQ(form.ProgrammOptions->DefaultSaveFolder, folder() + u"save/"_s)
        << "the running options are read again";
    const QString rules = settings.ReadSetting(u"SLFileName"_s);
    EXPECT_EQ(rules, saved[u"SLFileName"_s]);
    EXPECT_EQ(settingsBackupRead(data(rules)), files[rules]);
    EXPECT_EQ(settingsBackupRead(restoredList), files[u"lists/mine.xml"_s]);
    for (const QString &name : QStringList{u"nodelist.xml"_s, u"plsh.dat"_s, u"history.xml"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(settingsBackupRead(data(name)), files[name]);
    }
    EXPECT_TRUE(form.CategoriesRestored);
}

TEST_F(SettingsBackup, WithoutAllSettingsTheMachineValuesStayOutAndStayPut)
{
    for (const char *name : {"mine", "theirs"})
        QDir().mkpath(folder() + QLatin1String(name));
    CreatedForm created;
    TMainForm &form = created.form();
    store({{"DefaultSaveFolder", folder() + u"mine/"_s},
           {"AntivirusFileName", "/mine/scan"},
           {"npdll2", "/mine/np2"},
           {"ExeFile", "/mine/tarvelo"},
           {"UserValue", "5"}});
    const QString ownExeFile = AppSettingsStore().ReadSetting(u"ExeFile"_s);
    ASSERT_TRUE(form.ExportSettings(u"1000000"_s, folder()));
    const QByteArray own = settingsBackupRead(folder() + u"options.qkr"_s);
    EXPECT_TRUE(own.startsWith("[Tarvelo]\n")) << own.toStdString();
    EXPECT_TRUE(own.contains("\nUserValue=5\n"));
    // The line break before and the equals sign after match a whole name at the start of a line,
    // so a longer name with the same ending does not count.
    for (const char *name : {"DefaultSaveFolder", "AntivirusFileName", "npdll2", "ExeFile", "InstallPath",
                             "TempDir", "DefaultDownloadList", "SLFileName"})
        EXPECT_FALSE(own.contains(QByteArray("\n") + name + '=')) << name;

    // Another computer's full backup.
    write(folder() + u"options.qkr"_s, "[Tarvelo]\nDefaultSaveFolder=" + folder().toUtf8() +
                                           "theirs/\nAntivirusFileName=/theirs/scan\n"
                                           "npdll1=/theirs/np1\nnpdll2=/theirs/np2\nExeFile=/theirs/tarvelo\n"
                                           "InstallPath=/theirs\nUserValue=7\n");
    // Without the second digit a machine value is taken only where the store has none: npdll1 is
    // filled in and npdll2 stays. With it the backup's values win. The order matters, since the
    // second case overwrites the values that the first expects to find.
    const struct
    {
        const char *selection;
        const char *saveFolder, *scanner, *np1, *np2;
    } cases[] = {
        {"1000000", "mine/", "/mine/scan", "/theirs/np1", "/mine/np2"},
        {"1100000", "theirs/", "/theirs/scan", "/theirs/np1", "/theirs/np2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.selection);
        TK4ZRegistry store = AppSettingsStore();
        // Deleted in each round, so that both cases meet a store without this value.
        store.DeleteSetting(u"npdll1"_s);
        ASSERT_TRUE(form.ImportSettings(QString::fromLatin1(c.selection), folder()));
        EXPECT_EQ(store.ReadSetting(u"DefaultSaveFolder"_s), folder() + QLatin1String(c.saveFolder));
        EXPECT_EQ(form.ProgrammOptions->DefaultSaveFolder, folder() + QLatin1String(c.saveFolder));
        EXPECT_EQ(store.ReadSetting(u"AntivirusFileName"_s), QString::fromLatin1(c.scanner));
        EXPECT_EQ(store.ReadSetting(u"npdll1"_s), QString::fromLatin1(c.np1));
        EXPECT_EQ(store.ReadSetting(u"npdll2"_s), QString::fromLatin1(c.np2));
        // Even the full selection leaves this one alone, since it names the running installation's
        // own program.
        EXPECT_EQ(store.ReadSetting(u"ExeFile"_s), ownExeFile);
        EXPECT_EQ(store.ReadSetting(u"UserValue"_s), u"7"_s);
    }
}

TEST_F(SettingsBackup, TheRulesNameMustFitTheTailAndStayInTheDataFolder)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // Follows the name that should be in force; only an accepted case moves it on.
    QString current = AppSettingsStore().ReadSetting(u"SLFileName"_s);
    const struct
    {
        QByteArray name;
        bool restored;
    } cases[] = {
        {"abcdefghij", true},   // ten characters: "FNAME" and the name make the last 15 bytes
        {"abcdefghijk", false}, // eleven push "FNAME" out of them
        {"../x", false},        {".hidden", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The backup carries the name of the rules file at its own end, behind the marker FNAME. A
        // restore cuts both off and stores the rest under that name with .SPL added.
        write(folder() + u"sl.dat"_s, "rules of the sites FNAME" + c.name);
        EXPECT_EQ(form.ImportSettings(u"0010000"_s, folder()), c.restored);
        if (c.restored)
            current = QString::fromUtf8(c.name) + u".SPL"_s;
        EXPECT_EQ(AppSettingsStore().ReadSetting(u"SLFileName"_s), current)
            << "a failed restore keeps the name";
        // The accepted case comes first, so the rejected ones find a restored file here and must
        // leave its content alone.
        EXPECT_EQ(settingsBackupRead(data(current)), "rules of the sites ");
    }
    // The name "../x" would have put the file beside the data folder.
    EXPECT_FALSE(QFile::exists(AppContext().DataDir + u"../x.SPL"_s));
    QFile::remove(folder() + u"sl.dat"_s);
    EXPECT_FALSE(form.ImportSettings(u"0010000"_s, folder())) << "a missing sl.dat";
}

TEST_F(SettingsBackup, ARestoreWithoutTheSettingsFileFailsOnlyWhenTheSettingsAreChosen)
{
    CreatedForm created;
    TMainForm &form = created.form();
    write(folder() + u"nodelist.xml"_s, "<nodes/>");
    write(folder() + u"history.xml"_s, "<history/>");
    const auto before = storedValues();
    const QByteArray categories = settingsBackupRead(data(u"nodelist.xml"_s));

    // The settings are chosen but options.qkr is absent, so the import must fail although the
    // categories and the history are there.
    EXPECT_FALSE(form.ImportSettings(u"1101100"_s, folder()));
    EXPECT_EQ(storedValues(), before);
    EXPECT_EQ(settingsBackupRead(data(u"nodelist.xml"_s)), categories) << "later steps do not run";
    EXPECT_FALSE(form.CategoriesRestored);

    // The same folder with only the categories and the history chosen; the absent options file no
    // longer matters.
    EXPECT_TRUE(form.ImportSettings(u"0001100"_s, folder()));
    EXPECT_EQ(settingsBackupRead(data(u"nodelist.xml"_s)), "<nodes/>");
    EXPECT_EQ(settingsBackupRead(data(u"history.xml"_s)), "<history/>");
}

TEST_F(SettingsBackup, RestoredCategoriesOutliveTheProgramsEnd)
{
    CreatedForm created;
    // The marker makes the file differ from what the program would write from its own tree, so a
    // save at the end would show as a lost marker.
    write(folder() + u"nodelist.xml"_s,
          settingsBackupRead(data(u"nodelist.xml"_s)).replace("</", "<!-- restored --></"));
    ASSERT_TRUE(created.form().ImportSettings(u"0001000"_s, folder()));
    // Destroying the windows stands for the end of the program, with whatever it saves then.
    created.windows.reset();
    EXPECT_EQ(settingsBackupRead(data(u"nodelist.xml"_s)), settingsBackupRead(folder() + u"nodelist.xml"_s));
}

TEST_F(SettingsBackup, AFailedCopyStopsTheRemainingSteps)
{
    CreatedForm created;
    TMainForm &form = created.form();
    write(data(u"history.xml"_s), "<history/>");
    write(data(u"plsh.dat"_s), "proxies");
    // A folder in the place of the target file makes the copy of the history fail.
    QDir().mkpath(folder() + u"history.xml"_s);
    EXPECT_FALSE(form.ExportSettings(u"1000101"_s, folder()));
    EXPECT_TRUE(QFileInfo(folder() + u"history.xml"_s).isDir());
    EXPECT_FALSE(QFile::exists(folder() + u"plsh.dat"_s));
    // The settings have the first digit, yet no options file may remain after a failure in a later
    // part.
    EXPECT_FALSE(QFile::exists(folder() + u"options.qkr"_s));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no temporary is left";
}

namespace {

// A list file holding one finished download of url.
QByteArray listFileWith(const QString &url)
{
    // The only download has ID 1, so the NextID of 2 below is the first free one.
    const QByteArray download = " <DownloadFile>\r\n         <ID>1</ID>\r\n         <URL>" + url.toUtf8() +
                                "</URL>\r\n         <State>2</State>\r\n </DownloadFile>\r\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"5\"\r\n   "
           "NextID=\"2\">\r\n" +
           download + "</DownloadList>\r\n";
}

} // namespace

TEST_F(SettingsBackup, EveryRestoredListOutlivesTheProgramsEndAndIsTheNextStartsList)
{
    CreatedForm created;
    created.windows.reset();
    created.windows = std::make_unique<TProgramWindows>(); // the program's own list, saved as it ends
    // Each round restores while the list of the round before is in use, and its own address tells
    // a fresh list from a stale one.
    for (const QString &round : {u"first"_s, u"second"_s, u"third"_s}) {
        SCOPED_TRACE(round.toStdString());
        const QString url = u"http://127.0.0.1/"_s + round + u".bin"_s;
        write(folder() + u"default.xml"_s, listFileWith(url));
        const QString inUse = created.form().DownloadList->ListPath;
        ASSERT_TRUE(created.form().ImportSettings(u"0000010"_s, folder()));
        // The restored list needs a file other than the one in use, because the running list is
        // saved to its own path at the end and would overwrite it.
        EXPECT_NE(AppSettingsStore().ReadSetting(u"DefaultDownloadList"_s), inUse);

        created.windows.reset();
        created.windows = std::make_unique<TProgramWindows>();
        const TDownloadFileList &list = *created.form().DownloadList;
        ASSERT_EQ(list.Items.size(), 1u);
        EXPECT_EQ(list.Items.front()->URL, url);
    }
}

TEST_F(SettingsBackup, ARestoreThatCannotCompleteLeavesEverySettingAndFileAsItWas)
{
    CreatedForm created;
    TMainForm &form = created.form();
    store({{"UserValue", "mine"}});
    write(data(u"plsh.dat"_s), "my proxies");
    QDir().mkpath(folder() + u"theirs"_s);
    write(folder() + u"options.qkr"_s,
          "[Tarvelo]\nUserValue=theirs\nDefaultSaveFolder=" + folder().toUtf8() + "theirs/\n");
    write(folder() + u"nodelist.xml"_s, "<NodeList/>");
    write(folder() + u"plsh.dat"_s, "their proxies");
    const auto before = storedValues();
    const QByteArray categories = settingsBackupRead(data(u"nodelist.xml"_s));
    const QString saveFolder = form.ProgrammOptions->DefaultSaveFolder;
    // Run after each failed import; it compares the store, the running options, the files and the
    // flag with the state before the first attempt.
    const auto unchanged = [&] {
        EXPECT_EQ(storedValues(), before);
        EXPECT_EQ(form.ProgrammOptions->DefaultSaveFolder, saveFolder) << "the running options";
        EXPECT_EQ(settingsBackupRead(data(u"nodelist.xml"_s)), categories);
        EXPECT_EQ(settingsBackupRead(data(u"plsh.dat"_s)), "my proxies");
        EXPECT_FALSE(form.CategoriesRestored);
    };
    // Checked before anything is written: a history that cannot be read, one that is not XML.
    QDir().mkpath(folder() + u"history.xml"_s);
    EXPECT_FALSE(form.ImportSettings(u"1101101"_s, folder()));
    unchanged();
    QDir(folder() + u"history.xml"_s).removeRecursively();
    // The length is given because the content starts with a zero byte, where a plain C string
    // would already end.
    write(folder() + u"history.xml"_s, QByteArray("\x00\x01 not a history", 17));
    EXPECT_FALSE(form.ImportSettings(u"1101101"_s, folder()));
    unchanged();

    // A write that fails after others were made puts them back.
    write(folder() + u"history.xml"_s, "<history/>");
    QFile::remove(data(u"history.xml"_s));
    // The backup is now valid and passes the checks, but a folder with something in it stands
    // where the history must be written, so the failure comes only during the writing.
    QDir().mkpath(data(u"history.xml"_s) + u"/held"_s);
    EXPECT_FALSE(form.ImportSettings(u"1101101"_s, folder()));
    unchanged();

    QDir(data(u"history.xml"_s)).removeRecursively();
    // The same selection succeeds once the folder is gone, which shows that the obstacle and not
    // the backup caused the failure before.
    EXPECT_TRUE(form.ImportSettings(u"1101101"_s, folder()));
    EXPECT_EQ(AppSettingsStore().ReadSetting(u"UserValue"_s), u"theirs"_s);
    EXPECT_EQ(form.ProgrammOptions->DefaultSaveFolder, folder() + u"theirs/"_s);
    EXPECT_EQ(settingsBackupRead(data(u"plsh.dat"_s)), "their proxies");
    EXPECT_EQ(settingsBackupRead(data(u"nodelist.xml"_s)), "<NodeList/>");
}

TEST_F(SettingsBackup, TheMenuCommandsOpenTheBackupWindowOutsidePortableMode)
{
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        // Built inside the loop, so each mode gets its own windows and they are gone before the
        // next ones start.
        CreatedForm created({}, {}, portable);
        TMainForm &form = created.form();
        form.UpdateListCommands();
        EXPECT_EQ(form.Backup->ExportDataAction->isEnabled(), !portable);
        EXPECT_EQ(form.Backup->ImportDataAction->isEnabled(), !portable);
    }
    CreatedForm created;
    QList<std::pair<bool, bool>> opened;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Each command waits in a modal window, so this timer plays the user and closes whichever
        // one is open.
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *window = qobject_cast<TImpExpForm *>(modal)) {
            opened.append({window->ExportMode, window->FromOptions});
            window->CancelSpeedButton->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            dialog->reject(); // the import's question for the folder
        }
    });
    // Has to run before the first trigger, which does not return until its window is closed.
    user.start(5);
    created.form().Backup->ExportDataAction->trigger();
    created.form().Backup->ImportDataAction->trigger();
    // Export comes first and import second, and neither is marked as opened from the options.
    EXPECT_EQ(opened, (QList<std::pair<bool, bool>>{{true, false}, {false, false}}));
}
