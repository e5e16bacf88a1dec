/*
 * Composes a problem report and passes it to the user's mail program. BodyLines joins the typed
 * message with the version, the optional settings and system lines and an attached log. Next then
 * tries one of two routes, a mail link for a short report or a message file opened on the desktop
 * for a long one. When neither is accepted, the report is left in a file and the window stays
 * open, so the text is not lost. The window closes by itself only after a successful handover.
 */
#include "dialogs/ReportF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/DialogPickers.h"
#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "foundation/NumberTexts.h"
#include "widgets/IMainForm.h"
#include "platform/gui/DesktopLauncher.h"
#include "services/MainWindowServices.h"

namespace {

// Mail programs cut longer links short; a longer message goes as a file.
constexpr int MailLinkLimit = 4096;
// Serves both the dialog rules' help and the Help button, so both open the same topic.
const QString HelpPage = QStringLiteral("bugreport");

// The window's texts in the language files.
enum TReportText : int
{
    // The names after the first count up by one, so their order is the order of the texts in the
    // language files. A name put in the middle shifts all that follow.
    TitleText = 32700,
    ExplanationText,
    ProblemTypeText,
    MessageText,
    AttachText,
    AttachButtonText,
    ConfigurationText,
    SystemText,
    NextText,
    GreetingText,
    ProblemsText,
    AttentionText,
    UrlRequestText,
    VersionText,
    SettingsStartText,
    ConnectionTypeText,
    SectionsText,
    DownloadsText,
    MinSectionSizeText,
    UseProxyText,
    SettingsEndText,
    SystemVersionText,
    LogFilesText,
};
constexpr TTextIdRange ReportTexts{32700, 32722};
// Stops the build when a name is added or removed without the range being changed: 23 names from
// 32700 end at 32722. Two names swapped in the middle would still pass.
static_assert(TitleText == ReportTexts.First && LogFilesText == ReportTexts.Last);
// These ids lie outside the range above. The help and no-mail-program texts are read from the
// OtherForms section, the cancel text from GeneralMessages.
constexpr int HelpText = 32303;
constexpr int CancelText = 13014;
constexpr int NoMailProgramText = 34302;
// The problem types, in their order: the second is a failing download, whose address the message asks for.
constexpr int FirstProblemTypeText = 34310;
// With the first text at 34310, the five types use the ids up to 34314.
constexpr int ProblemTypeCount = 5;

// The file's lines; none when it cannot be read.
QStringList reportFFileLines(const QString &path)
{
    // Text mode and readLine together drop the line ends, so the caller can join the lines with
    // its own. The whole file is held in memory.
    QFile file(path);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream stream(&file);
    while (!stream.atEnd())
        lines.append(stream.readLine());
    return lines;
}

} // namespace

