/*
 * Drives TAllFilterForm through its real modal loop and compares what it shows and what it saves
 * with the options and the settings store. The fixture's execute() queues a callback, starts the
 * window and, once the window is up, records its state in seen and lets the test act on it. A save
 * is checked in two places, in options in memory and through stored() in the registry, and a
 * cancelled run must leave both alone. Answers are told apart by number: 1 for OK, 2 for leaving
 * without saving, and 0 when the helper itself ends the window.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "dialogs/AllFilterF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/URLFilterContext.h"

class AllFilterFormTest : public ::testing::Test
{
protected:
    // The three extension lists get different texts, so the memo's content alone tells which list
    // a context has opened. Only UseFilterMode gets a mode here; tests that need another context's
    // mode set it themselves.
    AllFilterFormTest()
    {
        mainForm.ProgrammOptions = &options;
        options.UseFilterMode = FilterModeGeneral;
        options.CDownloadExtensions = QStringLiteral("ZIP");
        options.ZIPDownloadExtensions = QStringLiteral("RAR");
        options.FTPExpDownloadExtensions = QStringLiteral("ISO");
        TLanguage english;
        // The captions are compared with literal English wording, so the real language file from
        // the source tree is read, not invented texts.
        english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
        for (int id : {31100, 31101, 31110, 31111, 31112, 31113, 31114})
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = english.GetText(TLanguageSection::OtherForms, id);
        for (int id : {13014, 13015, 13087, 13088})
            mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] =
                english.GetText(TLanguageSection::GeneralMessages, id);
    }

    // Runs the window for context; user acts on it once it is shown modally.
    int execute(int context, const std::function<void(TAllFilterForm &)> &user)
    {
        // Each run builds a new window, so nothing typed or ticked in one run can reach the next
        // except through options or the store.
        TAllFilterForm form(mainForm, &owner);
        // Must be queued before Execute, which blocks until the window closes. The zero timer
        // fires from the window's own event loop, and the captured references stay valid because
        // execute() has not returned yet.
        QTimer::singleShot(0, &form, [&] {
            // The state is taken before user runs, so seen describes the window as it opened and
            // not what the test did to it.
            seen = {form.windowTitle(), form.UseFilterGeneralRadioButton->text(), form.UseFilterRadioButton->text(),
                    form.ExtentionsMemo->toPlainText(), form.ExtentionsMemo->isEnabled(),
                    form.ResetToDefaultExtSpeedButton->isEnabled()};
            // A callback that leaves the window open, such as an empty one, would block Execute
            // for good, so the window is then ended with 0, a result that neither OK nor Cancel
            // gives.
            user(form);
            if (form.isVisible())
                form.done(0);
        });
        return form.Execute(context);
    }
    // Reads what reached the settings store, which a test needs besides options because the window
    // has to update both. A name that was not written reads back empty.
    QString stored(const char *name) { return store.ReadSetting(QLatin1String(name)); }

    // Overwritten by every execute(), so a test that runs the window twice must check the first
    // result before the second run.
    struct Seen
    {
        QString title, generalButton, ownButton, memo;
        bool memoEnabled = false, defaultEnabled = false;
    } seen;
    // Members are built in this order and destroyed in reverse, so the folders and options outlive
    // the main form that points to the options.
    TestFolders folders;
    TProgrammOptions options;
    FakeMainForm mainForm;
    QWidget owner;
    TK4ZRegistry store{QStringLiteral("Tarvelo"), false, QString()};
};

TEST_F(AllFilterFormTest, OkStoresTheUpperCasedOwnListOfTheContextWhateverModeIsTicked)
{
    // Pointers to members let one row name the button to tick and the option fields to inspect, so
    // the same loop body serves every context.
    struct Case
    {
        int context;
        QRadioButton *TAllFilterForm::*tick;
        qint32 TProgrammOptions::*mode;
        QString TProgrammOptions::*list;
        const char *modeName;
        const char *listName;
        qint32 expectedMode;
    };
    // The browser, FTP folder and 4 rows expect the same CDownloadExtensions list, while ZIP and
    // FTP explorer have their own. The mode is separate: the FTP folder shares the list but keeps
    // UseFilterModeFTP. The first row ticks "not use" and still expects the list to be saved.
    const Case cases[] = {
        {FilterContextBrowser, &TAllFilterForm::NotUseRadioButton, &TProgrammOptions::UseFilterMode,
         &TProgrammOptions::CDownloadExtensions, "UseFilterMode", "CDownloadExtensions", FilterModeNone},
        {FilterContextFTPFolder, &TAllFilterForm::UseFilterRadioButton, &TProgrammOptions::UseFilterModeFTP,
         &TProgrammOptions::CDownloadExtensions, "UseFilterModeFTP", "CDownloadExtensions", FilterModeOwn},
        {4, &TAllFilterForm::UseFilterGeneralRadioButton, &TProgrammOptions::UseFilterMode,
         &TProgrammOptions::CDownloadExtensions, "UseFilterMode", "CDownloadExtensions", FilterModeGeneral},
        {FilterContextZIP, &TAllFilterForm::UseFilterRadioButton, &TProgrammOptions::UseFilterModeZIP,
         &TProgrammOptions::ZIPDownloadExtensions, "UseFilterModeZIP", "ZIPDownloadExtensions", FilterModeOwn},
        {FilterContextFTPExplorer, &TAllFilterForm::UseFilterGeneralRadioButton,
         &TProgrammOptions::UseFilterModeFTPExp, &TProgrammOptions::FTPExpDownloadExtensions,
         "UseFilterModeFTPExp", "FTPExpDownloadExtensions", FilterModeGeneral},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.context);
        // The first case leaves FilterModeNone in this field, and context 4 uses the same field,
        // so it is put back before each run.
        options.UseFilterMode = FilterModeGeneral;
        const int result = execute(c.context, [&](TAllFilterForm &form) {
            (form.*c.tick)->setChecked(true);
            form.ExtentionsMemo->setPlainText(QStringLiteral("mkv Exe flac\u00e9"));
            form.OkSpeedButton->click();
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(options.*c.list, u"MKV EXE FLAC\u00e9");
        EXPECT_EQ(options.*c.mode, c.expectedMode);
        EXPECT_EQ(stored(c.listName), u"MKV EXE FLAC\u00e9");
        EXPECT_EQ(stored(c.modeName), QString::number(c.expectedMode));
    }
    // Contexts 0 to 3 share their own list.
    EXPECT_EQ(options.CDownloadExtensions, u"MKV EXE FLAC\u00e9");
}

TEST_F(AllFilterFormTest, ShowsTheContextsModeListAndWording)
{
    // Own mode is what makes the memo and the default button usable, as the two enabled checks
    // below expect.
    options.UseFilterModeFTPExp = FilterModeOwn;
    // The empty callback is enough here, since execute() records the state and then closes the
    // window.
    execute(FilterContextFTPExplorer, [](TAllFilterForm &) {});
    EXPECT_EQ(seen.title, u"File List Filter");
    EXPECT_EQ(seen.generalButton, u"Show only files with the general download extensions");
    EXPECT_EQ(seen.ownButton, u"Show only files with these extensions: ");
    EXPECT_EQ(seen.memo, u"ISO");
    EXPECT_TRUE(seen.memoEnabled);
    EXPECT_TRUE(seen.defaultEnabled);

    // The fixture set UseFilterMode to general, yet "not use" is ticked here, so this context
    // takes its mode from another field. Ticking the buttons then has to switch the memo on and
    // off at once, without a save.
    execute(FilterContextImported, [](TAllFilterForm &form) {
        EXPECT_TRUE(form.NotUseRadioButton->isChecked());
        form.UseFilterRadioButton->setChecked(true);
        EXPECT_TRUE(form.ExtentionsMemo->isEnabled());
        form.UseFilterGeneralRadioButton->setChecked(true);
        EXPECT_FALSE(form.ExtentionsMemo->isEnabled());
        EXPECT_FALSE(form.ResetToDefaultExtSpeedButton->isEnabled());
    });
    // These are values from the second opening. The memo counts as disabled although the callback
    // enabled it for a moment, because the record was made first.
    EXPECT_EQ(seen.title, u"URLs Filter");
    EXPECT_EQ(seen.ownButton, u"Mark links with these extensions: ");
    EXPECT_EQ(seen.memo, u"ZIP");
    EXPECT_FALSE(seen.memoEnabled);
}

TEST_F(AllFilterFormTest, DefaultPutsBackTheBuiltInListOnlyWhenItDiffers)
{
    // The default button is enabled only in own mode, and click() on a disabled button does
    // nothing.
    options.UseFilterMode = FilterModeOwn;
    execute(FilterContextBrowser, [this](TAllFilterForm &form) {
        form.ResetToDefaultExtSpeedButton->click();
        EXPECT_EQ(form.ExtentionsMemo->toPlainText(), options.DefaultExtensions);
        // Replacing the text would send the cursor back to the start, so a cursor still at the end
        // after the second click proves that the text was not set again.
        form.ExtentionsMemo->moveCursor(QTextCursor::End);
        form.ResetToDefaultExtSpeedButton->click();
        // An unchanged memo keeps its cursor and undo history.
        EXPECT_EQ(form.ExtentionsMemo->textCursor().position(), options.DefaultExtensions.size());
    });
}

TEST_F(AllFilterFormTest, CancelEscapeAndClosingChangeNothing)
{
    // Each entry is a different way out of the window, and all have to end with the same answer
    // and the same untouched data.
    const std::function<void(TAllFilterForm &)> leaves[] = {
        [](TAllFilterForm &form) { form.CancelSpeedButton->click(); },
        [](TAllFilterForm &form) {
            // Sent to the memo and not to the window, because a text field sees the key first when
            // it has the focus and Escape must still close the window from there.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(form.ExtentionsMemo, &escape);
        },
        [](TAllFilterForm &form) { form.close(); },
    };
    for (const auto &leave : leaves) {
        const int result = execute(FilterContextBrowser, [&](TAllFilterForm &form) {
            // Both the mode and the list are changed first, otherwise a window that wrongly saved
            // on leaving would write back the same values and go unnoticed.
            form.NotUseRadioButton->setChecked(true);
            form.ExtentionsMemo->setPlainText(QStringLiteral("abc"));
            leave(form);
        });
        EXPECT_EQ(result, 2);
        EXPECT_EQ(options.UseFilterMode, FilterModeGeneral);
        EXPECT_EQ(options.CDownloadExtensions, u"ZIP");
        EXPECT_EQ(stored("CDownloadExtensions"), QString());
    }
}

TEST_F(AllFilterFormTest, F1OpensTheHelpContents)
{
    execute(FilterContextBrowser, [](TAllFilterForm &form) {
        // The key goes to a button, so the test also covers its way from a child control to the
        // window. Exactly one help call is expected, so the key may not be handled twice on that
        // way.
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(form.OkSpeedButton, &f1);
        form.CancelSpeedButton->click();
    });
    EXPECT_EQ(mainForm.callsStartingWith(QStringLiteral("ContentsActionExecute")).size(), 1);
}

TEST_F(AllFilterFormTest, TheButtonThatEnterPressesHasABoldCaption)
{
    struct Step
    {
        std::function<QWidget *(TAllFilterForm &)> focus;
        bool okBold, cancelBold;
    };
    // Enter presses the default OK button from a radio button and Cancel when Cancel has the
    // focus. In the memo Enter starts a new line, so there neither caption may be bold.
    const Step steps[] = {
        {[](TAllFilterForm &form) { return form.UseFilterGeneralRadioButton; }, true, false},
        {[](TAllFilterForm &form) { return form.CancelSpeedButton; }, false, true},
        {[](TAllFilterForm &form) { return form.ExtentionsMemo; }, false, false},
    };
    // Without own mode the memo is disabled and could not take the focus in the last step.
    options.UseFilterMode = FilterModeOwn;
    execute(FilterContextBrowser, [&](TAllFilterForm &form) {
        // Focus changes reach the controls only in an active window, and the events are processed
        // after each change so that the fonts are up to date when read.
        form.activateWindow();
        for (const Step &step : steps) {
            step.focus(form)->setFocus();
            QApplication::processEvents();
            EXPECT_EQ(form.OkSpeedButton->font().bold(), step.okBold);
            EXPECT_EQ(form.CancelSpeedButton->font().bold(), step.cancelBold);
        }
    });
}
