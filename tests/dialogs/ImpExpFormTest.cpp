// The settings backup window: which items it offers for an export and for the folder of an import, the
// flags it hands to the main window, the folder it makes and remembers, and what success and failure show.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/ImpExpF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"

using namespace Qt::StringLiterals;

namespace {

// Each test runs the real window modally and steers it from inside its own event loop. execute
// builds the window and queues a callback that ticks boxes, edits the folder and clicks buttons.
// The outcome is read from three records: message boxes in services.MainWindow.Calls, folder
// choosers in services.Dialogs.Calls, and export, import, help and exit requests in
// mainForm.Calls. These records grow during a test, so they are cleared before a later opening is
// compared with a whole list. The backup folders are real directories below the root of
// TestFolders.
constexpr bool Export = true;
constexpr bool Import = false;
constexpr bool FromSettings = true;
constexpr bool FromMainWindow = false;

// The items in window order: options, all options, not all options, site rules, proxies, categories,
// history, download list.
QList<QAbstractButton *> items(const TImpExpForm &form)
{
    // This order fixes what each position means in the strings of ticked and enabled, so a change
    // here shifts the expected strings of the tests. "10100010" reads as options, not all options,
    // history.
    return {form.OptionsCheckBox,     form.AllOptionsRadioButton, form.NotAllOptionsRadioButton,
            form.SiteManagerCheckBox, form.ProxyManagerCheckBox,  form.CategoriesCheckBox,
            form.HistoryCheckBox,     form.DownloadsListCheckBox};
}

// One digit per entry of items. The radio buttons keep their state while the options box is off,
// so the 1 in "01000000" does not mean that any options are chosen.
QString ticked(const TImpExpForm &form)
{
    QString states;
    for (const QAbstractButton *item : items(form))
        states += item->isChecked() ? u'1' : u'0';
    return states;
}

QString enabled(const TImpExpForm &form)
{
    QString states;
    for (const QAbstractButton *item : items(form))
        states += item->isEnabled() ? u'1' : u'0';
    return states;
}

QStringList listed(const QComboBox *box)
{
    QStringList entries;
    for (int index = 0; index < box->count(); ++index)
        entries.append(box->itemText(index));
    return entries;
}

// Reads the used folders back from the history file under TempDir, so the tests see what was
// stored and not what a window holds in memory.
QStringList folderHistory()
{
    QStringList folders;
    LoadHistoryFile(AppContext().TempDir, u"SaveToImpExtComboBox"_s, folders, false);
    return folders;
}

// Sends the key straight to the window, so it needs no focus. sendEvent returns after the handlers
// have run and takes no ownership, which lets the event live on the stack.
void pressKey(QWidget &form, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&form, &press);
}

class ImpExpFormTest : public ::testing::Test
{
protected:
    ImpExpFormTest()
    {
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        const std::tuple<TLanguageSection, int, int> ranges[] = {
            {TLanguageSection::GeneralMessages, 13011, 13081}, {TLanguageSection::UserMessages, 14290, 14293},
            {TLanguageSection::OptionsForm, 15000, 15250},     {TLanguageSection::OtherForms, 32200, 32215},
            {TLanguageSection::MainMenu, 11012, 11055},        {TLanguageSection::MainForm, 12064, 12110},
        };
        // Both ends of a range are copied. A box expected through boxShown needs its caption and
        // text numbers inside these ranges, as 13051 and 14292 are.
        for (const auto &[section, first, last] : ranges) {
            for (int id = first; id <= last; ++id)
                mainForm.LanguageTexts[{section, id}] = english.GetText(section, id);
        }
    }

    // Opens the window; user acts once it runs modally, then it is cancelled unless user closed it.
    int execute(bool exportMode, bool fromOptions, const std::function<void(TImpExpForm &)> &user)
    {
        // The form has a parent but lives in this stack frame: it is destroyed on return, before
        // owner, and Qt then removes it from the owner's children, so it is not deleted twice.
        TImpExpForm form(mainForm, &owner);
        // Queued before Execute, which blocks until the window closes; the zero timer fires once
        // an event loop runs. The references it captures stay valid because this frame is waiting
        // in Execute. Without the click on Cancel, a callback that leaves the window open would
        // hang the test.
        QTimer::singleShot(0, &form, [&] {
            user(form);
            if (form.isVisible())
                form.CancelSpeedButton->click();
        });
        return form.Execute(exportMode, fromOptions);
    }

    // A backup folder under the test's root holding files, with its trailing "/".
    QString backupFolder(const QString &name, const QList<std::pair<QString, QByteArray>> &files)
    {
        // Made even when files is empty, so that an import can also be tried on an existing folder
        // that holds nothing.
        QDir().mkpath(folders.root() + name);
        for (const auto &[file, content] : files)
            folders.writeFile(name + u'/' + file, content);
        return folders.root() + name + u'/';
    }

