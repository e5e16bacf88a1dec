// The client-certificate window: the two names it edits, its answers, and the transfer's question through
// the program's own dialogs.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "TestFolders.h"
#include "app/ProgramWindows.h"
#include "dialogs/CertDialogF.h"
#include "fakes/FakeMainForm.h"
#include "foundation/Language.h"
#include "transfer/ClientCertificate.h"

namespace {

// Copies only the numbers listed here into the fake, so a text the window newly needs has to be
// added or it will be missing in these tests.
void loadEnglish(FakeMainForm &mainForm)
{
    TLanguage english;
    english.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    for (int id : {31600, 31610, 31611, 31612, 31613, 31614, 31615})
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] =
            english.GetText(TLanguageSection::OtherForms, id);
    for (int id : {13011, 13014})
        mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, id}] =
            english.GetText(TLanguageSection::GeneralMessages, id);
}

// Runs act on the certificate window once it runs modally.
void whileModal(std::function<void(TCertDialogForm &)> act)
{
    // Call this before whatever opens the window: the timer fires only inside the modal loop that
    // follows. The callback is held by value because this function has returned by then. The
    // window is looked up as the active modal one, so this also works when the code under test
    // creates it.
    QTimer::singleShot(0, [act] {
        auto *form = qobject_cast<TCertDialogForm *>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
}

} // namespace

TEST(CertDialog, EveryAnswerHandsBackTheTypedNamesAndOnlyOKAnswersOne)
{
    struct Case
    {
        const char *name;
        // Finishes the window in one particular way. It runs after the names have been typed, so
        // each way out meets the same changed edits.
        std::function<void(TCertDialogForm &)> finish;
        int answer;
    };
    // Escape and closing the window count as Cancel and give 2.
    const Case cases[] = {
        {"OK", [](TCertDialogForm &form) { form.OkSpeedButton->click(); }, 1},
        {"Cancel", [](TCertDialogForm &form) { form.CancelSpeedButton->click(); }, 2},
        {"Escape",
         [](TCertDialogForm &form) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&form, &escape);
         },
         2},
        {"closed", [](TCertDialogForm &form) { form.close(); }, 2},
    };
    FakeMainForm mainForm;
    loadEnglish(mainForm);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCertDialogForm form(mainForm);
        // The certificate starts with a name and the key without one. The old name must appear in
        // its edit, and both must be replaced by what is typed.
        QString certificate = QStringLiteral("/keys/old.pem");
        QString key;
        QString shownCertificate;
        whileModal([&](TCertDialogForm &shown) {
            EXPECT_EQ(shown.windowTitle(), QStringLiteral("Client certificate"));
            EXPECT_EQ(shown.InfoLabel->text(),
                      QStringLiteral("The server secure.example asks for a client certificate."));
            EXPECT_EQ(shown.OkSpeedButton->text(), QStringLiteral("OK"));
            EXPECT_EQ(shown.CancelSpeedButton->text(), QStringLiteral("Cancel"));
            EXPECT_TRUE(shown.OkSpeedButton->isDefault());
            // Read before the edit is overwritten, and checked after the window has closed.
            shownCertificate = shown.CertificatFileNameEdit->text();
            shown.CertificatFileNameEdit->setText(QStringLiteral("/keys/client.pem"));
            shown.PKFileNameEdit->setText(QStringLiteral("/keys/client.key"));
            c.finish(shown);
        });
        // Blocks until finish has closed the window. Both names are passed in to fill the edits
        // and changed on return.
        EXPECT_EQ(form.Execute(QStringLiteral("secure.example"), certificate, key), c.answer);
        EXPECT_EQ(shownCertificate, QStringLiteral("/keys/old.pem"));
        EXPECT_EQ(form.Host, QStringLiteral("secure.example"));
        // Holds after Cancel as well, so a caller must look at the answer before using the names
        // and cannot rely on the old ones being kept.
        EXPECT_EQ(certificate, QStringLiteral("/keys/client.pem"));
        EXPECT_EQ(key, QStringLiteral("/keys/client.key"));
    }
}

TEST(CertDialog, TheBrowseButtonsPutAChosenExistingFileIntoTheirEdit)
{
    FakeMainForm mainForm;
    loadEnglish(mainForm);
    TCertDialogForm form(mainForm);
    QString certificate = QStringLiteral("/keys/old.pem");
    QString key = QStringLiteral("/keys/old.key");
    // Holds a single answer for two questions, so the second picker returns nothing.
    mainForm.PickersFake.OpenFileAnswers = {QStringLiteral("/keys/new.pem")}; // the key's picker is cancelled
    // All three clicks happen in one run of the window, so the second picker is asked while the
    // first choice is already in its edit.
    whileModal([](TCertDialogForm &form) {
        EXPECT_EQ(form.ChangeCertFileNameButton->text(), QStringLiteral("Browse..."));
        form.ChangeCertFileNameButton->click();
        form.ChangePKFileNameButton->click();
        form.OkSpeedButton->click();
    });
    ASSERT_EQ(form.Execute(QStringLiteral("secure.example"), certificate, key), 1);
    EXPECT_EQ(certificate, QStringLiteral("/keys/new.pem"));
    // A cancelled picker must leave the edit as it was and not empty it.
    EXPECT_EQ(key, QStringLiteral("/keys/old.key"));
    const auto asked = mainForm.PickersFake.callsStartingWith(QStringLiteral("ChooseOpenFile"));
    ASSERT_EQ(asked.size(), 2);
    // Each picker is given the name now in its own edit, so mixed-up buttons would show here as
    // the wrong title or the wrong start path.
    EXPECT_EQ(asked[0], QStringLiteral("ChooseOpenFile(Choose the certificate file, , /keys/old.pem, true)"));
    EXPECT_EQ(asked[1], QStringLiteral("ChooseOpenFile(Choose the private key file, , /keys/old.key, true)"));
}

// The transfer's question goes through the program's dialogs; only a chosen file that exists counts.
TEST(CertDialogProgram, TheTransfersQuestionOpensTheWindowAndTakesTheChosenFiles)
{
    TestFolders folders;
    // Not used by name below, but it must exist during the questions, since the program's dialogs
    // answer them.
    TProgramWindows windows;
    // The file must really be on disk, because the answer depends on whether it exists. Its
    // content is not a valid certificate, and that does not matter here.
    const QString certificateFile = folders.writeFile(QStringLiteral("keys/client.pem"), "PEM");
    struct Case
    {
        const char *name;
        QString typed;
        bool ok;
        bool taken;
    };
    // In the second row OK is pressed but the file is missing, which counts as a refusal. In the
    // third the file exists and Cancel alone decides.
    const Case cases[] = {
        {"an existing file", certificateFile, true, true},
        {"a missing file", certificateFile + QStringLiteral(".gone"), true, false},
        {"cancelled", certificateFile, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString certificate;
        QString key = QStringLiteral("/keys/client.key");
        // Refers to the loop's case without copying it. That is valid because the question below
        // does not return until the window has closed, within the same round.
        whileModal([&c](TCertDialogForm &form) {
            form.CertificatFileNameEdit->setText(c.typed);
            (c.ok ? form.OkSpeedButton : form.CancelSpeedButton)->click();
        });
        EXPECT_EQ(AskClientCertificate(QStringLiteral("secure.example"), certificate, key), c.taken);
        // A refusal is written into the certificate name as a fixed marker, and the typed path is
        // dropped, so a later reader can tell a declined question from one not yet asked.
        EXPECT_EQ(certificate, c.taken ? certificateFile : QString(DeclinedClientCertificate));
    }
}
