// The antivirus page of the settings window: the scanner's controls follow the scan's box, and a scanner
// the program knows brings its parameters.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "OptionsFormFixture.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int AntivirusPage = 11;

// Every test starts with scanning on, a scanner and the user's own parameters. The options are set
// in the constructor, before a test opens the form, so a test can still change them first.
class OptionsAntivirusPageTest : public OptionsFormFixture
{
protected:
    OptionsAntivirusPageTest()
    {
        options.UseAntivirusCheckingWhenDownload = true;
        options.AntivirusFileName = u"/opt/scanners/old"_s;
        options.AntivirusFileNameParameters = u"--own [FileName]"_s;
    }

    // Finds a control by its object name and type. The result is null if either does not match, so
    // the names here must follow those in the form.
    template <typename Control> static Control *control(TOptionsForm &form, const char *name)
    {
        return form.findChild<Control *>(QLatin1String(name));
    }
    static QComboBox *program(TOptionsForm &form)
    {
        return control<QComboBox>(form, "AntivirusFileNameComboBox");
    }
    static QString parameters(TOptionsForm &form)
    {
        return control<QLineEdit>(form, "AntiVirusParametersEdit")->text();
    }
    // The user finishes typing text into the program's box, or empties it.
    static void type(TOptionsForm &form, const QString &text)
    {
        // Only the last character is a real key press: setText alone does not emit textEdited,
        // which tells a user's typing from a change by the program. For /usr/bin/clamscan the text
        // is set up to clamsca and the n is typed. An empty text has no last character, so
        // Backspace on the selection takes its place.
        QLineEdit *edit = program(form)->lineEdit();
        if (text.isEmpty()) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            return;
        }
        edit->setText(text.chopped(1));
        QTest::keyClicks(edit, text.right(1));
    }
};

// These follow the scan box alone. The extensions edit is left out because it also depends on the
// extension box.
const char *const scanControls[] = {
    "AntivirusFileNameLabel", "AntivirusFileNameComboBox", "FindAVPathSpeedButton",
    "AntivirusParamsLabel",   "AntiVirusParametersEdit",   "AntivirusCheckWithFollowingExtensionCheckBox"};

} // namespace