    QString defaultFolder() const { return AppContext().DataDir + u"QKBackUp/"_s; }

    // Builds the line that the fake records for a message box, so a whole call compares as one
    // string. Here icon 1 goes with a warning or failure and 2 with success. A given argument,
    // such as the export folder, is filled into the text before the line is put together.
    QString boxShown(int icon, int caption, TLanguageSection section, int text, int seconds,
                     const QString &argument = {}) const
    {
        QString message = mainForm.LanguageText(TLanguageSection::UserMessages, text);
        if (!argument.isEmpty())
            message = FormatTemplate(message, argument);
        // Caption and text share one arg call, which fills %2 and %3 in a single pass. With
        // separate calls, a place marker inside the caption would be filled with the text.
        return u"ShowMessageBox(%1, %2, %3, %4, OK, OK)"_s.arg(icon)
            .arg(mainForm.LanguageText(section, caption), message)
            .arg(seconds);
    }

    TestFolders folders;
    FakeServices services;
    FakeMainForm mainForm;
    QWidget owner;
};

} // namespace

TEST_F(ImpExpFormTest, AnExportOffersTheItemsOfItsOriginAboveTheDefaultFolder)
{
    struct Case
    {
        bool fromOptions;
        const char *ticked;
    };
    // The origin decides the ticks: options with all options from the settings window, and from
    // the main window also site rules, proxies, categories and history, but not the download list.
    const Case cases[] = {
        {FromSettings, "11000000"},
        {FromMainWindow, "11011110"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.fromOptions);
        execute(Export, test.fromOptions, [&](TImpExpForm &form) {
            EXPECT_EQ(ticked(form), QLatin1String(test.ticked));
            EXPECT_EQ(enabled(form), u"11111111"_s);
            EXPECT_EQ(form.windowTitle(), u"Export settings"_s);
            EXPECT_EQ(form.ImpExpGroupBox->title(), u" What to save "_s);
            EXPECT_EQ(form.ImpExpFolderGroupBox->title(), u" Save to the folder "_s);
            EXPECT_LT(form.ImpExpGroupBox->y(), form.ImpExpFolderGroupBox->y());
            EXPECT_EQ(form.SaveToComboBox->currentText(), defaultFolder());
            // The preset folder lies in DataDir while the one entry of the list lies in
            // ProgramDir, so the text shown is not an entry of the list.
            EXPECT_EQ(listed(form.SaveToComboBox), QStringList{AppContext().ProgramDir + u"QKBackUp/"_s});
        });
    }
    EXPECT_TRUE(services.Dialogs.Calls.isEmpty());
}

TEST_F(ImpExpFormTest, AnImportOffersWhatTheChosenFolderHolds)
{
    const QByteArray settings = "[Tarvelo]\nMaxNumberSections=4\n";
    const QByteArray allSettings =
        "[Tarvelo]\nMaxNumberSections=4\nDefaultDownloadList=/home/u/default.xml\n";
    // Each character takes two bytes here, so a search for the key in the raw bytes would miss it.
    // The window has to decode the file to offer all options.
    const QByteArray utf16 = QStringEncoder(QStringEncoder::Utf16LE)(QString::fromLatin1(allSettings));
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> files;
        bool fromOptions;
        const char *ticked;
        const char *enabled;
    };
    // The files decide what is enabled, the origin what is ticked. With DefaultDownloadList in
    // options.qkr both radio buttons can be used; without that key "not all options" is checked
    // and neither can be changed. Without options.qkr "all options" stays checked but disabled.
    // The last case enables site rules and history yet ticks neither, since it comes from the
    // settings window.
    const Case cases[] = {
        {"empty", {}, FromMainWindow, "01000000", "00000000"},
        {"options of this computer left out",
         {{u"options.qkr"_s, settings}},
         FromMainWindow,
         "10100000",
         "10000000"},
        {"all options", {{u"options.qkr"_s, allSettings}}, FromMainWindow, "11000000", "11100000"},
        {"all options in UTF-16", {{u"options.qkr"_s, utf16}}, FromMainWindow, "11000000", "11100000"},
        {"lists",
         {{u"sl.dat"_s, "x"},
          {u"plsh.dat"_s, "x"},
          {u"nodelist.xml"_s, "x"},
          {u"history.xml"_s, "x"},
          {u"default.xml"_s, "x"}},
         FromMainWindow,
         "01011111",
         "00011111"},
        {"lists from the settings window",
         {{u"sl.dat"_s, "x"}, {u"history.xml"_s, "x"}},
         FromSettings,
         "01000000",
         "00010010"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        services.Dialogs.ChosenFolder = backupFolder(QLatin1String(test.name), test.files).chopped(1);
        execute(Import, test.fromOptions, [&](TImpExpForm &form) {
            EXPECT_EQ(form.SaveToComboBox->currentText(), services.Dialogs.ChosenFolder);
            EXPECT_EQ(ticked(form), QLatin1String(test.ticked));
            EXPECT_EQ(enabled(form), QLatin1String(test.enabled));
        });
    }
}