TReportForm::TReportForm(IMainForm &mainForm, bool foreignUI, QWidget *parent)
    : QWidget(parent, Qt::Window), mainForm(mainForm)
{
    setObjectName(QStringLiteral("ReportForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Topic(HelpPage));
    // Comes after buildForm, because it writes into the controls made there.
    ApplyLanguage(foreignUI);
}

void TReportForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    ExplanationLabel = NewNamed<QLabel>(this, "ExplanationLabel");
    ExplanationLabel->setWordWrap(true);
    ProblemLabel = NewNamed<QLabel>(this, "ProblemLabel");
    ProblemComboBox = NewNamed<QComboBox>(this, "ProblemComboBox");
    ProblemLabel->setBuddy(ProblemComboBox);
    // Reacts to the user's choice only; the setCurrentIndex in ApplyLanguage does not run the
    // handler.
    connect(ProblemComboBox, &QComboBox::activated, this, &TReportForm::ProblemComboBoxChange);
    MessageLabel = NewNamed<QLabel>(this, "MessageLabel");
    MessageMemo = NewNamed<QPlainTextEdit>(this, "MessageMemo");
    MessageLabel->setBuddy(MessageMemo);
    layout->addWidget(ExplanationLabel);
    layout->addWidget(ProblemLabel);
    layout->addWidget(ProblemComboBox);
    layout->addWidget(MessageLabel);
    layout->addWidget(MessageMemo, 1);

    AttachLabel = NewNamed<QLabel>(this, "AttachLabel");
    layout->addWidget(AttachLabel);
    auto *attach = new QHBoxLayout;
    AttachFileNameEdit = NewNamed<QLineEdit>(this, "AttachFileNameEdit");
    OpenLogSpeedButton = NewNamed<QToolButton>(this, "OpenLogSpeedButton");
    connect(OpenLogSpeedButton, &QToolButton::clicked, this, &TReportForm::OpenLogSpeedButtonClick);
    attach->addWidget(AttachFileNameEdit, 1);
    attach->addWidget(OpenLogSpeedButton);
    layout->addLayout(attach);
    IncludePOCheckBox = NewNamed<QCheckBox>(this, "IncludePOCheckBox");
    IncludeWICheckBox = NewNamed<QCheckBox>(this, "IncludeWICheckBox");
    // Both kinds of extra data are included unless the user unticks them.
    for (QCheckBox *box : {IncludePOCheckBox, IncludeWICheckBox}) {
        box->setChecked(true);
        layout->addWidget(box);
    }

    auto *buttons = new QHBoxLayout;
    HelpSpeedButton = NewDialogButton(this, "HelpSpeedButton");
    connect(HelpSpeedButton, &QPushButton::clicked, this, &TReportForm::HelpSpeedButtonClick);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    connect(OkSpeedButton, &QPushButton::clicked, this, &TReportForm::OkSpeedButtonClick);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    connect(CancelSpeedButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(HelpSpeedButton);
    buttons->addStretch();
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    layout->addLayout(buttons);
    resize(ScaleByDPI(480), ScaleByDPI(420));
}

// Sets the message to the greeting again, so a call on an open window replaces what was typed. The
// problem type goes back to the first as well. foreignUI is kept for settingsLines, which uses it
// to decide on a leading blank line.
void TReportForm::ApplyLanguage(bool foreignUI)
{
    foreign = foreignUI;
    ProblemComboBox->clear();
    for (int type = 0; type < ProblemTypeCount; ++type)
        ProblemComboBox->addItem(text(FirstProblemTypeText + type));
    ProblemComboBox->setCurrentIndex(0);
    const QString title = AppContext().ApplicationTitle;
    setWindowTitle(text(TitleText));
    ExplanationLabel->setText(text(ExplanationText));
    ProblemLabel->setText(text(ProblemTypeText));
    MessageLabel->setText(text(MessageText));
    MessageMemo->setPlainText(FormatTemplate(text(GreetingText), title) + QStringLiteral("\n\n") +
                              text(ProblemsText));
    AttachLabel->setText(text(AttachText));
    OpenLogSpeedButton->setText(text(AttachButtonText));
    IncludePOCheckBox->setText(FormatTemplate(text(ConfigurationText), title));
    IncludeWICheckBox->setText(text(SystemText));
    OkSpeedButton->setText(text(NextText));
    HelpSpeedButton->setText(mainForm.LanguageText(TLanguageSection::OtherForms, HelpText));
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, CancelText));
}

