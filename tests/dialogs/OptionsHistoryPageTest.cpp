// The settings window's history page: the input-history buttons and the clearing window, the factory
// reset, and the backup window opened from the settings.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMap>
#include <QPushButton>
#include <gtest/gtest.h>

#include "OptionsFormFixture.h"
#include "WindowScript.h"
#include "dialogs/ClearSelectHistoryHintF.h"
#include "dialogs/ImpExpF.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"

using namespace Qt::StringLiterals;

namespace {

// Each test hands this index to execute(), so the page they all run on is chosen in one place.
constexpr int HistoryPage = 18;

// Searches all descendants by object name and type. Callers dereference the result at once, so the
// name must belong to a QPushButton of the form.
QPushButton *button(const TOptionsForm &form, const char *name)
{
    return form.findChild<QPushButton *>(QLatin1String(name));
}

// Both buttons must share one state. The check inside is non-fatal, so the caller still gets the
// state of the clear-all button and can test it against its own expectation.
bool inputHistoryButtonsEnabled(const TOptionsForm &form)
{
    const bool all = button(form, "ClearAllSearchHBitBtn")->isEnabled();
    EXPECT_EQ(button(form, "ClearSelHBitBtn")->isEnabled(), all);
    return all;
}

// Creates or overwrites the file; empty content leaves a zero-length one, which the tests use as a
// history without entries. The file is closed on return, so its bytes are written out before a
// form opens. ASSERT_TRUE needs a void function and leaves only this one, not the calling test.
void writeHistory(const QString &name, const QByteArray &content)
{
    QFile file(AppContext().TempDir + name + u".hnt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Names come in the order of CheckBoxes. They count from 1 while the list counts from 0, so
// CheckBoxes[3] appears as CheckBox4.
QStringList enabledBoxes(const TClearSelectHistoryHintForm &window)
{
    QStringList names;
    for (const QCheckBox *box : window.CheckBoxes) {
        if (box->isEnabled())
            names.append(box->objectName());
    }
    return names;
}

class OptionsHistoryPageTest : public OptionsFormFixture
{
protected:
    OptionsHistoryPageTest()
    {
        // Real English texts are copied in, so window captions can be compared with what a user
        // reads.
        TLanguage english;
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id = 32200; id <= 32520; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] =
                english.GetText(TLanguageSection::OtherForms, id);
        // The clearing reaches the files as the main window's does.
        mainForm.WhileClearingInputHistories = [](const QString &names) {
            // The argument is either "all" or a string with a space on both sides of each name.
            // Matching with those spaces keeps URLComboBox from also hitting GroupURLComboBox or
            // FTPExpURLComboBox, which end in the same letters.
            for (const TInputHistory &history : InputHistoryNames()) {
                if (names == u"all" || names.contains(u' ' + history.Name + u' '))
                    ClearHistoryFile(AppContext().TempDir, history.Name);
            }
        };
    }

    // Builds the text a recorded message box call must equal. Each arg() step fills the lowest
    // placeholders still open: the icon takes %1, caption and text %2 and %3, the seconds %4, and
    // the buttons %5 and %6. The caption's section varies, while the text is taken from
    // OptionsForm.
    QString question(int icon, TLanguageSection captionSection, int caption, int text, const char *buttons,
                     const char *defaultButton, int seconds) const
    {
        return u"ShowMessageBox(%1, %2, %3, %4, %5, %6)"_s.arg(icon)
            .arg(mainForm.LanguageText(captionSection, caption),
                 mainForm.LanguageText(TLanguageSection::OptionsForm, text))
            .arg(seconds)
            .arg(QLatin1String(buttons), QLatin1String(defaultButton));
    }
};

} // namespace

TEST_F(OptionsHistoryPageTest, TheInputHistoryButtonsAreOfferedOnlyWhileAHistoryHasEntries)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QByteArray>> files;
        bool offered;
    };
    // A file alone is not enough: it needs content and must belong to an input box. One filled
    // history among empty ones is sufficient.
    const Case cases[] = {
        {"no history", {}, false},
        {"only empty ones", {{u"search"_s, ""}, {u"URLComboBox"_s, ""}}, false},
        {"the site explorer's", {{u"search"_s, ""}, {u"FTPExpURLComboBox"_s, "ftp://example.org\n"}}, true},
        {"a file of no input box", {{u"SaveToImpExtComboBox"_s, "/backup/\n"}}, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Files of the previous row would change the result of this one. Removal takes the
        // directory itself too, and writeHistory() does not create it, so it is made again.
        QDir(AppContext().TempDir).removeRecursively();
        QDir().mkpath(AppContext().TempDir);
        for (const auto &[name, content] : test.files)
            writeHistory(name, content);
        execute(HistoryPage,
                [&](TOptionsForm &form) { EXPECT_EQ(inputHistoryButtonsEnabled(form), test.offered); });
    }
}

