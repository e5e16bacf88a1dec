/*
 * Drives the report window against fakes and checks what comes out of it: a mailto link, a message
 * file or a message box. The fixture prepares the program folder, fixed download settings and the
 * texts of a shipped language file, and the tests then build their windows on top of that. A
 * message goes in through send, and the recording launcher and the main window fake show what the
 * window did with it. The texts have to be in the main form fake before a window is built or
 * ApplyLanguage is called, because that is when captions and problem types are taken over.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ProgramsOnPath.h"
#include "TestFolders.h"
#include "dialogs/ReportF.h"
#include "fakes/FakeMainForm.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"

using namespace Qt::StringLiterals;

namespace {

// The report window over its own program folder, with the English texts and problem types, and a mail
// program that records what it is handed.
class ReportForm : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so folders.root() names a usable folder.
    // The option values reappear word for word in settingsLines and in the Russian list of the
    // body test, so a change here has to be made there too. The main form gets a pointer to
    // options, not a copy.
    ReportForm()
    {
        useTexts(u"English"_s);
        AppContext().ProgramDir = folders.root();
        options.ConnectionType = 3;
        options.MaxNumberSections = 5;
        options.MaxNumberSimultaneouslyDownloads = 2;
        options.MinSectionSize = 200000;
        options.UseHTTPProxy = true;
        mainForm.ProgrammOptions = &options;
    }

    // The window's texts from the shipped file of language.
    void useTexts(const QString &language)
    {
        // The path is joined from adjacent string literals, so TARVELO_SOURCE_DIR has to be a
        // literal itself. A second call writes the same keys again, which is how a test switches
        // language without leaving texts of the earlier one behind. An open window changes only
        // after ApplyLanguage.
        TLanguage texts;
        texts.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/") + language + u".lng"_s);
        // Both ends of the id ranges are included. A text outside these ids is not in the fake, so
        // a test that needs another one has to add it itself, as the test of the unwritable
        // message file does.
        for (int id = 32700; id <= 32722; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = texts.GetText(TLanguageSection::OtherForms, id);
        for (int id = 34302; id <= 34314; ++id)
            mainForm.LanguageTexts[{TLanguageSection::OtherForms, id}] = texts.GetText(TLanguageSection::OtherForms, id);
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 32303}] = texts.GetText(TLanguageSection::OtherForms, 32303);
        mainForm.LanguageTexts[{TLanguageSection::GeneralMessages, 13014}] =
            texts.GetText(TLanguageSection::GeneralMessages, 13014);
    }

    // Types the message and presses Next; the window then hands it over.
    void send(TReportForm &window, const QString &message)
    {
        // A successful send closes the window, so it is shown again here. That lets one test send
        // several times through the same window, and it gives the later checks of isVisible a
        // meaning.
        window.show();
        window.MessageMemo->setPlainText(message);
        window.OkSpeedButton->click();
    }
    static QString queryValue(const QUrl &link, const QString &name)
    {
        // Decoding happens once, so text that looks encoded shows whether the window escaped it. A
        // typed "%20" has to travel as "%2520" to come back as "%20"; sent as it stands, it would
        // come back as a space.
        return QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded);
    }
    // The first problem type of the English texts.
    const QString Crash = u"The program crashes or stops responding"_s;

    static QStringList settingsLines()
    {
        // The English block for the option values of the constructor. The proxy flag is written as
        // a number, so true gives "1".
        return {u"---------Settings Tarvelo----------"_s,
                u"Connection Type: 3"_s,
                u"Number of sections: 5"_s,
                u"Number of simultaneous downloads: 2"_s,
                u"Minimal section size: 200000"_s,
                u"Use proxy: 1"_s,
                u"---------End of settings Tarvelo----------"_s};
    }

    // Members are destroyed in reverse order after the test body ends. The windows are locals of
    // the test bodies, so they are gone before the fakes and options they refer to.
    TestFolders folders;
    FakeServices services;
    FakeMainForm mainForm;
    TProgrammOptions options;
    RecordingLauncher mailProgram;
};

} // namespace

TEST_F(ReportForm, TheLinkCarriesTheMessageWithAmpersandsAsANDAndEveryOtherCharacterIntact)
{
    // Neither check box is touched, so this also fixes the defaults: a new window includes both
    // the settings and the OS version.
    TReportForm window(mainForm, true);
    EXPECT_EQ(window.ProblemComboBox->currentText(), Crash);
    // Each special character would damage a link that was not escaped: "#" would start a fragment,
    // "%20" would turn into a space, and "&" would end the body parameter. The ampersand alone is
    // replaced by a word.
    send(window, u"a & b, #1 at 50%20 off+"_s);

    ASSERT_EQ(mailProgram.Opened.size(), 1);
    const QUrl link = mailProgram.Opened.first();
    EXPECT_EQ(link.scheme(), u"mailto"_s);
    EXPECT_EQ(link.path(), u"Tarvelo developers <"_s + MakerPages.SupportMail + u'>');
    EXPECT_EQ(queryValue(link, u"subject"_s), u"Tarvelo - "_s + Crash);
    // The order is the message, an empty line, the version, the settings and the OS version,
    // joined with CR LF. The OS name is asked from the same function at run time, so the test does
    // not depend on the machine.
    const QStringList body =
        QStringList{u"a AND b, #1 at 50%20 off+"_s, QString(), u"Version Tarvelo 7.1.4.1737"_s} +
        settingsLines() + QStringList{u"OS version: "_s + GetWindowsVersionName()};
    EXPECT_EQ(queryValue(link, u"body"_s), body.join(u"\r\n"_s));
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(QFile::exists(AppContext().TempDir + u"bugreport.eml"_s));
}

TEST_F(ReportForm, AMessageWhoseLinkWouldReach4096CharactersGoesAsAMessageFile)
{
    TReportForm window(mainForm, true);
    // With both boxes off, the body is only the message, an empty line and the version line, which
    // is why the expected file below ends there.
    window.IncludePOCheckBox->setChecked(false);
    window.IncludeWICheckBox->setChecked(false);
    send(window, u"x"_s);
    ASSERT_EQ(mailProgram.Opened.size(), 1);
    // Each further "x" makes the link one character longer.
    const qsizetype base = mailProgram.Opened.first().toString(QUrl::FullyEncoded).size() - 1;
    // The one-letter message measures the link: its length less that one "x" is the length of
    // everything else. With a base of 300, for example, 3795 letters would give a link of exactly
    // 4095 characters.
    const QString eml = AppContext().TempDir + u"bugreport.eml"_s;

    mailProgram.Opened.clear();
    // This is the longest link that still goes out as a link, and no file may appear for it.
    send(window, QString(4095 - base, u'x'));
    ASSERT_EQ(mailProgram.Opened.size(), 1);
    EXPECT_EQ(mailProgram.Opened.first().toString(QUrl::FullyEncoded).size(), 4095);
    EXPECT_FALSE(QFile::exists(eml));

    mailProgram.Opened.clear();
    // The letters alone would bring the link to 4096, and the words in front push it further. They
    // also show that the file needs no link escaping: the ampersand stays an ampersand and the
    // umlauts arrive as UTF-8.
    const QString message = u"Grüße & more "_s + QString(4096 - base, u'x');
    send(window, message);
    // The launcher gets the file itself in place of a mailto link, and gets it once.
    EXPECT_EQ(mailProgram.Opened, QList<QUrl>{QUrl::fromLocalFile(eml)});
    QFile file(eml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u"\r\n"_s);
    // The first empty entry is the line that separates the headers from the body. The last one
    // comes from splitting after the final CR LF, so it proves that the file ends with a line
    // break.
    const QStringList expected{u"To: \"Tarvelo developers\" <"_s + MakerPages.SupportMail + u'>',
                               u"Subject: Tarvelo - "_s + Crash,
                               u"MIME-Version: 1.0"_s,
                               u"Content-Type: text/plain; Charset=UTF-8"_s,
                               u"Content-Transfer-Encoding: 8bit"_s,
                               u"X-Priority: 3"_s,
                               u"X-MSMail-Priority: Normal"_s,
                               u"X-Unsent: 1"_s,
                               QString(),
                               message,
                               QString(),
                               u"Version Tarvelo 7.1.4.1737"_s,
                               QString()};
    EXPECT_EQ(lines, expected);
}

TEST_F(ReportForm, AMessageFileThatCannotBeWrittenIsReportedAndTheWindowStays)
{
    // A plain file stands where the temporary folder should be, so no file can be created below
    // it. Unlike a folder without write permission, this also holds for a user with full rights.
    const QString blocker = folders.writeFile(u"blocker"_s, "x");
    AppContext().TempDir = blocker + u'/';
    // useTexts does not load the download messages, so the template is set by hand. The check
    // below relies on its wording and on %1 becoming a path that starts with the blocker.
    mainForm.LanguageTexts[{TLanguageSection::DownloadMessages, 20011}] = u"Could not create %1"_s;
    TReportForm window(mainForm, true);
    // 5000 letters are past the 4096 limit by themselves, so the window has to take the way
    // through the file.
    send(window, QString(5000, u'x'));
    EXPECT_TRUE(mailProgram.Opened.isEmpty());
    const QStringList boxes = services.MainWindow.callsStartingWith(u"ShowMessageBox("_s);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(u"Could not create "_s + blocker)) << boxes.first().toStdString();
    // The window stays open, so the typed report is not lost when it could not be passed on.
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ReportForm, TheSecondProblemTypeAsksForTheAddressOnce)
{
    TReportForm window(mainForm, true);
    const QString start = window.MessageMemo->toPlainText();
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex. The
    // signal is therefore emitted by hand after the index is set, in the order a real choice would
    // have.
    const auto choose = [&](int type) {
        window.ProblemComboBox->setCurrentIndex(type);
        emit window.ProblemComboBox->activated(type);
    };
    choose(0);
    EXPECT_EQ(window.MessageMemo->toPlainText(), start);
    // The request is appended to the text already there, after two empty lines, and ends with a
    // space so that the address can be typed right behind it.
    const QString asked =
        start + u"\n\n\nAttention! Please provide the full URL of the file you have problem(s) with: "_s;
    choose(1);
    EXPECT_EQ(window.MessageMemo->toPlainText(), asked);
    // Leaving the type and coming back must neither remove the request nor add a second one.
    choose(2);
    choose(1);
    EXPECT_EQ(window.MessageMemo->toPlainText(), asked);
}

TEST_F(ReportForm, TheBodyAddsTheSettingsTheSystemAndAnExistingLogInTheInterfacesLanguage)
{
    // The lines of the log become separate body lines, and an empty line stands between the last
    // of them and the closing line.
    const QString log = folders.writeFile(u"data/logs/filebin.log"_s, "1 12:00 connected\n2 12:01 done\n");
    const QString version = GetWindowsVersionName();
    struct Case
    {
        // In these tests foreign goes to the window as true with the English texts and as false
        // with every other language.
        const char *name;
        bool foreign;
        QString attached;
        QStringList expected;
    };
    // Both languages share this list: the lines around the log stay English even in a Russian
    // report.
    const QStringList logLines{QString(),
                               u"----------------------- Download log file --------------------------"_s,
                               QString(),
                               u"1 12:00 connected"_s,
                               u"2 12:01 done"_s,
                               QString(),
                               u"-----------------------END Download log file --------------------------"_s};
    // The Russian block begins with an empty line that the English one does not have, so the two
    // lists cannot be built from one pattern.
    const QStringList russianSettings{QString(),
                                      u"---------Настройки Tarvelo----------"_s,
                                      u"Тип соединения: 3"_s,
                                      u"К-во секций: 5"_s,
                                      u"К-во одновременных закачек: 2"_s,
                                      u"Минимальный размер секции: 200000"_s,
                                      u"Используется прокси: 1"_s,
                                      u"---------Конец настроек Tarvelo----------"_s};
    // The third case names a log that does not exist. The whole log block is then left out, with
    // its heading and closing line, and the rest of the body is unchanged.
    const Case cases[] = {
        {"English", true, log,
         QStringList{u"m"_s, QString(), u"Version Tarvelo 7.1.4.1737"_s} + settingsLines() +
             QStringList{u"OS version: "_s + version} + logLines},
        {"Russian", false, log,
         QStringList{u"m"_s, QString(), u"Версия Tarvelo 7.1.4.1737"_s} + russianSettings +
             QStringList{u"Версия ОС: "_s + version} + logLines},
        {"a path naming no file", true, folders.root() + u"gone.log"_s,
         QStringList{u"m"_s, QString(), u"Version Tarvelo 7.1.4.1737"_s} + settingsLines() +
             QStringList{u"OS version: "_s + version}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useTexts(c.foreign ? u"English"_s : u"Russian"_s);
        TReportForm window(mainForm, c.foreign);
        window.MessageMemo->setPlainText(u"m"_s);
        window.AttachFileNameEdit->setText(c.attached);
        // BodyLines is asked directly, so nothing is sent and the length limit plays no part.
        EXPECT_EQ(window.BodyLines(), c.expected);
    }
}

TEST_F(ReportForm, TheProblemTypesComeFromTheLanguagesFileAndStayWithoutOne)
{
    TReportForm window(mainForm, true);
    EXPECT_EQ(window.ProblemComboBox->count(), 5);
    // Sending first shows that the subject uses the first problem type when the user chose none.
    send(window, u"m"_s);
    ASSERT_EQ(mailProgram.Opened.size(), 1);
    EXPECT_EQ(queryValue(mailProgram.Opened.first(), u"subject"_s), u"Tarvelo - "_s + Crash);

    // Changing the language discards what was typed: the message becomes the greeting of the new
    // language, and the first problem type is selected again.
    window.MessageMemo->setPlainText(u"typed"_s);
    useTexts(u"Russian"_s);
    window.ApplyLanguage(false);
    EXPECT_EQ(window.ProblemComboBox->count(), 5);
    EXPECT_EQ(window.ProblemComboBox->currentText(), u"Программа аварийно завершается или не отвечает"_s);
    EXPECT_TRUE(window.MessageMemo->toPlainText().startsWith(u"Здравствуйте"_s))
        << "the message starts again";
    EXPECT_EQ(window.OkSpeedButton->text(), u"Далее >>"_s);

    useTexts(u"English"_s);
    window.ApplyLanguage(true);
    EXPECT_EQ(window.ProblemComboBox->currentText(), Crash);
    EXPECT_EQ(window.OkSpeedButton->text(), u"Next >>"_s);
    EXPECT_EQ(window.IncludeWICheckBox->text(), u"Include OS version in the message"_s);
}

// Each shipped language names the problem types, the second of them a failing download.
TEST_F(ReportForm, EveryLanguageListsItsProblemTypes)
{
    for (const QString &language : {u"English"_s, u"German"_s, u"Russian"_s, u"Ukrainian"_s}) {
        SCOPED_TRACE(language.toStdString());
        useTexts(language);
        TReportForm window(mainForm, language == u"English");
        // The types have to be five, none empty and none twice; the set drops duplicates, so an
        // equal size proves the last point. The position matters as well, because the request for
        // the address hangs on index 1 in every language.
        QStringList types;
        for (int row = 0; row < window.ProblemComboBox->count(); ++row)
            types.append(window.ProblemComboBox->itemText(row));
        EXPECT_EQ(types.size(), 5);
        EXPECT_FALSE(types.contains(QString()));
        EXPECT_EQ(QSet<QString>(types.begin(), types.end()).size(), types.size());
        const QString start = window.MessageMemo->toPlainText();
        window.ProblemComboBox->setCurrentIndex(1);
        emit window.ProblemComboBox->activated(1);
        EXPECT_NE(window.MessageMemo->toPlainText(), start) << "the address of the download is asked for";
    }
}

// Without a mail program on the desktop, Next keeps the window and its report, saves the message as a file
// to send by hand, and says where.
TEST_F(ReportForm, WithoutAMailProgramTheReportStaysAndIsSavedToSendByHand)
{
    const NoDesktopPrograms desktop(folders.root() + u"no programs"_s);
    // Taking the recording launcher away sends the window down the real way of opening a link,
    // which finds no program here. The launcher is put back right after sending, before an ASSERT
    // can leave the test early.
    SetDesktopLauncher(nullptr);
    TReportForm window(mainForm, true);
    send(window, u"The download stops at 50%"_s);
    SetDesktopLauncher(&mailProgram);

    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.MessageMemo->toPlainText(), u"The download stops at 50%"_s);
    const QString eml = AppContext().TempDir + u"bugreport.eml"_s;
    QFile file(eml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // This short message would fit into a link, so here the file comes from the failed opening and
    // not from the length limit.
    EXPECT_TRUE(file.readAll().contains("The download stops at 50%"));
    const QStringList boxes = services.MainWindow.callsStartingWith(u"ShowMessageBox("_s);
    ASSERT_EQ(boxes.size(), 1);
    // The box has to name both the saved file and the support address, since the user needs the
    // two to send the report by hand.
    EXPECT_TRUE(boxes.first().contains(
        FormatTemplate(mainForm.LanguageTexts[{TLanguageSection::OtherForms, 34302}], eml, MakerPages.SupportMail)))
        << boxes.first().toStdString();
}

TEST_F(ReportForm, TheAttachButtonOffersLogFilesOfTheLogsFolder)
{
    TReportForm window(mainForm, true);
    // One answer is queued for two clicks. The second click finds none left, which stands for a
    // cancelled dialog.
    mainForm.PickersFake.OpenFileAnswers = {u"/data/logs/a.log"_s};
    window.OpenLogSpeedButton->click();
    EXPECT_EQ(window.AttachFileNameEdit->text(), u"/data/logs/a.log"_s);
    // The recorded call is compared before the second click, so the list holds one entry. It shows
    // that the dialog starts in the logs folder and offers only log files.
    EXPECT_EQ(mainForm.PickersFake.Calls, QStringList{u"ChooseOpenFile(, Tarvelo log files (*.log), "_s +
                                                      AppContext().DataDir + u"logs/, true)"_s});
    window.OpenLogSpeedButton->click();
    EXPECT_EQ(window.AttachFileNameEdit->text(), u"/data/logs/a.log"_s)
        << "a cancelled choice keeps the path";
}

TEST_F(ReportForm, HelpOpensItsTopicCancelAndEscapeCloseAndTheContentsStay)
{
    TReportForm window(mainForm, true);
    window.show();
    window.HelpSpeedButton->click();
    // The keys go to the message box and not to the window, so this checks that they still reach
    // the window from the field the user types in.
    QTest::keyClick(window.MessageMemo, Qt::Key_F1);
    EXPECT_EQ(mainForm.callsStartingWith(u"ShowHelpTopic"_s),
              (QStringList{u"ShowHelpTopic(bugreport.htm)"_s, u"ShowHelpTopic(bugreport.htm)"_s}));

    // Closing only hides the window. Text and check boxes live in the same object and are there
    // again when it is shown, and neither way of closing sends anything.
    window.MessageMemo->setPlainText(u"kept"_s);
    window.IncludePOCheckBox->setChecked(false);
    window.CancelSpeedButton->click();
    EXPECT_FALSE(window.isVisible());
    window.show();
    QTest::keyClick(window.MessageMemo, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(window.MessageMemo->toPlainText(), u"kept"_s);
    EXPECT_FALSE(window.IncludePOCheckBox->isChecked());
    EXPECT_TRUE(mailProgram.Opened.isEmpty());
}