TEST_F(OptionsAntivirusPageTest, AKnownScannerProposesItsParametersInTableOrder)
{
    struct Case
    {
        const char *what;
        QString typed;
        QString proposed;
    };
    // Names match in any case, and where two table entries fit, the earlier one wins. An emptied
    // box proposes the file alone, while an unknown program leaves the parameters as they are.
    const Case cases[] = {
        {"any case", u"/opt/drweb/DRWEB32W.EXE"_s, u"[FileName] /SHELL /NI /AR /UP /QU /SS-"_s},
        {"entry 8 before 13", u"/opt/nav/n32scan.exe"_s, u"[FileName] /s"_s},
        {"cleared", QString(), u"[FileName]"_s},
        {"unknown keeps the user's", u"/usr/bin/clamscan"_s, u"--own [FileName]"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row opens the form again without pressing OK. The last row still finds the
        // fixture's parameters, so proposals from earlier rows must not have reached the options.
        execute(AntivirusPage, [&](TOptionsForm &form) {
            type(form, c.typed);
            EXPECT_EQ(parameters(form), c.proposed);
            EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        });
    }
    // Without parameters an unknown scanner is given the file alone.
    options.AntivirusFileNameParameters.clear();
    execute(AntivirusPage, [&](TOptionsForm &form) {
        type(form, u"/usr/bin/clamscan"_s);
        EXPECT_EQ(parameters(form), u"[FileName]");
    });
}

// Filling the box from the options must not count as typing, or a known scanner would replace the
// user's parameters each time the window opens. Apply stays disabled for the same reason.
TEST_F(OptionsAntivirusPageTest, TheLoadedScannerKeepsTheParametersTheUserGaveIt)
{
    options.AntivirusFileName = u"/opt/kav/avp.exe"_s;
    execute(AntivirusPage, [&](TOptionsForm &form) {
        EXPECT_EQ(program(form)->currentText(), u"/opt/kav/avp.exe");
        EXPECT_EQ(parameters(form), u"--own [FileName]");
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsAntivirusPageTest, TheFindButtonStartsBesideTheProgramAndTakesTheChosenScanner)
{
    // The fake hands these out in order, and the empty second answer stands for a cancelled
    // dialog.
    mainForm.PickersFake.OpenFileAnswers = {u"/opt/drweb/drwebwcl.exe"_s, QString()};
    execute(AntivirusPage, [&](TOptionsForm &form) {
        auto *find = control<QPushButton>(form, "FindAVPathSpeedButton");
        find->click();
        EXPECT_EQ(program(form)->currentText(), u"/opt/drweb/drwebwcl.exe");
        EXPECT_EQ(parameters(form), u"[FileName] /NI /AR /OK /UP");
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // Cancelled, with no program: it started in the programs' folder and changes nothing.
        program(form)->setEditText(QString());
        // Emptying the program may itself have enabled Apply, so it is reset to show what the
        // cancelled dialog does.
        form.ApplySpeedButton->setEnabled(false);
        find->click();
        // The third argument is the start folder: that of the current program at first, then
        // /usr/bin once the box is empty.
        EXPECT_EQ(
            mainForm.PickersFake.Calls,
            QStringList(
                {u"ChooseOpenFile(, Antivirus executable files (*);;All files (*), /opt/scanners, true)"_s,
                 u"ChooseOpenFile(, Antivirus executable files (*);;All files (*), /usr/bin, true)"_s}));
        EXPECT_EQ(program(form)->currentText(), QString());
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
}

TEST_F(OptionsAntivirusPageTest, TheScanBoxSwitchesThePageAndTheExtensionBoxItsEditOnlyWhileScanning)
{
    options.UseAntivirusCheckingWhenDownload = false;
    options.UseAntiVirusForFollowingExtentions = false;
    execute(AntivirusPage, [&](TOptionsForm &form) {
        auto *scan = control<QCheckBox>(form, "AntiVirusCheckBox");
        auto *byExtension = control<QCheckBox>(form, "AntivirusCheckWithFollowingExtensionCheckBox");
        auto *extensions = control<QLineEdit>(form, "AntiVirusExtensionsEdit");
        for (const char *name : scanControls)
            EXPECT_FALSE(form.findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());

        // setChecked works although the box is disabled, where click would do nothing. The edit
        // needs both boxes ticked, so it stays disabled until scanning is on.
        byExtension->setChecked(true);
        EXPECT_FALSE(extensions->isEnabled());

        scan->click();
        for (const char *name : scanControls)
            EXPECT_TRUE(form.findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
        EXPECT_TRUE(extensions->isEnabled());
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        // Reset so that the next check shows that the extension box enables Apply by itself.
        form.ApplySpeedButton->setEnabled(false);
        byExtension->click();
        EXPECT_FALSE(extensions->isEnabled());
        // The disabled edit takes the button colour as its background, so it looks switched off as
        // well.
        EXPECT_EQ(extensions->palette().color(QPalette::Base),
                  QApplication::palette().color(QPalette::Button));
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());

        scan->click();
        for (const char *name : scanControls)
            EXPECT_FALSE(form.findChild<QWidget *>(QLatin1String(name))->isEnabled()) << name;
    });
}

TEST_F(OptionsAntivirusPageTest, TheScanServiceKeyIsTypedHiddenAndStoredTrimmedWithoutALogLine)
{
    options.VirusTotalAPIKey = u"old-key"_s;
    // Created before the form opens, so that it also catches what is logged while the key is
    // loaded, edited and stored.
    LogCapture log;
    execute(AntivirusPage, [&](TOptionsForm &form) {
        auto *edit = control<QLineEdit>(form, "VirusTotalAPIKeyEdit");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->text(), u"old-key"_s);
        edit->clear();
        // The blanks on both sides are typed on purpose: the key is stored without them.
        QTest::keyClicks(edit, u" secret-key "_s);
        EXPECT_TRUE(form.ApplySpeedButton->isEnabled());
        // OK is what writes the edit back to the options, which are therefore read after execute
        // has returned.
        form.OkSpeedButton->click();
    });
    EXPECT_EQ(options.VirusTotalAPIKey, u"secret-key"_s);
    for (const QString &line : log.Messages)
        EXPECT_FALSE(line.contains(u"secret-key"_s)) << line.toStdString();
}