TEST_F(OptionsHistoryPageTest, ClearingAllInputHistoriesAsksAndOnlyYesClears)
{
    struct Case
    {
        const char *name;
        QList<int> answers; // none: the countdown runs out
        bool cleared;
    };
    const Case cases[] = {
        {"yes", {MessageBoxYes}, true},
        {"no", {MessageBoxNo}, false},
        {"countdown", {}, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Written anew for each row, because the "yes" row empties it.
        writeHistory(u"URLComboBox"_s, "https://example.org/a.zip\n");
        mainForm.Calls.clear();
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = test.answers;
        execute(HistoryPage, [&](TOptionsForm &form) {
            button(form, "ClearAllSearchHBitBtn")->click();
            // Checked while the form is still open: the buttons must follow the clearing at once,
            // not on the next opening.
            EXPECT_EQ(inputHistoryButtonsEnabled(form), !test.cleared);
        });
        // The whole list is compared, so a second box would fail the test. NO is the default, and
        // the countdown row must end like a plain no.
        EXPECT_EQ(services.MainWindow.Calls, QStringList{question(3, TLanguageSection::GeneralMessages, 13054,
                                                                  15509, "YES NO", "NO", 60)});
        EXPECT_EQ(mainForm.callsStartingWith(u"ClearInputHistories"_s),
                  test.cleared ? QStringList{u"ClearInputHistories(all)"_s} : QStringList());
    }
}

TEST_F(OptionsHistoryPageTest, TheClearingWindowOffersThePresentHistoriesAndClearsTheChosenOnes)
{
    writeHistory(u"search"_s, "tarvelo\n");
    writeHistory(u"URLComboBox"_s, "https://example.org/a.zip\n");
    writeHistory(u"SaveToComboBox"_s, "/home/u/Downloads/\n");
    writeHistory(u"GroupURLComboBox"_s, "");
    QStringList offered;
    QStringList texts;
    QList<bool> clearOffered; // before any tick, then after each click
    // One function per opening, in order: the first ticks boxes and clears, the second ticks one
    // and leaves by Escape.
    WindowScript<TClearSelectHistoryHintForm> script(
        {[&](TClearSelectHistoryHintForm &window) {
             offered = enabledBoxes(window);
             texts = {window.windowTitle(), window.GroupBox1->title(), window.CheckBoxes[3]->text(),
                      window.ClearBitBtn->text(), window.CancelBitBtn->text()};
             clearOffered.append(window.ClearBitBtn->isEnabled());
             // A click on disabled box 5 does nothing, so the state stays false. Box 3 goes on,
             // off and on again, giving true, false, true, and box 4 keeps it true. With the value
             // read beforehand this makes false, false, true, false, true, true.
             for (const int box : {5, 3, 3, 3, 4}) { // the group download's history is empty
                 window.CheckBoxes[box]->click();
                 clearOffered.append(window.ClearBitBtn->isEnabled());
             }
             window.ClearBitBtn->click();
         },
         [&](TClearSelectHistoryHintForm &window) {
             // Ticked but never confirmed: Escape must drop the choice, so the search history has
             // to survive.
             window.CheckBoxes[0]->click();
             QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
             QApplication::sendEvent(&window, &f1);
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&window, &escape);
         }},
        [](TClearSelectHistoryHintForm &window) { window.CancelBitBtn->click(); });
    execute(HistoryPage, [&](TOptionsForm &form) {
        button(form, "ClearSelHBitBtn")->click();
        EXPECT_TRUE(inputHistoryButtonsEnabled(form)); // the web search's history is left
        button(form, "ClearSelHBitBtn")->click();
    });
    EXPECT_EQ(script.Opened, 2);
    EXPECT_EQ(offered, QStringList({u"CheckBox1"_s, u"CheckBox4"_s, u"CheckBox5"_s}));
    EXPECT_EQ(texts, QStringList({u"Clear input histories"_s, u" Histories to clear "_s,
                                  u"Addresses of the add-download window"_s, u"Clear"_s, u"Cancel"_s}));
    EXPECT_EQ(clearOffered, QList<bool>({false, false, true, false, true, true}));
    // The double space comes from each name bringing its own pair of spaces. A single entry also
    // shows that the second opening cleared nothing.
    EXPECT_EQ(mainForm.callsStartingWith(u"ClearInputHistories"_s),
              QStringList{u"ClearInputHistories( URLComboBox  SaveToComboBox )"_s});
    EXPECT_TRUE(mainForm.wasCalled(u"ContentsActionExecute"_s));
    EXPECT_TRUE(HistoryFilePresent(AppContext().TempDir, u"search"_s));
}