TEST_F(ImpExpFormTest, AnImportAsksForTheFolderFirstAndCancellingKeepsTheDefaultFolder)
{
    // Copied in the callback, while the window is already open, so the copy proves that the
    // chooser came first.
    QStringList askedBeforeShown;
    execute(Import, FromMainWindow, [&](TImpExpForm &form) {
        askedBeforeShown = services.Dialogs.Calls;
        EXPECT_EQ(form.SaveToComboBox->currentText(), defaultFolder());
        EXPECT_EQ(enabled(form), u"00000000"_s);
    });
    // A folder that does not exist is browsed from its parent.
    EXPECT_EQ(askedBeforeShown,
              QStringList{u"ChooseFolder(Restore from the folder, %1)"_s.arg(AppContext().DataDir)});

    // backupFolder takes a name relative to the root and without the closing "/", so the root is
    // cut off in front and one character at the end. That works because DataDir lies below the
    // root.
    backupFolder(defaultFolder().mid(folders.root().size()).chopped(1),
                 {{u"options.qkr"_s, "[Tarvelo]\n"}, {u"history.xml"_s, "x"}});
    services.Dialogs.Calls.clear();
    execute(Import, FromMainWindow, [&](TImpExpForm &form) {
        EXPECT_EQ(form.windowTitle(), u"Import settings"_s);
        EXPECT_LT(form.ImpExpFolderGroupBox->y(), form.ImpExpGroupBox->y());
        EXPECT_EQ(form.SaveToComboBox->currentText(), defaultFolder());
        EXPECT_EQ(ticked(form), u"10100010"_s);
        EXPECT_EQ(enabled(form), u"10000010"_s);
    });
    EXPECT_EQ(services.Dialogs.Calls,
              QStringList{u"ChooseFolder(Restore from the folder, %1)"_s.arg(defaultFolder())});
}

TEST_F(ImpExpFormTest, OKWithNothingChosenWarnsAndKeepsTheWindow)
{
    execute(Export, FromSettings, [&](TImpExpForm &form) {
        // Options is the one ticked item when the window comes from the settings, so this click
        // leaves nothing chosen. It also disables both radio buttons.
        form.OptionsCheckBox->click();
        EXPECT_EQ(enabled(form), u"10011111"_s);
        form.OkSpeedButton->click();
        EXPECT_TRUE(form.isVisible());
    });
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList{boxShown(1, 13053, TLanguageSection::GeneralMessages, 14290, 60)});
    EXPECT_FALSE(mainForm.wasCalled(u"ExportSettings"_s));
}

TEST_F(ImpExpFormTest, AnExportMakesTheChosenFolderWithItsParentsAndPassesTheChosenItems)
{
    struct Case
    {
        const char *folder;
        bool fromOptions;
        std::function<void(TImpExpForm &)> choose;
        const char *flags;
    };
    const auto none = [](TImpExpForm &) {};
    // The seven flags do not follow the order of the eight items: options and all options lead,
    // and the sixth flag is the download list. An export from the main window gives 1111101
    // because that list starts unticked. Switching it on and options off gives 0011111; the second
    // flag drops to 0 although nobody touched its radio button.
    const Case cases[] = {
        {"a/deep/folder", FromSettings, none, "1100000"},
        {"b/deep/folder", FromSettings, [](TImpExpForm &form) { form.NotAllOptionsRadioButton->click(); },
         "1000000"},
        {"c/deep/folder", FromMainWindow, none, "1111101"},
        {"d/deep/folder", FromMainWindow,
         [](TImpExpForm &form) {
             form.OptionsCheckBox->click();
             form.DownloadsListCheckBox->click();
         },
         "0011111"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.folder);
        services.MainWindow.Calls.clear();
        // The chooser answers without the closing "/", but the export call, the stored history and
        // the notice are all expected to have it, so the window must add it.
        const QString folder = folders.root() + QLatin1String(test.folder) + u'/';
        services.Dialogs.ChosenFolder = folder.chopped(1);
        const int answer = execute(Export, test.fromOptions, [&](TImpExpForm &form) {
            form.ChangeDirSpeedButton->click();
            EXPECT_EQ(form.SaveToComboBox->currentIndex(), -1);
            test.choose(form);
            form.OkSpeedButton->click();
        });
        EXPECT_EQ(answer, 1);
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(mainForm.Calls.last(), u"ExportSettings(%1, %2)"_s.arg(QLatin1String(test.flags), folder));
        EXPECT_EQ(folderHistory().value(0), folder);
        EXPECT_EQ(services.MainWindow.Calls,
                  QStringList{boxShown(2, 13051, TLanguageSection::GeneralMessages, 14292, 60, folder)});
    }

    // The next window starts on the folder used last.
    execute(Export, FromSettings, [&](TImpExpForm &form) {
        EXPECT_EQ(form.SaveToComboBox->currentText(), folders.root() + u"d/deep/folder/"_s);
        // Four folders used above and the fixed one in ProgramDir, which stays last.
        EXPECT_EQ(listed(form.SaveToComboBox).size(), 5);
        EXPECT_EQ(listed(form.SaveToComboBox).last(), AppContext().ProgramDir + u"QKBackUp/"_s);
    });
}

