/*
 * Checks what the settings window shows once it has loaded, and that loading does not count as a
 * change to apply. A test fills the options, the host's settings, the main window's lists or files
 * in the test folders, then opens the window and reads its controls in a callback that runs before
 * the window is cancelled. Everything the load reads must therefore be in place before the window
 * opens. The fixture's options and stores are shared by the successive loads of one test, so a
 * value stays until a later pass overwrites it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ProxyList.h"

using namespace Qt::StringLiterals;

namespace {

// The result of findChild is used unchecked, so a name that matches no QCheckBox crashes the test
// instead of reading as unticked.
bool ticked(const TOptionsForm &form, const char *name)
{
    return form.findChild<QCheckBox *>(QLatin1String(name))->isChecked();
}

// Serves the controls that are not read through ticked or shown. The class has to match as well as
// the name, or the pointer is null.
template <typename Control> Control *optionsLoadControl(const TOptionsForm &form, const char *name)
{
    return form.findChild<Control *>(QLatin1String(name));
}

// The pointer to member lets one row serve both directions: the test writes the option through it
// before the load and reads it back as the expected state of the box.
struct TickRow
{
    const char *box;
    bool TProgrammOptions::*option;
};

// Every box that shows a Boolean option as it stands.
const TickRow tickRows[] = {
    {"StartUpCheckBox", &TProgrammOptions::LaunchOnStartup},
    {"URLMonitoringCheckBox", &TProgrammOptions::URLClipboardMonitoring},
    {"StartMinimizedToTrayCheckBox", &TProgrammOptions::StartMinimizedToTray},
    {"ShowTrayIconCheckBox", &TProgrammOptions::ShowTrayIcon},
    {"ShowTrayIconAnimationCheckBox", &TProgrammOptions::ShowTrayIconAnimation},
    {"UseMinimizeToTrayOnCloseCheckBox", &TProgrammOptions::UseMinimizeToTrayOnClose},
    {"AdvancedIEIntCheckBox", &TProgrammOptions::AdvancedIEInt},
    {"OpenCanceledURLsInBrowserCheckBox", &TProgrammOptions::OpenCanceledURLsInBrowser},
    {"UseAltCtrlCheckBox", &TProgrammOptions::UseAltCtrlKeys},
    {"DialUpNumberAttemptsNotLimitCheckBox", &TProgrammOptions::DialUpUseNumberRedialsNotLimited},
    {"UseDialUpMinSpeedCheckBox", &TProgrammOptions::UseDialUpMinSpeed},
    {"CallbackCheckBox", &TProgrammOptions::UseCallBack},
    {"UseCookiesCheckBox", &TProgrammOptions::UseCookies},
    {"UseReffererCheckBox", &TProgrammOptions::UseAutoRefferer},
    {"NotUseHttpCacheCheckBox", &TProgrammOptions::NotUseHTTPCache},
    {"UseFTPPasvModeCheckBox", &TProgrammOptions::UseFTPPASVMode},
    {"UseAutoFullDownloadFTPFolderCheckBox", &TProgrammOptions::UseAutoFullDownloadFTPFolder},
    {"UseErrorIgnoringCheckBox", &TProgrammOptions::UseErrorIgnoring},
    {"UseReserveDiskSpaceCheckBox", &TProgrammOptions::UseReserveDiskSpace},
    {"ShowDownloadsFromSubNodesCheckBox", &TProgrammOptions::ShowDownloadsFromSubNodes},
    {"UseDescriptIonFileCheckBox", &TProgrammOptions::UseUpdateDescriptIonFile},
    {"UseOEMForDescriptIonFileCheckBox", &TProgrammOptions::UseOEMForDescriptIonFile},
    {"UseTXTDescriptionFileCheckBox", &TProgrammOptions::UseTXTDescriptionFile},
    {"UseTXTDescriptionFileOnlyCheckBox", &TProgrammOptions::UseTXTDescriptionFileOnly},
    {"UseFileDateTimeFromServerCheckBox", &TProgrammOptions::UseFileDateTimeFromServer},
    {"UseCheckLastModifiedCheckBox", &TProgrammOptions::UseCheckLastModified},
    {"UseAutoRenameFileCheckBox", &TProgrammOptions::UseAutoRenameFile},
    {"UseAutoRenameFileOnDiskCheckBox", &TProgrammOptions::UseAutoRenameFileOnDisk},
    {"UseAutoGetSizeCheckBox", &TProgrammOptions::UseAutoGetSize},
    {"UseZIPCheckBox", &TProgrammOptions::UseZIP},
    {"UseZIPFireModeCheckBox", &TProgrammOptions::UseZIPFireMode},
    {"UseSearchFileInHistoryCheckBox", &TProgrammOptions::UseSearchFileInHistory},
    {"IAutomaticallyDeleteDownloadedCheckBox", &TProgrammOptions::IAutomaticallyDeleteDownloaded},
    {"UseGetImgSrcForTextHtmlFilesCheckBox", &TProgrammOptions::UseGetImgSrcForTextHtmlFiles},
    {"UseAskGetImgSrcForTextHtmlFilesCheckBox", &TProgrammOptions::UseAskGetImgSrcForTextHtmlFiles},
    {"UseIEProxySettingsCheckBox", &TProgrammOptions::UseIEProxySettings},
    {"UseProxyLocalAddressBypassCheckBox", &TProgrammOptions::UseProxyLocalAddressBypass},
    {"AutoHangUpCheckBox", &TProgrammOptions::AutoHangUp},
    {"UseFastUpdateCheckBox", &TProgrammOptions::UseAutoFU},
    {"AutoStartAllCheckBox", &TProgrammOptions::AutoStartAll},
    {"AutoReconnectCheckBox", &TProgrammOptions::AutoReconnect},
    {"AntiVirusCheckBox", &TProgrammOptions::UseAntivirusCheckingWhenDownload},
    {"AntivirusCheckWithFollowingExtensionCheckBox", &TProgrammOptions::UseAntiVirusForFollowingExtentions},
    {"UseSiteManagerContextMenuCheckBox", &TProgrammOptions::UseSiteManagerContextMenu},
    {"UseSheduleForAllDownloadsCheckBox", &TProgrammOptions::UseSheduleForAllDownloads},
    {"StartShCheckBox", &TProgrammOptions::UseStartShedule},
    {"StopShCheckBox", &TProgrammOptions::UseStopShedule},
    {"AlwaysStopShCheckBox", &TProgrammOptions::ShedulerAlwaysStop},
    {"ShutDownShCheckBox", &TProgrammOptions::SheduledShutDown},
    {"QuitShCheckBox", &TProgrammOptions::SheduledQuit},
    {"SheduledUncheckFilesCheckBox", &TProgrammOptions::SheduledUncheckFiles},
    {"IShowAddDialogCheckBox", &TProgrammOptions::IShowAddDialog},
    {"ShowDownloadCompleteCheckBox", &TProgrammOptions::ShowDownloadCompleteDialog},
    {"IShowProgressWindowOnBeginCheckBox", &TProgrammOptions::IShowProgressWindowOnBegin},
    {"IShowInfoWhenErrorCheckBox", &TProgrammOptions::IShowInfoWhenError},
    {"IGetFileInfoSizeCheckBox", &TProgrammOptions::IGetFileInfoSize},
    {"IAskWhenDeleteCheckBox", &TProgrammOptions::IAskWhenDelete},
    {"IAskWhenForceFolderCheckBox", &TProgrammOptions::IAskWhenForceFolder},
    {"IAskWhenStopUnsupportedResumeFilesCheckBox", &TProgrammOptions::IAskWhenStopUnsupportedResumeFiles},
    {"IUseByteSizesCheckBox", &TProgrammOptions::IUseByteSizes},
    {"IAddItemToBeginCheckBox", &TProgrammOptions::IAddItemToBegin},
    {"ISortByDateWhenAppStartCheckBox", &TProgrammOptions::ISortByDateWhenAppStart},
    {"IUseUnreadReadMarkCheckBox", &TProgrammOptions::IUseUnreadReadMark},
    {"BaloonTrayDownloadCompleteCheckBox", &TProgrammOptions::BaloonTrayDownloadComplete},
    {"BaloonTrayDownloadErrorCheckBox", &TProgrammOptions::BaloonTrayDownloadError},
    {"BaloonTrayAllDownloadCompleteCheckBox", &TProgrammOptions::BaloonTrayAllDownloadComplete},
    {"BaloonTrayLastNewsCheckBox", &TProgrammOptions::BaloonTrayLastNews},
    {"SoundsCheckBox", &TProgrammOptions::UseSounds},
    {"UseHistoryCheckBox", &TProgrammOptions::UseHistory},
    {"ShowHistoryByDateAddedCheckBox", &TProgrammOptions::ShowHistoryByDateAdded},
    {"UseFreeOnExitFTPExpCheckBox", &TProgrammOptions::UseFreeOnExitFTPExp},
    {"DontSendCheckBox", &TProgrammOptions::dontSendLinks},
    {"UseLastNewsCheckBox", &TProgrammOptions::UseLastNews},
};

// Boxes offered only while another is ticked.
const std::pair<const char *, const char *> dependentBoxes[] = {
    {"ShowTrayIconAnimationCheckBox", "ShowTrayIconCheckBox"},
    {"UseOEMForDescriptIonFileCheckBox", "UseDescriptIonFileCheckBox"},
    {"UseTXTDescriptionFileOnlyCheckBox", "UseTXTDescriptionFileCheckBox"},
    {"UseZIPFireModeCheckBox", "UseZIPCheckBox"},
};

// Adds a shortcut for tests that do not care which page is open, as they look their controls up by
// name in the whole form.
class OptionsLoadTest : public OptionsFormFixture
{
protected:
    // Opens the window on the general page and hands it to look before it is cancelled.
    void load(const std::function<void(TOptionsForm &)> &look) { execute(0, look); }
};

} // namespace

// Each row's option is set in the loads whose number has a bit of the row's own number set, so a box
// that shows another row's option, or none, shows another pattern.
TEST_F(OptionsLoadTest, EveryBoxShowsItsOwnOption)
{
    // The 73 rows are numbered from 1, so every row has at least one bit set and is ticked in at
    // least one load. Seven bits are enough for numbers up to 73.
    const int rows = int(std::size(tickRows));
    // The load for bit -1 has every option off; those for bits 0 to 6 follow, as 1 << 6 is 64 and
    // still within 73, while 1 << 7 is 128 and ends the loop. std::max keeps the shift count from
    // being negative in the first round.
    for (int bit = -1; (1 << std::max(bit, 0)) <= rows; ++bit) {
        SCOPED_TRACE(bit);
        // The fifth row has number 5, binary 101, so its option is on in the loads for bits 0 and
        // 2. The test for bit >= 0 comes first because shifting by a negative count is undefined.
        for (int row = 0; row < rows; ++row)
            options.*tickRows[row].option = bit >= 0 && ((row + 1) >> bit & 1);
        load([&](TOptionsForm &form) {
            for (const TickRow &row : tickRows)
                EXPECT_EQ(ticked(form, row.box), options.*row.option) << row.box;
            // Compared with the tick the master box shows, so over the loads each pair is seen
            // with its master both on and off.
            for (const auto &[dependent, master] : dependentBoxes)
                EXPECT_EQ(optionsLoadControl<QCheckBox>(form, dependent)->isEnabled(), ticked(form, master))
                    << dependent;
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        });
    }
}

// Gives each control a value of its own, as far as its choices allow, so that a control wired to
// the wrong option shows a text that does not match.
TEST_F(OptionsLoadTest, TextsListsAndNumbersShowInTheirControls)
{
    options.ConnectionTypes = {{.Name = "Modem", .SpeedText = "56000"},
                               {.Name = "Fibre", .SpeedText = "1000000"}};
    // The value counts from 1, because entry 0 of the list is the prompt to choose a connection.
    // So 2 selects "Fibre", whose speed the label then shows.
    options.ConnectionType = 2;
    options.DownloadExtensions = u"ZIP ISO"_s;
    options.IgnoreURLFromSites = u"example.org"_s;
    options.CallBackNumber = u"555 0100"_s;
    options.DefaultSaveFolder = u"/data/downloads/"_s;
    options.ProxyBypassAddresses = u"<local> 10.0.0.*"_s;
    options.AntivirusFileName = u"/usr/bin/clamscan"_s;
    options.AntivirusFileNameParameters = u"--quiet [FileName]"_s;
    options.AntiVirusForFollowingExtentions = u"EXE ZIP"_s;
    options.SmartType = 1;
    options.FTPSSLType = 3;
    options.UseSubFolderType = 4;
    options.SheduleMode = 2;
    options.IReadType = 2;
    options.MaxNumberSimultaneouslyDownloads = 7;
    options.MaxNumberSections = 6;
    options.MinSectionSize = 500000;
    options.MaxNumberRestartAttempt = 150;
    options.AttemptPause = 40;
    options.AntiFreezeTimerInterval = 100;
    options.FUInterval = 15;
    options.MaxNumberRecordsInHistory = 7000;
    options.MaxNumberRestartAttemptFTPExp = 70;
    options.DialUpNumberRedials = 17;
    options.DialUpPauseBetweenRedial = 33;
    // Times are fractions of a day: 0.75 is 18:00, and 1/96 of a day is a quarter of an hour,
    // which makes the stop time below 12:15.
    options.SheduleStartTime = 0.75;
    options.SheduleStopTime = 0.5 + 1.0 / 96;
    // Dates count days from 30 December 1899, so 45000 is 15 March 2023. The expected text is
    // computed from the same base.
    options.SheduleDate = 45000;
    options.DialUpMinSpeed = 28800;
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    QDir().mkpath(AppContext().TempDir);
    QFile history(AppContext().TempDir + u"SaveToComboBox.hnt"_s);
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    // One folder a line. The newline at the end adds no third entry, and the save folder set above
    // is not added either: the list must hold exactly two.
    history.write("/data/music/\n/data/video/\n");
    // Closing writes the buffered text out; the window reads the file while this object is still
    // alive.
    history.close();

    // Maps the object name of a control to the text it must show. Numbers, dates and times are
    // compared as text too, so a single loop serves combo boxes, memos, edits, spin boxes and
    // pickers.
    const std::map<QString, QString> expected = {
        {"TypeSpeedComboBox", "Fibre"},
        {"DownloadExtensionsMemo", "ZIP ISO"},
        {"IgnoreURLwithMemo", "example.org"},
        {"CallbackEdit", "555 0100"},
        {"SaveToComboBox", "/data/downloads/"},
        {"ProxyBypassAddressesEdit", "<local> 10.0.0.*"},
        {"AntivirusFileNameComboBox", "/usr/bin/clamscan"},
        {"AntiVirusParametersEdit", "--quiet [FileName]"},
        {"AntiVirusExtensionsEdit", "EXE ZIP"},
        {"SmartModeComboBox", "Slow down while the user is working"},
        {"FTPoverSSLComboBox", "Implicit SSL"},
        // The entry carries its example from the save folder.
        {"UseSubFolderTypeComboBox", "Subfolders after the address with the site (/data/downloads/www.example.com/download/)"},
        {"ShedulerWhenComboBox", "Daily"},
        {"IReadTypeComboBox", "When its row is selected"},
        {"MaxDownloadsComboBox", "7"},
        {"MaxSectionsComboBox", "6"},
        {"MinSectionSizeComboBox", "500000"},
        {"MaxErrorsComboBox", "150"},
        {"AttemptPauseComboBox", "40"},
        {"AntiFreezeTimerIntervalComboBox", "100"},
        {"FUIntervalComboBox", "15"},
        {"MaxNumberRecordsInHistoryComboBox", "7000"},
        {"MaxNumberRestartAttemptFTPExpComboBox", "70"},
        {"NumberRedialSpinEdit", "17"},
        {"PauseBetweenRedialSpinEdit", "33"},
        {"TimeStartShPicker", "18:00"},
        {"TimeStopShPicker", "12:15"},
        {"DateShPicker", QDate(1899, 12, 30).addDays(45000).toString(Qt::ISODate)},
        {"DialUpMinSpeedComboBox", "28800"},
    };
    load([&](TOptionsForm &form) {
        for (const auto &[name, text] : expected)
            EXPECT_EQ(shown(form, name), text) << name.toStdString();
        // The load also remembers the selected connection entry, with the prompt counted as entry
        // 0.
        EXPECT_EQ(form.LastConnectionTypeIndex, 2);
        EXPECT_EQ(form.SpeedLabel->text(), u"1000000");
        EXPECT_EQ(form.TypeSpeedComboBox->itemText(0), u"-= Specify the type of your Internet connection =-");
        EXPECT_EQ(form.SaveToComboBox->count(), 2);
        EXPECT_EQ(form.SaveToComboBox->itemText(1), u"/data/video/");
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
}

// Runs once with two proxies and once with no list. Besides the controls it checks the options
// after the window has closed, since the load itself switches the proxies off there.
TEST_F(OptionsLoadTest, WithoutAnyProxyNoProxyIsInUseEvenWhenTheWindowIsCancelled)
{
    TProxyList proxies(folders.dataDir() + u"plsh.dat"_s);
    for (const char *server : {"one.test", "two.test"}) {
        TProxyEntry entry;
        entry.Server = QLatin1String(server);
        // NextID is read before AddRecord takes the line, so the two servers get different
        // numbers: one.test becomes 1 and two.test becomes 2.
        proxies.AddRecord(BuildProxyRecordLine(proxies.NextID, entry));
    }
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        // A null pointer stands for a main window without a proxy list, which the load has to
        // accept.
        services.MainWindow.Proxies = listed ? &proxies : nullptr;
        options.UseHTTPProxy = options.UseHTTPSProxy = options.UseFTPProxy = true;
        // These are record numbers, not positions: 2 selects the second entry, index 1, and 1
        // selects index 0. No record has number 7, so the FTP list stays without a choice, yet its
        // box remains ticked as long as there is a list.
        options.HTTPProxyServerID = 2;
        options.HTTPSProxyServerID = 1;
        options.FTPProxyServerID = 7;
        load([&](TOptionsForm &form) {
            for (const char *name : {"UseHTTPProxyCheckBox", "UseHTTPSProxyCheckBox", "UseFTPProxyCheckBox"})
                EXPECT_EQ(ticked(form, name), listed) << name;
            EXPECT_EQ(optionsLoadControl<QComboBox>(form, "HTTPProxyServerComboBox")->count(),
                      listed ? 2 : 0);
            EXPECT_EQ(optionsLoadControl<QComboBox>(form, "HTTPProxyServerComboBox")->currentIndex(),
                      listed ? 1 : -1);
            EXPECT_EQ(optionsLoadControl<QComboBox>(form, "HTTPSProxyServerComboBox")->currentIndex(),
                      listed ? 0 : -1);
            EXPECT_EQ(optionsLoadControl<QComboBox>(form, "FTPProxyServerComboBox")->currentIndex(), -1);
        });
        // The window was cancelled, and still the three options are false when there was no list.
        // With a list they keep the value they had.
        EXPECT_EQ(options.UseHTTPProxy, listed);
        EXPECT_EQ(options.UseHTTPSProxy, listed);
        EXPECT_EQ(options.UseFTPProxy, listed);
    }
}

// Covers boxes whose setting is not a plain Boolean, where a near miss must fall on the right
// side.
TEST_F(OptionsLoadTest, BoxesTickedOnlyByExactValues)
{
    struct Case
    {
        const char *what;
        // Run just before the load. Its effect lasts into the later cases, which is harmless
        // because each case sets the very value that its own box reads.
        std::function<void()> set;
        const char *box;
        bool ticked;
    };
    // The default side differs from box to box. The splash box is ticked when its setting is
    // missing, empty or unreadable as a number, and "0" unticks it. The others need their exact
    // value: 2 is not 1, and a trailing blank spoils "HTTP/1.1".
    const Case cases[] = {
        {"shut-down 1", [&] { options.AutoShutDown = 1; }, "AutoShutDownCheckBox", true},
        {"shut-down 2", [&] { options.AutoShutDown = 2; }, "AutoShutDownCheckBox", false},
        {"splash missing", [&] { host.Store.DeleteSetting(u"IShowSplash"_s); }, "IShowSplashCheckBox", true},
        {"splash empty", [&] { host.Store.WriteSetting(u"IShowSplash"_s, QString()); }, "IShowSplashCheckBox",
         true},
        {"splash abc", [&] { host.Store.WriteSetting(u"IShowSplash"_s, u"abc"_s); }, "IShowSplashCheckBox",
         true},
        {"splash 0", [&] { host.Store.WriteSetting(u"IShowSplash"_s, u"0"_s); }, "IShowSplashCheckBox",
         false},
        {"HTTP/1.1", [&] { options.HTTPVer = u"HTTP/1.1"_s; }, "UseHTTP1_1CheckBox", true},
        {"HTTP/1.1 and a blank", [&] { options.HTTPVer = u"HTTP/1.1 "_s; }, "UseHTTP1_1CheckBox", false},
        {"Firefox's extension on", [&] { host.Store.WriteSetting(u"firefoxInt"_s, u"1"_s); },
         "NMIntegrCheckBox", true},
        {"Firefox's extension 2", [&] { host.Store.WriteSetting(u"firefoxInt"_s, u"2"_s); },
         "NMIntegrCheckBox", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        load([&](TOptionsForm &form) { EXPECT_EQ(ticked(form, c.box), c.ticked); });
    }
}

TEST_F(OptionsLoadTest, TheScheduleDaysAreTickedByTheirNumbers)
{
    // Each digit is a day counted from 1 and the rows count from 0, so "135" ticks rows 0, 2 and
    // 4, and "7" ticks row 6.
    const std::pair<const char *, QList<int>> cases[] = {{"135", {0, 2, 4}}, {"", {}}, {"7", {6}}};
    for (const auto &[days, tickedDays] : cases) {
        SCOPED_TRACE(days);
        options.SheduleDays = QLatin1String(days);
        load([&](TOptionsForm &form) {
            const auto *list = optionsLoadControl<QListWidget>(form, "DayShRxCheckListBox");
            QList<int> tickedNow;
            // Collects the ticked rows in ascending order, so a row ticked by mistake fails the
            // comparison as surely as a missing one.
            for (int day = 0; day < list->count(); ++day) {
                if (list->item(day)->checkState() == Qt::Checked)
                    tickedNow.append(day);
            }
            EXPECT_EQ(tickedNow, tickedDays);
        });
    }
}

// The letter and the news period are separate settings that share the cases to save loads.
TEST_F(OptionsLoadTest, ValuesNotOfferedLeaveTheirListsWithoutChoiceOrOnTheirDefault)
{
    struct Case
    {
        quint16 letter;
        qint32 newsPeriod;
        QString letterShown;
        QString periodShown;
    };
    // 'C' and '7' are not among the letters offered and show as "-", as does 0. The periods 5 and
    // 0 are not offered and fall back to "12 hours", while 24 and 72 are found in the list.
    const Case cases[] = {
        {'S', 24, "S", "24 hours"},
        {'C', 5, "-", "12 hours"},
        {'7', 72, "-", "72 hours"},
        {0, 0, "-", "12 hours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        options.ForceStartDownloadLetter = c.letter;
        options.LastNewsPeriod = c.newsPeriod;
        load([&](TOptionsForm &form) {
            EXPECT_EQ(shown(form, u"ForceStartLetterComboBox"_s), c.letterShown);
            EXPECT_EQ(shown(form, u"LastNewsPeriodComboBox"_s), c.periodShown);
        });
    }
}

TEST_F(OptionsLoadTest, PortableModeKeepsTheStartUpTheSilentUpdateAndTheSettingsTransferOff)
{
    // All three options are on, so a box shown unticked in the second pass is due to portable mode
    // and not to its option.
    options.LaunchOnStartup = true;
    options.UseAutoFU = true;
    options.UseSilentUpdate = true;
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable);
        AppContext().PortableMode = portable;
        load([&](TOptionsForm &form) {
            EXPECT_EQ(ticked(form, "StartUpCheckBox"), !portable);
            EXPECT_EQ(optionsLoadControl<QCheckBox>(form, "StartUpCheckBox")->isEnabled(), !portable);
            EXPECT_EQ(ticked(form, "UseSilentUpdateCheckBox"), !portable);
            EXPECT_EQ(form.UseSilentUpdateCheckBox->isEnabled(), !portable);
            // The update interval stays usable in both modes; portable mode takes away the silent
            // update, not the choice of how often to look.
            EXPECT_TRUE(form.FUIntervalComboBox->isEnabled());
            EXPECT_EQ(optionsLoadControl<QPushButton>(form, "ExportBitBtn")->isEnabled(), !portable);
            EXPECT_EQ(optionsLoadControl<QPushButton>(form, "ImportBitBtn")->isEnabled(), !portable);
        });
    }
}

// An installer the program cannot check never runs unasked, so no box offers it, whatever the setting.
TEST_F(OptionsLoadTest, NoBoxOffersASilentUpdate)
{
    // With both options on, the missing box cannot be put down to the settings.
    options.UseAutoFU = true;
    options.UseSilentUpdate = true;
    load([&](TOptionsForm &form) { EXPECT_FALSE(form.UseSilentUpdateCheckBox->isVisibleTo(&form)); });
}

// Opens the window with a single browser profile at a time. It builds the form itself instead of
// calling load, because it has to watch a box while the loading is still going on.
TEST_F(OptionsLoadTest, BrowserBoxesAreOfferedByTheProfilesAtHomeAndArmedOnlyOnceLoaded)
{
    // Switched on to show that the load does not follow them: the Explorer box must still come out
    // unticked and hidden.
    options.IEInt = true;
    options.AdvancedIEInt = true;
    host.Store.WriteSetting(u"chromeInt"_s, u"1"_s);
    host.Store.WriteSetting(u"otherBrwInt"_s, u"1"_s);
    // The first two profiles both make the Chrome box usable. The third belongs to the other
    // browsers and must make OtherIntegrCheckBox usable instead.
    for (const QString &profile : {u".config/chromium"_s, u".config/google-chrome"_s, u".config/vivaldi"_s}) {
        SCOPED_TRACE(profile.toStdString());
        // Removes the whole folder, so that the profile of the previous pass is gone and just the
        // one created next exists.
        QDir(folders.homeDir() + u".config"_s).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folders.homeDir() + profile));
        TOptionsForm form(mainForm, host, &owner);
        QList<QVariant> tagsWhileTicked;
        auto *chrome = optionsLoadControl<QCheckBox>(form, "ChromeIntegrCheckBox");
        // Connected before Execute, so the slot runs at the moment the load ticks the Chrome box
        // and notes the Tag that the Firefox box carries at that point.
        QObject::connect(chrome, &QCheckBox::toggled, &form, [&] {
            tagsWhileTicked.append(optionsLoadControl<QCheckBox>(form, "NMIntegrCheckBox")->property("Tag"));
        });
        // Queued before Execute, which returns only once the window is closed. The timer fires
        // when the event loop runs, after the load, and the click on Cancel ends the call.
        QTimer::singleShot(0, &form, [&] { form.CancelSpeedButton->click(); });
        form.Execute(options, 1);

        const bool chromium = !profile.endsWith(u"vivaldi");
        EXPECT_EQ(chrome->isEnabled(), chromium);
        // The tick comes from the setting and the enabled state from the profile, so in the third
        // pass the box is ticked and greyed at once.
        EXPECT_TRUE(chrome->isChecked());
        EXPECT_EQ(optionsLoadControl<QCheckBox>(form, "OtherIntegrCheckBox")->isEnabled(), !chromium);
        EXPECT_FALSE(optionsLoadControl<QCheckBox>(form, "NMIntegrCheckBox")->isEnabled());
        EXPECT_FALSE(optionsLoadControl<QCheckBox>(form, "EdgeIntegrCheckBox")->isEnabled());
        // Exactly one toggle: the load ticks the box once and does not switch it back and forth.
        EXPECT_EQ(tagsWhileTicked.size(), 1);
        // The Tag must not be 999 yet while the boxes are being set, but must be 999 after the
        // load. value(0) gives an invalid QVariant for an empty list, so a missing toggle fails
        // the size check above without a crash.
        EXPECT_NE(tagsWhileTicked.value(0).toInt(), 999);
        EXPECT_EQ(optionsLoadControl<QCheckBox>(form, "NMIntegrCheckBox")->property("Tag").toInt(), 999);

        const auto *explorer = optionsLoadControl<QCheckBox>(form, "IEIntegrCheckBox");
        EXPECT_TRUE(explorer->isHidden());
        EXPECT_FALSE(explorer->isChecked());
        EXPECT_TRUE(optionsLoadControl<QCheckBox>(form, "ShowQKBarCheckBox")->isHidden());
        // Without the Internet Explorer box its options are out of reach, whatever the options said.
        EXPECT_FALSE(optionsLoadControl<QCheckBox>(form, "AdvancedIEIntCheckBox")->isEnabled());
        EXPECT_TRUE(optionsLoadControl<QCheckBox>(form, "AdvancedIEIntCheckBox")->isHidden());
    }
}

// The history is judged by the size of its file. The button is off without a file and at 200
// bytes, and on from 201 bytes.
TEST_F(OptionsLoadTest, TheHistoryCanBeClearedOnlyWithRecordsInIt)
{
    const QString history = folders.dataDir() + u"history.xml"_s;
    // A size of -1 means that no file is written; 200 and 201 lie on either side of the limit.
    const std::pair<int, bool> cases[] = {{-1, false}, {200, false}, {201, true}};
    for (const auto &[size, enabled] : cases) {
        SCOPED_TRACE(size);
        // The file of the previous pass has to go, or the case without a file would find it.
        QFile::remove(history);
        QFile file(history);
        if (size >= 0) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Filler instead of XML shows that the content plays no part in the decision.
            file.write(QByteArray(size, 'x'));
            file.close();
        }
        load([&](TOptionsForm &form) {
            EXPECT_EQ(optionsLoadControl<QPushButton>(form, "ClearHistoryButton")->isEnabled(), enabled);
        });
    }
}

TEST_F(OptionsLoadTest, TheSoundsAndTheHotKeysShowTheirSettings)
{
    // Loads the English texts from the source tree, because the names of the sounds are compared
    // word for word.
    host.Language.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    options.SndAddDownload = u"/snd/added.wav"_s;
    options.SndError = u"/snd/error.wav"_s;
    // One flag for each of the four sounds, in row order; the pattern on, off, off, on would
    // expose an inverted reading.
    options.UsePartSounds = {true, false, false, true};
    options.OpenCloseHK = u"SA 65"_s;
    options.ManSpHK = u"C 90"_s;
    load([&](TOptionsForm &form) {
        const auto *sounds = optionsLoadControl<QTreeWidget>(form, "SoundsListView");
        // Stops the callback when the count is wrong, as the lines below use the rows without a
        // check for null.
        ASSERT_EQ(sounds->topLevelItemCount(), 4);
        EXPECT_EQ(sounds->topLevelItem(0)->text(0), u"A download was added");
        EXPECT_EQ(sounds->topLevelItem(0)->text(1), u"/snd/added.wav");
        EXPECT_EQ(sounds->topLevelItem(3)->text(0), u"A download failed");
        EXPECT_EQ(sounds->topLevelItem(3)->text(1), u"/snd/error.wav");
        QList<bool> checked;
        for (int row = 0; row < 4; ++row)
            checked.append(sounds->topLevelItem(row)->checkState(0) == Qt::Checked);
        EXPECT_EQ(checked, (QList<bool>{true, false, false, true}));

        // The text for a hot key that is not set. It is first checked not to be empty, since
        // otherwise five buttons without any caption would pass the comparison at the end.
        const QString none = options.HotKeyText(QString(), true, &host.Language);
        EXPECT_FALSE(none.isEmpty());
        EXPECT_EQ(optionsLoadControl<QPushButton>(form, "OpenCloseHKBitBtn")->text(),
                  options.HotKeyText(u"SA 65"_s, false));
        EXPECT_EQ(optionsLoadControl<QPushButton>(form, "ManSpHKBitBtn")->text(),
                  options.HotKeyText(u"C 90"_s, false));
        // The five hot keys that this test leaves unset.
        for (const char *name :
             {"StartStopHKBitBtn", "MaxSpHKBitBtn", "MedSpHKBitBtn", "LowSpHKBitBtn", "AutoSpHKBitBtn"})
            EXPECT_EQ(optionsLoadControl<QPushButton>(form, name)->text(), none) << name;
    });
}

// The position in the list is not the number of the slot: slot 8 stands for two entries, and slot
// 9 for none.
TEST_F(OptionsLoadTest, TheUserAgentIsChosenByItsMeaning)
{
    options.UserAgents[9] = u"MyAgent/1.0"_s;
    struct Case
    {
        bool systemAgent;
        qint32 slot;
        int item;
        bool editable;
        QString text;
    };
    // Slot 8 shows entry 7, "No user agent", while its text is empty and entry 8 once it holds
    // one. Slot 9 is the user's own text: no entry is selected, the box becomes editable and shows
    // "MyAgent/1.0", whatever slot 8 holds. Slot 4 is entry 4 as it stands.
    const Case cases[] = {
        {false, 4, 4, false, "Firefox"},
        {false, 8, 7, false, "No user agent"},
        {true, 8, 8, false, "The system browser's user agent"},
        {false, 9, -1, true, "MyAgent/1.0"},
        {true, 9, -1, true, "MyAgent/1.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.systemAgent << " " << c.slot);
        // Written in each pass, so that the text of an earlier case does not decide what slot 8
        // means in this one.
        options.UserAgents[8] = c.systemAgent ? u"Mozilla/5.0 (X11)"_s : QString();
        options.UserAgentIndex = c.slot;
        load([&](TOptionsForm &form) {
            EXPECT_EQ(form.UserAgentComboBox->currentIndex(), c.item);
            EXPECT_EQ(form.UserAgentComboBox->isEditable(), c.editable);
            EXPECT_EQ(form.UserAgentComboBox->currentText(), c.text);
            // Making the box editable and filling in its text during the load must not count as a
            // change by the user.
            EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
        });
    }
}

// Checks both the mode on show and the values the form holds for the slow mode, which is not
// selected and so has no controls showing them.
TEST_F(OptionsLoadTest, TheSpeedModesWorkingValuesComeFromTheOptionsBeforeTheyShow)
{
    options.MaxNumberSections = 8;
    options.SpeedMode = 1;
    // The option is in bytes and the spin box in units of 1024 bytes, so 51200 shows as 50. The
    // form's own SlowSpeedLimit is not converted and keeps the 4096 set below.
    options.SpeedModePar10 = 51200;
    options.SpeedModePar11 = 3;
    options.SpeedModePar20 = 4096;
    options.SpeedModePar21 = 1;
    load([&](TOptionsForm &form) {
        EXPECT_TRUE(form.AverageRadioButton->isChecked());
        EXPECT_EQ(form.SMMaxSpeedSpinEdit->value(), 50);
        EXPECT_EQ(form.SMMaxSectionsComboBox->currentText(), u"3");
        EXPECT_EQ(form.SlowSpeedLimit, 4096);
        EXPECT_EQ(form.SlowMaxSections, 1);
        EXPECT_EQ(form.ShownSpeedMode, 1);
    });
}

// Three loads differ in the record of deleted categories that lies beside the category file; the
// ignore lists and the basket stay the same throughout.
TEST_F(OptionsLoadTest, TheCloudCategoriesAndTheIgnoreListsShowWhatTheMainWindowHolds)
{
    host.FixedIgnored = {u"a.test"_s, u"b.test"_s};
    // The blank in front is deliberate: the memo must show "c.test" without it.
    host.Ignored = {u" c.test"_s};
    host.DropBasket = true;
    const QString file = folders.root() + u"nodelist.xml"_s;
    TMyNodeList categories(file, AppContext().ProgramDir, u"/dl/"_s);
    // The main window gets a plain pointer to a local object, which outlives each window opened
    // below.
    services.MainWindow.CategoryTree = &categories;
    struct Case
    {
        const char *deletedNodes; // none: no such file
        bool clouds;
        bool resettable;
    };
    // With no record the box is ticked and there is nothing to reset. A deleted category 3 leaves
    // the box ticked but offers the reset button. A deleted category 6 unticks the box and hides
    // the button.
    const Case cases[] = {{nullptr, true, false}, {"<ID>3</ID>", true, true}, {"<ID>6</ID>", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deletedNodes ? c.deletedNodes : "none");
        // Clears the record of the previous case, so that a null entry really means that there is
        // no file.
        QFile::remove(file + u".delnodes"_s);
        if (c.deletedNodes)
            folders.writeFile(u"nodelist.xml.delnodes"_s, c.deletedNodes);
        load([&](TOptionsForm &form) {
            EXPECT_EQ(ticked(form, "UseCloudsCheckBox"), c.clouds);
            // The Tag holds the state the box was loaded with, 1 for ticked and 0 for not.
            EXPECT_EQ(optionsLoadControl<QCheckBox>(form, "UseCloudsCheckBox")->property("Tag").toInt(),
                      c.clouds ? 1 : 0);
            const auto *reset = optionsLoadControl<QPushButton>(form, "ResetCloudsBitBtn");
            EXPECT_EQ(reset->isHidden(), !c.resettable);
            EXPECT_EQ(reset->isEnabled(), c.resettable);
            EXPECT_EQ(shown(form, u"IgnoreListQKTopFixedMemo"_s), u"a.test b.test");
            EXPECT_EQ(shown(form, u"IgnoreListQKTopMemo"_s), u"c.test");
            // This box follows the host's DropBasket, which was set to true above, and not an
            // option.
            EXPECT_TRUE(ticked(form, "ShowAVCCheckBox"));
        });
    }
}