TEST_F(OptionsHistoryPageTest, TheFactoryResetMarksTheSettingsAndEndsTheProgramOnlyOnYes)
{
    TK4ZRegistry &store = host.Store;
    // Two settings with different fates: the reset must empty ShowBasket and leave
    // MaxNumberSections as it is.
    store.WriteSetting(u"ShowBasket"_s, u"No"_s);
    store.WriteSetting(u"MaxNumberSections"_s, u"4"_s);
    const auto values = [&store] {
        QMap<QString, QString> all;
        for (const QString &name : store.SettingNames())
            all[name] = store.ReadSetting(name);
        return all;
    };
    for (const int answer : {int(MessageBoxYes), int(MessageBoxCancel)}) {
        SCOPED_TRACE(answer);
        mainForm.Calls.clear();
        services.MainWindow.Calls.clear();
        services.MainWindow.MessageBoxAnswers = {answer};
        // Taken anew in each round, since the cancel round starts from the store the yes round has
        // already reset, IsManualReset included.
        const QMap<QString, QString> before = values();
        QMap<QString, QString> after;
        execute(HistoryPage, [&](TOptionsForm &form) {
            button(form, "SetDefaultBitBtn")->click();
            after = values(); // before the window's own closing writes its tree
        });
        QMap<QString, QString> expected = before;
        QStringList boxes{
            question(0, TLanguageSection::OptionsForm, 15486, 15487, "YES CANCEL", "CANCEL", 60)};
        if (answer == MessageBoxYes) {
            expected[u"IsManualReset"_s] = u"Yes"_s;
            expected.remove(u"ShowBasket"_s);
            after.remove(u"ShowBasket"_s); // an empty value may stay named
            EXPECT_EQ(store.ReadSetting(u"ShowBasket"_s), QString());
            // Only yes leads to this second box, which has a single OK button and a shorter
            // countdown of 20 seconds.
            boxes.append(question(2, TLanguageSection::GeneralMessages, 13051, 15488, "OK", "OK", 20));
        }
        // Comparing whole maps also catches a change to any other setting; after cancel nothing
        // may differ.
        EXPECT_EQ(after, expected);
        EXPECT_EQ(services.MainWindow.Calls, boxes);
        EXPECT_EQ(mainForm.wasCalled(u"ExitActionExecute"_s), answer == MessageBoxYes);
    }
}

TEST_F(OptionsHistoryPageTest, TheBackupButtonsOpenTheBackupWindowAsFromTheSettings)
{
    struct Seen
    {
        bool exportMode = false;
        bool fromOptions = false;
        // One digit per check box, 1 for ticked, in the order in which look reads them.
        QString ticked;
    };
    QList<Seen> seen;
    // Serves both openings. The state is copied while the window exists, then the window is
    // cancelled.
    const auto look = [&](TImpExpForm &window) {
        QString ticks;
        for (const QCheckBox *box :
             {window.OptionsCheckBox, window.SiteManagerCheckBox, window.ProxyManagerCheckBox,
              window.CategoriesCheckBox, window.HistoryCheckBox, window.DownloadsListCheckBox})
            ticks += box->isChecked() ? u'1' : u'0';
        seen.append({window.ExportMode, window.FromOptions, ticks});
        window.CancelSpeedButton->click();
    };
    WindowScript<TImpExpForm> script({look, look},
                                     [](TImpExpForm &window) { window.CancelSpeedButton->click(); });
    QFile history(AppContext().DataDir + u"history.xml"_s);
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.write(QByteArray(300, ' '));
    // Closing writes out the buffered 300 bytes, so the file has its full size before the form
    // opens.
    history.close();
    execute(HistoryPage, [&](TOptionsForm &form) {
        button(form, "ExportBitBtn")->click();
        button(form, "ImportBitBtn")->click();
        button(form, "ClearHistoryButton")->click();
    });
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].exportMode);
    EXPECT_TRUE(seen[0].fromOptions);
    // Of the six boxes only the first, OptionsCheckBox, is ticked when exporting from the
    // settings.
    EXPECT_EQ(seen[0].ticked, u"100000"_s);
    EXPECT_FALSE(seen[1].exportMode);
    EXPECT_TRUE(seen[1].fromOptions);
    // Counted over both openings together: just one of them may ask for a folder.
    EXPECT_EQ(services.Dialogs.callsStartingWith(u"ChooseFolder"_s).size(), 1);
    EXPECT_EQ(mainForm.callsStartingWith(u"DeleteHistoryRange"_s),
              QStringList{u"DeleteHistoryRange(true)"_s});
}
