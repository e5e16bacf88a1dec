/*
 * Checks how the options object moves settings between the text store and its fields, including
 * defaults, repairs, the first-run dialog and the migration of old stores. A test usually writes
 * an INI file into its own configuration folder, lets a TProgrammOptions load it, and then
 * compares fields or reads the file back through a separate store object. Since loading can itself
 * save, stored values are often checked without an explicit Save. Fake dialogs and a fake main
 * window record calls, which shows whether the user was asked or a change was announced. A fixed
 * clock makes fallbacks to today and now predictable.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>
#include <map>

#include "FakeClock.h"
#include "TestFolders.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeMainWindow.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

namespace {

using StoreValues = std::map<QString, QString>;

// A file that cannot be opened gives empty content and no error, so a wrong name shows up only in
// the checks that follow.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(TARVELO_FIXTURES_DIR "/options/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "Name=Value" lines of a store file, as written by hand.
StoreValues parseStoreText(const QByteArray &text)
{
    StoreValues values;
    for (const QByteArray &line : text.split('\n')) {
        // The split is at the first "=", so a value may contain more of them. Section headers and
        // lines without a name are dropped.
        const qsizetype equals = line.indexOf('=');
        if (!line.startsWith('[') && equals > 0)
            values[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    return values;
}

} // namespace

// Each test starts with an empty store, so a plain Load counts as a first run unless installStore
// or loadWith was called before it. The fakes are members and count over the whole test, so
// several loads in one loop add up.
class ProgrammOptionsTest : public ::testing::Test
{
protected:
    ProgrammOptionsTest()
    {
        AppContext().MainWindow = &mainWindow;
        AppContext().Dialogs = &dialogs;
        // The choice holds the dialog result, the connection type counted from 1, and the
        // language. Result 1 accepts; the cancelling test uses 2.
        dialogs.ConnectionTypeChoice = {1, 6, QString()};
    }
    qsizetype windowsShown() const
    {
        return dialogs.callsStartingWith(QStringLiteral("ExecuteConnectionTypeDialog")).size();
    }
    // Tests use this count to tell whether a load also saved, since a load with nothing to save
    // sends no notice.
    qsizetype changeNotices() const
    {
        return mainWindow.callsStartingWith(QStringLiteral("NotifyOptionsChanged")).size();
    }
    QString storePath() const { return folders.configDir() + QStringLiteral("K4Z/Tarvelo.ini"); }
    void installStore(const QByteArray &content)
    {
        folders.writeFile(QStringLiteral("config/K4Z/Tarvelo.ini"), content);
    }
    // Writes the section header that the store looks under, then one line for each value. The
    // whole file is replaced, so nothing from an earlier call remains.
    void installStore(const StoreValues &values)
    {
        QByteArray content = "[\\Tarvelo]\n";
        for (const auto &[name, value] : values)
            content += name.toUtf8() + '=' + value.toUtf8() + '\n';
        installStore(content);
    }
    void clearStore() { QFile::remove(storePath()); }
    QString stored(const char *name) { return store.ReadSetting(QLatin1String(name)); }

    // A store that is past its first run, with the given values on top.
    std::unique_ptr<TProgrammOptions> loadWith(const StoreValues &values)
    {
        // A value of 3 for isNewConnectionType is what a finished migration leaves behind, so
        // connection type 3 is read as it stands and is not renumbered.
        StoreValues all = {{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                           {QStringLiteral("ConnectionType"), QStringLiteral("3")},
                           {QStringLiteral("isNewConnectionType"), QStringLiteral("3")}};
        // The caller's values replace base values of the same name, so a case can also override
        // these three.
        for (const auto &[name, value] : values)
            all[name] = value;
        installStore(all);
        auto options = std::make_unique<TProgrammOptions>();
        options->Load();
        return options;
    }

    TestFolders folders;
    // Day 45000 at three quarters of the day, which is 18:00. Missing dates fall back to 45000 and
    // missing times to 0.75.
    FakeClock clock{45000.75};
    FakeMainWindow mainWindow;
    FakeDialogs dialogs;
    // A handle apart from the one inside the options object, so that checks see what reached the
    // file and not what the object still remembers.
    TK4ZRegistry store{QStringLiteral("Tarvelo"), false, QString()};
};

// The golden file is loaded, wiped and saved again, and each of its settings is compared with the
// original text. A new setting in that file is covered automatically, provided that it is both
// loaded and saved.
TEST_F(ProgrammOptionsTest, EverySettingRoundTripsThroughSaveAndLoad)
{
    const StoreValues golden = parseStoreText(fixture(QStringLiteral("golden.ini")));
    // Guards against a missing or truncated fixture, with which the loops below would pass without
    // comparing much.
    ASSERT_GT(golden.size(), 180u);
    // Each value that does not come back as written, with its rule.
    const StoreValues expectedChanges = {
        {QStringLiteral("QKDLast"), QString()},                 // read only, never saved
        {QStringLiteral("VideoUseResolutionStamp"), QString()}, // the settings window writes it
        {QStringLiteral("VideoStampFormat"), QString()},        // the settings window writes it
        {QStringLiteral("Chrome_dllPath"), QString()},          // emptied: the file does not exist
        {QStringLiteral("Chrome_dllPath_ProgFiles"), QString()},
    };
    // "ShowNeedMediaPlayerDialog" 0 comes back only because "SNMPDC" is above 1 (see the hint test).
    // Rules that change a loaded value are shown on their own: "IEInt" and "UseSilentUpdate" in portable
    // mode, "UserAgentIndex" above 9 and "VideoQuality" 6 (StoredTextRules).

    installStore(fixture(QStringLiteral("golden.ini")));
    // The second round loads what the first one saved, so a value that survives one save but
    // drifts on the next is caught too.
    for (int generation = 0; generation < 2; ++generation) {
        SCOPED_TRACE(generation);
        TProgrammOptions options;
        options.Load();
        // A dialog here would mean that the load took the store for a first run and replaced its
        // settings.
        ASSERT_EQ(windowsShown(), 0);
        clearStore(); // the values now live only in the object
        ASSERT_TRUE(options.Save());
        for (const auto &[name, value] : golden) {
            SCOPED_TRACE(name.toStdString());
            const auto change = expectedChanges.find(name);
            // Qt treats null and empty strings as equal, so an empty expectation covers both a
            // setting that was not saved and one saved as empty.
            EXPECT_EQ(store.ReadSetting(name), change == expectedChanges.end() ? value : change->second);
        }
    }
    // The plugin paths are one text joined with "|" in the object but are stored as numbered
    // entries.
    EXPECT_EQ(stored("npdll0"), QStringLiteral("/opt/plugins/a.so"));
    EXPECT_EQ(stored("npdll1"), QStringLiteral("/opt/plugins/b.so"));
    EXPECT_EQ(stored("Opera_dllPathI"), QStringLiteral("/opt/opera/"));
}

// The round trip would not notice a value that is loaded into the wrong field and saved back from
// there. This test ties stored names to the fields the program reads.
TEST_F(ProgrammOptionsTest, GoldenValuesReachTheirFields)
{
    installStore(fixture(QStringLiteral("golden.ini")));
    TProgrammOptions options;
    options.Load();
    EXPECT_EQ(options.UserAgent, options.UserAgents[5]);
    EXPECT_TRUE(options.UserAgent.contains(u"Chrome/"));
    EXPECT_EQ(options.UsePartSounds, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_EQ(options.FTPSSLType, 2);
    EXPECT_EQ(options.ForceStartDownloadLetter, 68);
    EXPECT_EQ(options.SheduleDate, 45352.0);
    // Times are fractions of a day: 23:15:30 is 83730 seconds of 86400, about 0.969. The tolerance
    // absorbs rounding.
    EXPECT_NEAR(options.SheduleStartTime, (23 * 3600 + 15 * 60 + 30) / 86400.0, 1e-9);
    EXPECT_EQ(options.LastNewsDateTime, 45352.5);
    EXPECT_TRUE(options.VideoUseResolutionStamp);
    EXPECT_EQ(AppContext().PreviousExeDir, QStringLiteral("/old/place"));
    EXPECT_EQ(options.GetCallbackNumber(), QStringLiteral("555-0100"));
    EXPECT_EQ(options.ListViewColumnWidth[8], 200);
    EXPECT_EQ(options.LogColumnWidth[2], 300);
    EXPECT_FALSE(options.UseListViewGridLines);
}

// There are two sets of defaults, and they differ on purpose in these checks. A setting missing
// from an existing store takes the load default, for example an empty HTTPVer, while SetDefaults
// gives the factory value "HTTP/1.1". Merging the two would change how existing stores load.
TEST_F(ProgrammOptionsTest, MissingValuesTakeLoadDefaultsNotFactoryValues)
{
    auto loaded = loadWith({});
    EXPECT_EQ(loaded->HTTPVer, QString());
    EXPECT_EQ(loaded->SheduleDays, QString());
    EXPECT_EQ(loaded->VideoQuality, 1);
    EXPECT_FALSE(loaded->UseToolButtonCaption);
    EXPECT_EQ(loaded->DialUpPauseBetweenRedial, 10);
    EXPECT_FALSE(loaded->LaunchOnStartup);
    EXPECT_FALSE(loaded->URLClipboardMonitoring);
    EXPECT_TRUE(loaded->UseSounds);
    EXPECT_EQ(loaded->UsePartSounds, (std::array<bool, 4>{true, true, true, true}));
    // The two extension lists differ when missing: this one stays empty, while the next falls back
    // to the built-in list.
    EXPECT_EQ(loaded->DownloadExtensions, QString());
    EXPECT_EQ(loaded->CDownloadExtensions, loaded->DefaultExtensions);
    EXPECT_EQ(loaded->IgnoreURLFromSites, loaded->DefaultIgnoredSites);
    EXPECT_TRUE(loaded->UseIEProxySettings);
    EXPECT_EQ(loaded->OpenCloseHK, QStringLiteral("SC 79"));
    EXPECT_EQ(loaded->MedSpHK, QString());
    EXPECT_EQ(loaded->SheduleDate, 45000.0);           // today
    EXPECT_NEAR(loaded->SheduleStartTime, 0.75, 1e-9); // now
    EXPECT_EQ(loaded->LastNewsDateTime, 0.0);
    EXPECT_EQ(loaded->SndAllDone, AppContext().ProgramDir + QStringLiteral("Sounds/alldone.wav"));
    EXPECT_EQ(loaded->MaxNumberSimultaneouslyDownloads, 3);
    EXPECT_EQ(loaded->MinSectionSize, 200000);

    // The same object is used again, so the differences below come from SetDefaults and not from
    // another store.
    loaded->SetDefaults(false);
    EXPECT_EQ(loaded->HTTPVer, QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(loaded->SheduleDays, QStringLiteral("23456"));
    EXPECT_EQ(loaded->VideoQuality, 0);
    EXPECT_TRUE(loaded->UseToolButtonCaption);
    EXPECT_EQ(loaded->DialUpPauseBetweenRedial, 5);
    EXPECT_TRUE(loaded->LaunchOnStartup);
    EXPECT_TRUE(loaded->URLClipboardMonitoring);
    EXPECT_EQ(loaded->DownloadExtensions, loaded->DefaultExtensions);
}

TEST_F(ProgrammOptionsTest, WatchedProgramsDefaultToLinuxBrowsersAndAStoredListIsKept)
{
    const QString linuxBrowsers = QStringLiteral("firefox-esr:80 firefox:80 chromium chrome opera:80 vivaldi-bin brave");
    // The temporary options object lives until the end of the full expression, so its field can be
    // compared directly.
    EXPECT_EQ(loadWith({})->SmartPrograms, linuxBrowsers);
    auto loaded = loadWith({});
    loaded->SetDefaults(false);
    EXPECT_EQ(loaded->SmartPrograms, linuxBrowsers);
    const QString windowsList = QStringLiteral("iexplore.exe firefox.exe:80 opera.exe:80");
    EXPECT_EQ(loadWith({{QStringLiteral("SmartPrograms"), windowsList}})->SmartPrograms, windowsList);
}

// Each row stores one raw text and checks the field that results. Flags that default to off need
// exactly "1", and those that default to on are turned off by exactly "0", so "00" leaves
// UseSounds on. A number that does not fit its field counts as missing: 65601 would wrap to 65 in
// 16 bits, but the default 83 is expected. Indexes are limited instead, so 15 becomes 9 and -3
// becomes 0.
TEST_F(ProgrammOptionsTest, StoredTextRules)
{
    const struct
    {
        const char *name;
        const char *stored;
        // A predicate instead of an expected value lets rows check fields of different types, or
        // two fields at once.
        std::function<bool(const TProgrammOptions &)> holds;
    } cases[] = {
        {"LaunchOnStartup", "1", [](auto &o) { return o.LaunchOnStartup; }},
        {"LaunchOnStartup", "2", [](auto &o) { return !o.LaunchOnStartup; }},
        {"LaunchOnStartup", " 1", [](auto &o) { return !o.LaunchOnStartup; }},
        {"URLClipboardMonitoring", "01", [](auto &o) { return !o.URLClipboardMonitoring; }},
        {"UseSounds", "0", [](auto &o) { return !o.UseSounds; }},
        {"UseSounds", "00", [](auto &o) { return o.UseSounds; }},
        {"UseSounds", "no", [](auto &o) { return o.UseSounds; }},
        {"UseHTTPProxy", "257", [](auto &o) { return o.UseHTTPProxy && !o.UseIEProxySettings; }},
        // A number is never wrapped into its field: one it cannot hold counts as missing.
        {"UseHTTPProxy", "256", [](auto &o) { return o.UseHTTPProxy && !o.UseIEProxySettings; }},
        {"UseHTTPProxy", "abc", [](auto &o) { return !o.UseHTTPProxy; }},
        {"FTPSSLType", "255", [](auto &o) { return o.FTPSSLType == 255; }},
        {"FTPSSLType", "257", [](auto &o) { return o.FTPSSLType == 0; }},
        {"FTPSSLType", "-1", [](auto &o) { return o.FTPSSLType == 0; }},
        {"FTPSSLType", "abc", [](auto &o) { return o.FTPSSLType == 0; }},
        {"ForceStartDownloadLetter", "65535", [](auto &o) { return o.ForceStartDownloadLetter == 65535; }},
        {"ForceStartDownloadLetter", "65601", [](auto &o) { return o.ForceStartDownloadLetter == 83; }},
        {"AttemptPause", "12x", [](auto &o) { return o.AttemptPause == 10; }},
        {"UserAgentIndex", "15", [](auto &o) { return o.UserAgentIndex == 9 && o.UserAgent == u"my agent"; }},
        {"UserAgentIndex", "-3", [](auto &o) { return o.UserAgentIndex == 0 && o.UserAgent == u"Tarvelo"; }},
        {"VideoQuality", "6", [](auto &o) { return o.VideoQuality == 4; }},
        {"UsePartSounds", "10",
         [](auto &o) {
             // The stored text "10" has flags for two of the four sounds, and the other two become
             // false. With the setting missing altogether, all four would be true.
             return o.UsePartSounds == std::array<bool, 4>{true, false, false, false};
         }},
        {"DownloadExtensions",
         "EXE ZIP RAR ARJ Z GZ LZH GZIP TAR MP3 AVI MP4 3GP MPG MPEG QT PLJ ASF WMA WMV MOV MKV TIF "
         "TIFF BIN ACE ISO WAV VQF OGG MPE MPA RAM 7Z URLS",
         [](auto &o) { return o.DownloadExtensions.endsWith(u"7Z URLS TORRENT MAGNET"); }},
        {"AdvancedIEInt", "1", [](auto &o) { return !o.OpenCanceledURLsInBrowser; }},
        {"OpenCloseHK", "0", [](auto &o) { return o.OpenCloseHK.isEmpty(); }},
        {"OpenCloseHK", " SA 65 ", [](auto &o) { return o.OpenCloseHK == u"SA 65"; }},
        {"LastNewsDateTime", "45000,25", [](auto &o) { return o.LastNewsDateTime == 45000.25; }},
        {"LastNewsDateTime", "abc", [](auto &o) { return o.LastNewsDateTime == 0; }},
        {"SheduleDate", "1.5", [](auto &o) { return o.SheduleDate == 45000; }},
        {"SheduleStopTime", "25:00:00", [](auto &o) { return std::abs(o.SheduleStopTime - 0.75) < 1e-9; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.stored);
        // The agent text is stored for all rows, because index 9 takes the user's own text and the
        // row with 15 needs one to find.
        auto options = loadWith({{QLatin1String(c.name), QString::fromLatin1(c.stored)},
                                 {QStringLiteral("UserAgentStr"), QStringLiteral("my agent")}});
        EXPECT_TRUE(c.holds(*options));
    }
}

// Nothing is installed beforehand, so the first load has to ask, apply the chosen type's limits
// and save by itself. A second object then shows that the saved store is complete enough to load
// without another question or another save.
TEST_F(ProgrammOptionsTest, FirstRunAsksOnceAndStoresEverything)
{
    dialogs.ConnectionTypeChoice = {1, 8, QStringLiteral("English")};
    TProgrammOptions first;
    first.Load();
    EXPECT_EQ(windowsShown(), 1);
    EXPECT_TRUE(dialogs.Calls[0].contains(first.ConnectionTypes.last().Name));
    EXPECT_EQ(mainWindow.callsStartingWith(QStringLiteral("SetAutorun")),
              QStringList{QStringLiteral("SetAutorun(true)")});
    // Connection types are numbered from 1 in the store and the dialog but indexed from 0 in the
    // list, so type 8 is entry 7.
    const TConnectionType &chosen = first.ConnectionTypes[7];
    EXPECT_EQ(stored("ConnectionType"), QStringLiteral("8"));
    EXPECT_EQ(stored("Language"), QStringLiteral("English"));
    EXPECT_EQ(stored("MaxNumberSections"), QString::number(chosen.MaxSections));
    EXPECT_EQ(stored("MaxNumberSimultaneouslyDownloads"), QString::number(chosen.MaxDownloads));
    EXPECT_EQ(stored("MinSectionSize"), QString::number(chosen.MinSectionSize));
    EXPECT_EQ(stored("SpeedModePar20"), QString::number(chosen.SlowSpeedLimit));
    EXPECT_EQ(stored("isNewConnectionType"), QStringLiteral("3"));
    EXPECT_EQ(stored("ListViewCVisible"), QStringLiteral("1#1#1#0#1#1#0#0#0#0#1#"));
    EXPECT_EQ(stored("LogListViewCWidth"), QStringLiteral("37#150#335#"));
    EXPECT_EQ(stored("HTTPVer"), QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(stored("OpenCloseHK"), QStringLiteral("SC 79"));
    // A hot key that is not set is written as "0", not left out.
    EXPECT_EQ(stored("MedSpHK"), QStringLiteral("0"));
    EXPECT_EQ(first.ChannelSpeed, 1048576);
    EXPECT_EQ(changeNotices(), 1);

    TProgrammOptions second;
    second.Load();
    EXPECT_EQ(windowsShown(), 1);
    EXPECT_EQ(second.ConnectionType, 8);
    EXPECT_EQ(second.MaxNumberSections, chosen.MaxSections);
    EXPECT_EQ(second.SpeedModePar20, chosen.SlowSpeedLimit);
    EXPECT_EQ(second.HTTPVer, QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(changeNotices(), 1); // nothing to save
}

// Cancelling discards the type offered in the choice: 3 is passed in, but 0 is stored. The
// settings are saved all the same, and that is why the second load does not ask again.
TEST_F(ProgrammOptionsTest, CancelledFirstRunIsNotAskedAgain)
{
    dialogs.ConnectionTypeChoice = {2, 3, QString()};
    TProgrammOptions first;
    first.Load();
    EXPECT_EQ(stored("ConnectionType"), QStringLiteral("0"));
    EXPECT_EQ(stored("MaxNumberSections"), QStringLiteral("5"));
    TProgrammOptions second;
    second.Load();
    EXPECT_EQ(windowsShown(), 1);
    EXPECT_EQ(second.ConnectionType, 0);
}

TEST_F(ProgrammOptionsTest, RequestedResetKeepsLanguagePluginPathsAndLayouts)
{
    // The request is appended as a further line, so the golden file must end with a line break;
    // otherwise it would become part of the last value.
    installStore(fixture(QStringLiteral("golden.ini")) + "IsManualReset=Yes\n");
    dialogs.ConnectionTypeChoice.Language = QStringLiteral("Ukrainian"); // the window selects the offered one
    TProgrammOptions options;
    options.Load();
    ASSERT_EQ(windowsShown(), 1);
    EXPECT_TRUE(dialogs.Calls[0].endsWith(u", Ukrainian)")); // offered first
    EXPECT_EQ(options.Language, QStringLiteral("Ukrainian"));
    EXPECT_EQ(options.NM_dllsPath, QStringLiteral("/opt/plugins/a.so|/opt/plugins/b.so"));
    EXPECT_EQ(options.Yandex_dllPath, QStringLiteral("/opt/yandex/plugin.so"));
    EXPECT_EQ(options.ListViewColumnWidth[8], 200);
    EXPECT_FALSE(options.UseListViewGridLines);
    // The request is removed once it is carried out, or the next start would reset the settings
    // again.
    EXPECT_EQ(stored("IsManualReset"), QString());
    // Everything else is back at its factory value.
    EXPECT_TRUE(options.UseCookies);
    EXPECT_EQ(options.HTTPVer, QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(options.OpenCloseHK, QStringLiteral("SC 79"));
    // This type comes from the fixture's default choice, of which the test replaces only the
    // language.
    EXPECT_EQ(options.ConnectionType, 6);
    EXPECT_EQ(options.SpeedMode, 0);
    EXPECT_EQ(stored("UseCookies"), QStringLiteral("1"));
}

// Stores in the first numbering are renumbered on load, and several old types merge: 1 and 3
// become 1, and 7 and 8 become 5. From 10 upwards the number stays. Settings unrelated to the type
// keep their stored values.
TEST_F(ProgrammOptionsTest, OldConnectionTypeNumberingIsMigrated)
{
    const struct
    {
        int stored;
        int migrated;
    } cases[] = {{1, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 3}, {7, 5}, {8, 5}, {9, 6}, {10, 10}, {12, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        QByteArray old = fixture(QStringLiteral("old-numbering.ini"));
        // The replacement works on the literal text, so the fixture must keep "ConnectionType=7".
        // For the row with 7 it changes nothing.
        old.replace("ConnectionType=7", "ConnectionType=" + QByteArray::number(c.stored));
        installStore(old);
        TProgrammOptions options;
        options.Load();
        EXPECT_EQ(options.ConnectionType, c.migrated);
        EXPECT_EQ(stored("ConnectionType"), QString::number(c.migrated));
        EXPECT_EQ(stored("isNewConnectionType"), QStringLiteral("3"));
        EXPECT_EQ(options.MaxNumberSections, 4);
        EXPECT_EQ(options.MinSectionSize, 20000);
        EXPECT_FALSE(options.UseCookies);
        // Saved as migrated, so the speed-mode values come from the (renumbered) type.
        EXPECT_EQ(options.SpeedModePar10, options.ConnectionTypes[c.migrated - 1].AverageSpeedLimit);
    }
    // The fake has counted over all rows, so this one check shows that no migration asked the
    // user.
    EXPECT_EQ(windowsShown(), 0);
}

// The type number stays as stored, and what changes is the section size. It is raised for types 8
// to 10 only if it still holds the old 20000; for type 9 that gives 500000, while 30000 is kept as
// the user's own value.
TEST_F(ProgrammOptionsTest, SecondNumberingRaisesTheOldSectionSize)
{
    const struct
    {
        const char *type;
        const char *size;
        qint32 migrated;
    } cases[] = {{"8", "20000", 300000},
                 {"9", "20000", 500000},
                 {"10", "20000", 1000000},
                 {"9", "30000", 30000},
                 {"7", "20000", 20000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size);
        QByteArray old = fixture(QStringLiteral("second-numbering.ini"));
        old.replace("ConnectionType=9", QByteArray("ConnectionType=") + c.type);
        old.replace("MinSectionSize=20000", QByteArray("MinSectionSize=") + c.size);
        installStore(old);
        TProgrammOptions options;
        options.Load();
        EXPECT_EQ(options.ConnectionType, QByteArray(c.type).toInt());
        EXPECT_EQ(options.MinSectionSize, c.migrated);
    }
}

// One unreadable speed value is replaced from the connection type, while its neighbours and
// unrelated settings keep what was stored. Entry 9 is type 10, and the repaired number is written
// back during the load.
TEST_F(ProgrammOptionsTest, MalformedSpeedModeValueFallsBackAlone)
{
    installStore(fixture(QStringLiteral("bad-speed-mode.ini")));
    TProgrammOptions options;
    options.Load();
    EXPECT_EQ(options.SpeedModePar10, options.ConnectionTypes[9].AverageSpeedLimit);
    EXPECT_EQ(options.SpeedModePar11, 2);
    EXPECT_EQ(options.SpeedModePar20, 500);
    EXPECT_FALSE(options.UseCookies);
    EXPECT_EQ(options.Language, QStringLiteral("Polish"));
    EXPECT_EQ(windowsShown(), 0);
    EXPECT_EQ(stored("SpeedModePar10"), QString::number(options.SpeedModePar10)); // repaired
}

TEST_F(ProgrammOptionsTest, ScheduleAndNewsDatesIgnoreTheLocale)
{
    // This changes the default for the whole process, so it is set back below before the final
    // checks.
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland)); // "." between hours and minutes
    // The dotted time is read under this locale, but the save below must write it with colons.
    auto options = loadWith({{QStringLiteral("SheduleStopTime"), QStringLiteral("07.08.09")}});
    EXPECT_NEAR(options->SheduleStopTime, (7 * 3600 + 8 * 60 + 9) / 86400.0, 1e-9);
    options->SheduleStartTime = (21 * 3600 + 5 * 60 + 9) / 86400.0;
    options->SheduleDate = 45352; // 1 March 2024
    options->LastNewsDateTime = 45352.125;
    options->Save();
    EXPECT_EQ(stored("SheduleStartTime"), QStringLiteral("21:05:09"));
    EXPECT_EQ(stored("SheduleStopTime"), QStringLiteral("07:08:09"));
    EXPECT_EQ(stored("SheduleDate"), QStringLiteral("45352"));
    // Finnish uses a decimal comma, so the point shows that the number is written without regard
    // to the locale.
    EXPECT_EQ(stored("LastNewsDateTime"), QStringLiteral("45352.125"));

    // With the clock on another day, a fallback to today would give 46000 and could not pass for
    // the stored 45352.
    clock.setNow(46000.2); // a later day
    TProgrammOptions reloaded;
    reloaded.Load();
    QLocale::setDefault(QLocale::c());
    EXPECT_NEAR(reloaded.SheduleStartTime, options->SheduleStartTime, 1e-9);
    EXPECT_EQ(reloaded.SheduleDate, 45352.0);
    EXPECT_EQ(reloaded.LastNewsDateTime, 45352.125);
}

// A stored "0" means that the user wants no hot key, while a missing entry takes the default, as
// OpenCloseHK does here. Saving must keep writing "0" so that the two stay distinct.
TEST_F(ProgrammOptionsTest, NoHotKeyIsSavedAsZero)
{
    auto options = loadWith({{QStringLiteral("LowSpHK"), QStringLiteral("0")}});
    EXPECT_EQ(options->LowSpHK, QString());
    EXPECT_EQ(options->HotKeyText(options->LowSpHK, false), QString());
    options->Save();
    EXPECT_EQ(stored("LowSpHK"), QStringLiteral("0"));
    EXPECT_EQ(stored("OpenCloseHK"), QStringLiteral("SC 79"));
}

// The user's wish to hide the hint is counted in SNMPDC, at most once for each options object. The
// first two runs store 1 and 2 there but write the hint back as "1"; the third finds 2 and lets
// the "0" stand.
TEST_F(ProgrammOptionsTest, MediaPlayerHintSticksOnlyTheThirdTime)
{
    TProgrammOptions().Load(); // the first run
    const char *storedAfterRun[] = {"1", "1", "0"};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        TProgrammOptions options;
        options.Load();
        // Each run must start with the hint on, otherwise switching it off below would be no
        // change to count.
        ASSERT_TRUE(options.ShowNeedMediaPlayerDialog);
        options.ShowNeedMediaPlayerDialog = false;
        options.Save();
        EXPECT_EQ(stored("ShowNeedMediaPlayerDialog"), QLatin1String(storedAfterRun[run]));
        EXPECT_EQ(stored("SNMPDC"), QString::number(std::min(run + 1, 2)));
        if (run == 0) {
            // A second save in the same run leaves the stored hint alone.
            store.WriteSetting(QStringLiteral("ShowNeedMediaPlayerDialog"), QStringLiteral("x"));
            options.Save();
            EXPECT_EQ(stored("ShowNeedMediaPlayerDialog"), QStringLiteral("x"));
            EXPECT_EQ(stored("SNMPDC"), QStringLiteral("1"));
            // The "x" was a marker to show that the second save did not write. The value a real
            // save had left is put back for the next run.
            store.WriteSetting(QStringLiteral("ShowNeedMediaPlayerDialog"), QStringLiteral("1"));
        }
    }
}

// In portable mode the settings come from the INI file beside the program, and options that tie
// the program to one computer are forced off, whatever is stored.
TEST_F(ProgrammOptionsTest, PortableModeTurnsOffBrowserIntegrationAndSilentUpdate)
{
    const QString ini = folders.root() + QStringLiteral("tarvelo.ini");
    AppContext().PortableMode = true;
    AppContext().PortableIniPath = ini;
    AppContext().PortableExeDir = QStringLiteral("/media/stick");
    QByteArray golden = fixture(QStringLiteral("golden.ini"));
    // The stored value is switched on first, so the false seen after loading must come from
    // portable mode.
    golden.replace("UseSilentUpdate=0", "UseSilentUpdate=1");
    // QKDLast holds the place the program last ran from. Paths that start with it move to the
    // current place, so "/media/old/Tarvelo/Sounds/error.wav" becomes
    // "/media/stick/Tarvelo/Sounds/error.wav".
    golden.replace("QKDLast=/old/place", "QKDLast=/media/old");
    golden.replace("SndError=/data/sounds/d.wav", "SndError=/media/old/Tarvelo/Sounds/error.wav");
    folders.writeFile(QStringLiteral("tarvelo.ini"), golden);

    TProgrammOptions options;
    options.Load();
    EXPECT_FALSE(options.IEInt);
    EXPECT_FALSE(options.UseSilentUpdate);
    EXPECT_EQ(options.SndError, QStringLiteral("/media/stick/Tarvelo/Sounds/error.wav"));
    EXPECT_EQ(options.Language, QStringLiteral("Ukrainian")); // read from the file beside the program

    // Factory defaults obey portable mode as well: LaunchOnStartup would be true here in a normal
    // installation.
    options.SetDefaults(false);
    EXPECT_FALSE(options.LaunchOnStartup);
    EXPECT_FALSE(options.UseSilentUpdate);
    // Covers both the load and the defaults above; neither may touch the computer's autorun entry.
    EXPECT_FALSE(mainWindow.wasCalled(QStringLiteral("SetAutorun")));
}