QString TReportForm::text(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

void TReportForm::ProblemComboBoxChange()
{
    // Index 1 is the second problem type, the one that needs an address.
    if (ProblemComboBox->currentIndex() != 1)
        return;
    // The attention text serves as the mark that the request is already there, so choosing the
    // type again does not add it twice. If the user deletes that text, the next choice adds the
    // request again.
    const QString attention = text(AttentionText);
    if (MessageMemo->toPlainText().contains(attention))
        return;
    // The address is typed after the request.
    for (const QString &line : {QString(), QString(), attention + u' ' + text(UrlRequestText) + u' '})
        MessageMemo->appendPlainText(line);
}

void TReportForm::OpenLogSpeedButtonClick()
{
    // The folder name is appended directly, so DataDir has to end with a slash; the same holds for
    // TempDir in OkSpeedButtonClick. A cancelled choice gives an empty path and leaves the edit as
    // it was.
    const QString path = mainForm.Pickers().ChooseOpenFile(
        this, QString(), FormatTemplate(text(LogFilesText), AppContext().ApplicationTitle) + QStringLiteral(" (*.log)"),
        AppContext().DataDir + QStringLiteral("logs/"), true);
    if (!path.isEmpty())
        AttachFileNameEdit->setText(path);
}

QStringList TReportForm::settingsLines() const
{
    const TProgrammOptions &options = mainForm.Options();
    const QString title = AppContext().ApplicationTitle;
    // Makes the opening and closing lines of the settings block from a text id and the program's
    // title.
    const auto ruled = [&](int id) { return QStringLiteral("---------") + text(id) + u' ' + title + QStringLiteral("----------"); };
    // A label, a blank and the number, so 8 sections become the label followed by " 8". The proxy
    // switch goes through here too and appears as 0 or 1.
    const auto value = [this](int id, qint64 number) { return text(id) + u' ' + QString::number(number); };
    QStringList lines;
    if (!foreign)
        lines.append(QString());
    lines << ruled(SettingsStartText) << value(ConnectionTypeText, options.ConnectionType)
          << value(SectionsText, options.MaxNumberSections)
          << value(DownloadsText, options.MaxNumberSimultaneouslyDownloads)
          << value(MinSectionSizeText, options.MinSectionSize) << value(UseProxyText, int(options.UseHTTPProxy))
          << ruled(SettingsEndText);
    return lines;
}

QStringList TReportForm::attachedLogLines() const
{
    // The path may have been typed by hand, so it is checked here and not only when chosen. A path
    // that is not a plain file adds nothing, not even the frame lines; a file that cannot be
    // opened gives the frame with no log lines in it.
    const QString path = AttachFileNameEdit->text();
    if (!IsPlainFile(path))
        return {};
    return QStringList{QString(),
                       QStringLiteral("----------------------- Download log file --------------------------"),
                       QString()} +
           reportFFileLines(path) +
           QStringList{
               QString(),
               QStringLiteral("-----------------------END Download log file --------------------------")};
}

// Returns separate lines without line ends, since both the link and the file join them with "\r\n"
// themselves. The version line is always there; the settings, the system version and the log
// follow in that order when wanted.
QStringList TReportForm::BodyLines() const
{
    QStringList lines = MessageMemo->toPlainText().split(u'\n');
    lines << QString() << text(VersionText) + u' ' + AppContext().ApplicationTitle + u' ' + ProductVersion;
    if (IncludePOCheckBox->isChecked())
        lines += settingsLines();
    if (IncludeWICheckBox->isChecked())
        lines << text(SystemVersionText) + u' ' + GetWindowsVersionName();
    return lines + attachedLogLines();
}

void TReportForm::OkSpeedButtonClick()
{
    // The lines are collected once, so the link and any file carry the same report. The
    // replacement of "&" below works on the joined copy, and the lines written to a file keep
    // theirs.
    const QStringList body = BodyLines();
    const QString title = AppContext().ApplicationTitle;
    const QString subject = title + QStringLiteral(" - ") + ProblemComboBox->currentText();
    // "&" would end the body in a mail program that reads the link unencoded.
    const TMailDraft draft{title + QStringLiteral(" developers"), MakerPages.SupportMail, subject,
                           body.join(QStringLiteral("\r\n")).replace(u'&', QStringLiteral("AND"))};
    const QString path = AppContext().TempDir + QStringLiteral("bugreport.eml");
    bool handedOver = false;
    // The length of the finished link decides, not that of the message, since encoding makes a
    // link longer than its text. A link of 4095 characters is still opened, one of 4096 goes as a
    // file.
    if (MailLink(draft).size() < MailLinkLimit) {
        handedOver = OpenMailLink(draft);
    } else {
        // writeMessageFile has already told the user about a failure, so this only returns, with
        // the window still open.
        if (!writeMessageFile(path, subject, body))
            return;
        handedOver = OpenOnDesktop(path);
    }
    if (handedOver)
        close();
    else
        keepForLaterSending(path, subject, body);
}

// No mail program took the message: the window stays with it, and a message file waits to be sent by hand.
// The file named holds this report, never one an earlier Next left there.
void TReportForm::keepForLaterSending(const QString &path, const QString &subject, const QStringList &body)
{
    // Written before the user is told, so the box never names a file that could not be made. After
    // the link route this is the first write; after the file route it writes the same content
    // again.
    if (!writeMessageFile(path, subject, body))
        return;
    // Without a main window the file is still there, but no box announces it.
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->ShowMessageBox({.Icon = MessageBoxWarning,
                                .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052),
                                .Text = FormatTemplate(text(NoMailProgramText), QDir::toNativeSeparators(path),
                                                       MakerPages.SupportMail),
                                .CountdownSeconds = 60,
                                .Owner = this});
}

// The message as a mail program opens an unsent message.
bool TReportForm::writeMessageFile(const QString &path, const QString &subject, const QStringList &body)
{
    const QString title = AppContext().ApplicationTitle;
    // The empty string at the end matters: joined with the body it gives the blank line that ends
    // the headers in a mail message. Without it the first lines of the report would be read as
    // headers.
    const QStringList header{QStringLiteral("To: \"%1 developers\" <%2>").arg(title, MakerPages.SupportMail),
                             QStringLiteral("Subject: ") + subject,
                             QStringLiteral("MIME-Version: 1.0"),
                             QStringLiteral("Content-Type: text/plain; Charset=UTF-8"),
                             QStringLiteral("Content-Transfer-Encoding: 8bit"),
                             QStringLiteral("X-Priority: 3"),
                             QStringLiteral("X-MSMail-Priority: Normal"),
                             QStringLiteral("X-Unsent: 1"),
                             QString()};
    // The folder is made first, because QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an earlier file at this path whole. The checks run in order, and commit is reached
    // only when opening and writing both succeeded.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(((header + body).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) >= 0 &&
        file.commit())
        return true;
    // Each failure of the three steps ends here with the same message, and false tells the caller
    // to go no further.
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->ShowMessageBox(
            {.Icon = MessageBoxWarning,
             .Caption = mainForm.LanguageText(TLanguageSection::DownloadMessages, 20010),
             .Text = FormatTemplate(mainForm.LanguageText(TLanguageSection::DownloadMessages, 20011),
                                    QDir::toNativeSeparators(path)),
             .CountdownSeconds = 30,
             .Owner = this});
    return false;
}

void TReportForm::HelpSpeedButtonClick()
{
    mainForm.ShowHelpTopic(HelpTopic(HelpPage));
}