TEST_F(ImpExpFormTest, AFailedExportKeepsTheWindowAndTheFolderList)
{
    const QString file = folders.writeFile(u"plain-file"_s, "x");
    struct Case
    {
        const char *name;
        QString folder;
        bool copied;
        bool exportCalled;
    };
    // No folder can be made below a plain file. SettingsCopied is true in that case, so the
    // failure can come from the folder alone, and the missing ExportSettings call shows that the
    // folder is made before anything is copied.
    const Case cases[] = {
        {"the copy fails", folders.root() + u"backup"_s, false, true},
        {"the folder cannot be made", file + u"/backup"_s, true, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        mainForm.Calls.clear();
        services.MainWindow.Calls.clear();
        mainForm.SettingsCopied = test.copied;
        const int answer = execute(Export, FromSettings, [&](TImpExpForm &form) {
            form.SaveToComboBox->setEditText(test.folder);
            form.OkSpeedButton->click();
            EXPECT_TRUE(form.isVisible());
        });
        // The failed OK left the window open, so this is the answer to the click on Cancel in
        // execute.
        EXPECT_EQ(answer, 2);
        EXPECT_EQ(mainForm.wasCalled(u"ExportSettings"_s), test.exportCalled);
        EXPECT_EQ(services.MainWindow.Calls,
                  QStringList{boxShown(1, 12064, TLanguageSection::MainForm, 14291, 60)});
        EXPECT_TRUE(folderHistory().isEmpty());
    }
}

TEST_F(ImpExpFormTest, ASuccessfulImportEndsTheProgramAfterItsNoticeAndAFailedOneKeepsTheWindow)
{
    // The key counts even without a section header above it: the import below is expected with the
    // flags 1100001, options and all options first, and the last one for plsh.dat.
    const QString folder =
        backupFolder(u"restore"_s, {{u"options.qkr"_s, "DefaultDownloadList=x"}, {u"plsh.dat"_s, "x"}});
    services.Dialogs.ChosenFolder = folder;

    mainForm.SettingsCopied = false;
    execute(Import, FromMainWindow, [&](TImpExpForm &form) {
        form.OkSpeedButton->click();
        EXPECT_TRUE(form.isVisible());
    });
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList{boxShown(1, 12065, TLanguageSection::MainForm, 14291, 60)});
    EXPECT_FALSE(mainForm.wasCalled(u"ExitActionExecute"_s));
    EXPECT_TRUE(folderHistory().isEmpty());

    mainForm.SettingsCopied = true;
    mainForm.Calls.clear();
    services.MainWindow.Calls.clear();
    // Starts as true so that the test also fails if no message box opens and the hook does not
    // run.
    bool endedBeforeNotice = true;
    services.MainWindow.WhileMessageBoxOpen = [&](const TMessageBox &) {
        endedBeforeNotice = mainForm.wasCalled(u"ExitActionExecute"_s);
    };
    const int answer =
        execute(Import, FromMainWindow, [&](TImpExpForm &form) { form.OkSpeedButton->click(); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(mainForm.Calls,
              QStringList({u"ImportSettings(1100001, %1)"_s.arg(folder), u"ExitActionExecute()"_s}));
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList{boxShown(2, 13051, TLanguageSection::GeneralMessages, 14293, 20)});
    EXPECT_FALSE(endedBeforeNotice);
    EXPECT_EQ(folderHistory(), QStringList{folder});
}

TEST_F(ImpExpFormTest, EscapeCancelsAndF1AndHelpOpenTheBackupPage)
{
    const int answer = execute(Export, FromSettings, [&](TImpExpForm &form) {
        pressKey(form, Qt::Key_F1);
        form.HelpSpeedButton->click();
        EXPECT_TRUE(form.isVisible());
        pressKey(form, Qt::Key_Escape);
        // Escape has closed the window itself, so execute finds nothing left to cancel and the 2
        // below answers the key.
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(mainForm.Calls, QStringList({u"ShowHelpTopic(tutorial_setexp.htm)"_s,
                                           u"ShowHelpTopic(tutorial_setexp.htm)"_s}));
}
