#include "dialogs/MessageF.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "dialogs/FileInfoF.h"
#include "widgets/CoveringWindows.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "foundation/URL.h"
#include "dialogs/AddWindows.h"
#include "widgets/IMainForm.h"
#include "widgets/QuestionsInSight.h"
#include "widgets/SkinImages.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"

namespace {

constexpr char AnswerProperty[] = "answer";
// The result that ends the ignored-link question for a while, to ask for a new link.
constexpr int AskForNewLink = -2;

// Only these go to the browser: any other scheme, or a local file, would start whatever program claims it.
bool messageFIsWebAddress(const QString &link)
{
    const QString scheme = QUrl(link.trimmed()).scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

// The icon of what the box says, whatever index its caller passed: a box that offers a choice asks a
// question, and a caption that opens with the name of a kind (Information, Error, ...) is of that kind.
int messageKindIcon(const IMainForm &mainForm, int icon, const QString &caption, const QString &buttons)
{
    const QStringList offered = buttons.split(u' ', Qt::SkipEmptyParts);
    for (const char *choice : {"YES", "REPLACE", "RENAME"})
        if (offered.contains(QLatin1String(choice)))
            return MessageBoxQuestion;
    static constexpr std::pair<int, int> kindCaptions[] = {{13051, MessageBoxInformation},
                                                           {13052, MessageBoxError},
                                                           {13053, MessageBoxWarning},
                                                           {13054, MessageBoxQuestion}};
    for (const auto &[textId, kind] : kindCaptions) {
        const QString name = mainForm.LanguageText(TLanguageSection::GeneralMessages, textId);
        if (!name.isEmpty() && caption.startsWith(name))
            return kind;
    }
    return icon;
}

// A box that offers a choice is titled as the question it asks, whichever kind its caller named; a caption of
// its own stays.
QString messageCaption(const IMainForm &mainForm, const QString &caption, int icon)
{
    if (icon != MessageBoxQuestion)
        return caption;
    for (const int kindCaption : {13051, 13052, 13053})
        if (caption == mainForm.LanguageText(TLanguageSection::GeneralMessages, kindCaption))
            return mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054);
    return caption;
}

// The skin's message images; the style's own icons stand for those the skin lacks.
QPixmap messageIcon(const IMainForm &mainForm, int icon)
{
    if (const TSkinImages *skin = mainForm.SkinInUse(); skin && icon >= 0 && icon < skin->MessagesImageList.size())
        return skin->MessagesImageList[icon];
    static constexpr QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxQuestion};
    const QStyle::StandardPixmap kind = icons[(icon >= 0 && icon < 4) ? icon : MessageBoxInformation];
    return QApplication::style()->standardIcon(kind).pixmap(32, 32);
}

// A box must not open behind an add-download window, which stays above the other windows.
bool boxOnTop(bool asked, IMainForm &mainForm)
{
    const TAddWindows &windows = mainForm.AddWindows();
    if (asked || (windows.StartUpWindow && windows.StartUpWindow->isVisible()))
        return true;
    for (int slot = 0; slot < 10; ++slot) {
        if (const IAddDownloadWindow *window = windows.Window(slot); window && window->IsShown())
            return true;
    }
    return false;
}

constexpr Qt::WindowFlags PlainFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

TMessageForm::TMessageForm(IMainForm &mainForm, QWidget *owner, bool stayOnTop)
    : QDialog(boxOnTop(stayOnTop, mainForm) ? nullptr : owner,
              PlainFlags | (boxOnTop(stayOnTop, mainForm) ? Qt::WindowStaysOnTopHint : Qt::WindowType(0))),
      StayOnTop(boxOnTop(stayOnTop, mainForm)), mainForm(mainForm)
{
    buildControls();
}

TMessageForm::TMessageForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner, PlainFlags), mainForm(mainForm)
{
    buildControls();
}

void TMessageForm::buildControls()
{
    setObjectName(QStringLiteral("MessageForm"));
    MarkAsQuestion(*this);
    setFixedSize(DesignedClientWidth, DesignedClientHeight);
    KeepFormOnDesktopWhenActivated(this);
    InfoImage = new QLabel(this);
    InfoImage->setObjectName(QStringLiteral("InfoImage"));
    InfoImage->setGeometry(12, 12, 32, 32);
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(56, 12, 266, 40);
    InfoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    InfoLabel->setWordWrap(true);
    InfoLabel->setTextFormat(Qt::PlainText);
    QFont labelFont = InfoLabel->font();
    labelFont.setPointSizeF(labelFont.pointSizeF() * 1.2);
    InfoLabel->setFont(labelFont);
    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->hide();
    DontShowCheckBox = new QCheckBox(this);
    DontShowCheckBox->setObjectName(QStringLiteral("DontShowCheckBox"));
    DontShowCheckBox->hide();
    DontShowCheckBox->setEnabled(false);
    const int centre = DesignedClientWidth / 2;
    const int lefts[] = {centre - DesignedButtonWidth / 2 - 10 - DesignedButtonWidth,
                         centre - DesignedButtonWidth / 2, centre + DesignedButtonWidth / 2 + 10,
                         centre + DesignedButtonWidth / 2 + 20 + DesignedButtonWidth};
    int k = 0;
    for (QPushButton **button : {&BitBtn1, &BitBtn2, &BitBtn3, &BitBtn4}) {
        *button = new QPushButton(this);
        (*button)->setObjectName(QStringLiteral("BitBtn%1").arg(k + 1));
        (*button)->setGeometry(lefts[k++], 80, DesignedButtonWidth, DesignedButtonHeight);
        // Return and keypad Enter press the focused button, as Space does.
        (*button)->setAutoDefault(true);
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TMessageForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMessageForm::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(BitBtn3); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn3Click(BitBtn4); });
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TMessageForm::TimerTimer);
    connect(this, &QDialog::finished, Timer, &QTimer::stop);
}

int TMessageForm::Execute(const TMessageBox &box)
{
    assignButtons(box.Buttons, box.DefaultButton, box.YesCaption, box.RenameCaption);
    const int icon = messageKindIcon(mainForm, box.Icon, box.Caption, box.Buttons);
    layOut(icon, messageCaption(mainForm, box.Caption, icon), box.Text, box.Buttons.contains(QStringLiteral("REPLACE")));
    return run(box.CountdownSeconds, box.Modeless);
}

int TMessageForm::ExecuteDontShowAgain(const TMessageBox &box, const QString &checkBoxCaption, bool &option)
{
    if (option) {
        DontShowCheckBox->setText(checkBoxCaption);
        DontShowCheckBox->setChecked(false);
        DontShowCheckBox->setEnabled(true);
        DontShowCheckBox->show();
    }
    const int answer = Execute(box);
    if (option && DontShowCheckBox->isChecked()) {
        option = false;
        if (Options)
            Options->Save();
    }
    return answer;
}

int TMessageForm::ExecuteWithCheckBox(const TMessageBox &box, const QString &checkBoxCaption, bool &ticked)
{
    const bool shown = ticked;
    if (shown) {
        DontShowCheckBox->setText(checkBoxCaption);
        DontShowCheckBox->setChecked(true);
        DontShowCheckBox->setEnabled(true);
        DontShowCheckBox->show();
    }
    const int answer = Execute(box);
    ticked = shown && DontShowCheckBox->isChecked();
    return answer;
}

// Later steps that take the same button replace the earlier assignment.
void TMessageForm::assignButtons(const QString &words, const QString &defaultButton, const QString &yesCaption,
                                 const QString &renameCaption)
{
    hideButtons();
    const auto has = [&](const char *word) { return words.contains(QLatin1String(word)); };
    const auto isDefault = [&](const char *word) { return defaultButton.contains(QLatin1String(word)); };
    if (has("OK"))
        assign(words == QStringLiteral("OK") ? BitBtn2 : BitBtn1, MessageBoxOK, MessageButtonCaptions[0],
               isDefault("OK"));
    if (has("YES") || has("REPLACE")) {
        QString text = MessageButtonCaptions[has("REPLACE") ? 4 : 1];
        if (!yesCaption.isEmpty())
            text = yesCaption;
        assign(BitBtn1, MessageBoxYes, text, isDefault("YES") || isDefault("REPLACE"));
    }
    if (has("RENAME"))
        assign(BitBtn2, MessageBoxNo, renameCaption.isEmpty() ? MessageButtonCaptions[5] : renameCaption,
               isDefault("RENAME"));
    if (has("NO"))
        assign(BitBtn3, MessageBoxNo, MessageButtonCaptions[2], isDefault("NO"));
    if (has("CANCEL"))
        assign(BitBtn3, MessageBoxCancel, MessageButtonCaptions[3], isDefault("CANCEL"));
}

void TMessageForm::hideButtons()
{
    for (QPushButton *button : buttons()) {
        button->hide();
        button->setEnabled(false);
    }
    DefaultButton = nullptr;
}

void TMessageForm::assign(QPushButton *button, int answer, const QString &caption, bool isDefault)
{
    button->setEnabled(true);
    button->show();
    button->setProperty(AnswerProperty, answer);
    button->setText(caption);
    if (isDefault)
        DefaultButton = button;
}

void TMessageForm::layOut(int icon, const QString &caption, const QString &text, bool replace)
{
    int clientWidth = width();
    if (replace) {
        const int buttonWidth = int(roundHalfEven(BitBtn1->width() * 1.45));
        for (QPushButton *button : {BitBtn1, BitBtn2, BitBtn3})
            button->resize(buttonWidth, button->height());
    }
    if (text.size() > 100 || replace) {
        clientWidth = int(roundHalfEven(clientWidth * 1.5));
        InfoLabel->resize(int(roundHalfEven(InfoLabel->width() * 1.6)), InfoLabel->height());
        BitBtn2->move(int(clientWidth / 2.0 - BitBtn2->width() / 2.0), BitBtn2->y());
        BitBtn1->move(BitBtn2->x() - BitBtn1->width() - ScaleByDPI(10), BitBtn1->y());
        BitBtn3->move(BitBtn2->x() + BitBtn2->width() + ScaleByDPI(10), BitBtn3->y());
    }
    Action = CountdownNone;
    showIconAndText(icon, caption, text);
    placeButtonRow(clientWidth, 7);
}

void TMessageForm::showIconAndText(int icon, const QString &caption, const QString &text)
{
    InfoImage->setPixmap(messageIcon(mainForm, icon));
    // Questions name addresses as the downloads hold them: a login's password is never shown.
    setWindowTitle(URLWithoutPassword(caption));
    InfoLabel->setText(URLWithoutPassword(text));
    InfoLabel->resize(InfoLabel->width(), qMax(InfoLabel->heightForWidth(InfoLabel->width()), 16));
}

// Check box and bevel (when the check box shows), then the buttons below the label and the icon.
void TMessageForm::placeButtonRow(int clientWidth, int bottomMargin)
{
    const int labelBottom = InfoLabel->geometry().bottom() + 1;
    int buttonTop;
    if (DontShowCheckBox->isVisibleTo(this)) {
        Bevel->setGeometry(InfoLabel->x(), qMax(labelBottom, InfoImage->geometry().bottom() + 1) + ScaleByDPI(10),
                           InfoLabel->width() - ScaleByDPI(10), 2);
        Bevel->show();
        // The box widens, its buttons kept in the middle, until the check box's caption shows whole.
        const int wanted = InfoLabel->x() + DontShowCheckBox->sizeHint().width() + ScaleByDPI(10);
        if (wanted > clientWidth) {
            for (QPushButton *button : buttons())
                button->move(button->x() + (wanted - clientWidth) / 2, button->y());
            clientWidth = wanted;
        }
        DontShowCheckBox->move(InfoLabel->x(), Bevel->y() + ScaleByDPI(6));
        DontShowCheckBox->resize(clientWidth - DontShowCheckBox->x() - ScaleByDPI(10),
                                 DontShowCheckBox->sizeHint().height());
        buttonTop = DontShowCheckBox->geometry().bottom() + 1 + ScaleByDPI(8);
    } else {
        Bevel->hide();
        buttonTop = labelBottom + ScaleByDPI(15);
    }
    buttonTop = qMax(buttonTop, InfoImage->geometry().bottom() + 1 + ScaleByDPI(10));
    for (QPushButton *button : buttons())
        button->move(button->x(), buttonTop);
    setFixedSize(clientWidth, buttonTop + BitBtn1->height() + bottomMargin);
}

// A box given no count has none: it waits for its answer. One that counts opens above the program's windows
// kept on top, or its count would run out beneath them unseen.
void TMessageForm::startCount(int seconds)
{
    TimerTag = seconds;
    Counting = seconds > 0;
    if (Counting && !isVisible() && !KeptOnTop(*this) && !WindowsKeptOnTopBeside(*this).isEmpty())
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    DefaultCaption = DefaultButton ? DefaultButton->text() : QString();
    // While no button has the focus (the check box has it), Return and Enter press the default one.
    for (QPushButton *button : buttons())
        button->setDefault(button == DefaultButton);
    if (DefaultButton)
        DefaultButton->setFocus();
    if (Counting)
        Timer->start();
}

int TMessageForm::run(int seconds, bool modeless)
{
    startCount(seconds);
    if (modeless) {
        show();
        return 0;
    }
    return exec();
}

void TMessageForm::StartActionCountdown(int icon, const QString &caption, const QString &text, int seconds,
                                        int action)
{
    Action = action;
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    hideButtons();
    showIconAndText(icon, caption, text);
    placeButtonRow(width(), ScaleByDPI(7));
    assign(BitBtn1, MessageBoxOK, MessageButtonCaptions[0], true);
    assign(BitBtn3, MessageBoxCancel, MessageButtonCaptions[3], false);
    startCount(seconds);
    show();
}

void TMessageForm::PerformAction()
{
    const auto closeBox = [this] {
        Timer->stop();
        hide();
    };
    const auto exitProgram = [this] { mainForm.ExitActionExecute(); };
    switch (Action) {
    case CountdownShutDown:
        NudgeMousePointer();
        HangUpRasConnections(QString());
        ShutDownComputer();
        closeBox();
        break;
    case CountdownHangUp:
        closeBox();
        HangUpRasConnections(QString());
        break;
    case CountdownExit:
        exitProgram();
        closeBox();
        break;
    case CountdownHangUpAndExit:
        HangUpRasConnections(QString());
        exitProgram();
        closeBox();
        break;
    case CountdownHibernate:
        closeBox();
        SuspendComputer(false);
        break;
    case CountdownStandBy:
        closeBox();
        SuspendComputer(true);
        break;
    default:
        break;
    }
}

int TMessageForm::AskIgnoredURL(const TMessageBox &box, QString &link)
{
    Action = CountdownNone;
    IgnoredURLMode = true;
    Link = link;
    hideButtons();
    const int buttonWidth = ScaleByDPI(120);
    for (QPushButton *button : buttons())
        button->resize(buttonWidth, button->height());
    const int clientWidth = int(roundHalfEven(width() * 1.6));
    InfoLabel->resize(int(roundHalfEven(InfoLabel->width() * 1.7)), InfoLabel->height());
    BitBtn2->move(int(clientWidth / 2.0 - buttonWidth - ScaleByDPI(5)), BitBtn2->y());
    BitBtn1->move(BitBtn2->x() - buttonWidth - ScaleByDPI(10), BitBtn1->y());
    BitBtn3->move(BitBtn2->x() + buttonWidth + ScaleByDPI(10), BitBtn3->y());
    BitBtn4->move(BitBtn3->x() + buttonWidth + ScaleByDPI(10), BitBtn4->y());
    // Whatever its caption says, the box asks what to do with the link.
    showIconAndText(MessageBoxQuestion, box.Caption, box.Text);
    placeButtonRow(clientWidth, ScaleByDPI(7));
    // The first two buttons answer nothing: they act and the question stays.
    assign(BitBtn1, 0, MessageButtonCaptions[6], false);
    assign(BitBtn2, 0, MessageButtonCaptions[7], false);
    assign(BitBtn3, MessageBoxYes, MessageButtonCaptions[8], false);
    assign(BitBtn4, MessageBoxCancel, MessageButtonCaptions[3], true);
    startCount(box.CountdownSeconds);
    int answer = exec();
    // The box ends to let the user type a new link, and shows again unless one came.
    while (answer == AskForNewLink) {
        answer = askForNewLink();
        if (answer == AskForNewLink) {
            if (Counting)
                Timer->start();
            answer = exec();
        }
    }
    AppSettingsStore().WriteSetting(QStringLiteral("IgnoringURL"), QString());
    if (answer == MessageBoxOK)
        link = Link;
    return answer;
}

// MessageBoxOK with Link replaced, or AskForNewLink when no link was given.
int TMessageForm::askForNewLink()
{
    const auto text = [this](int id) {
        return mainForm.LanguageText(TLanguageSection::DownloadMessages, id);
    };
    bool accepted = false;
    const QString typed = QInputDialog::getText(parentWidget(), text(20132), text(20133), QLineEdit::Normal, Link,
                                                &accepted);
    if (!accepted || typed.trimmed().isEmpty())
        return AskForNewLink;
    Link = typed;
    return MessageBoxOK;
}

void TMessageForm::TimerTimer()
{
    // The count runs only while the user can see it.
    if (!Counting || !Answerable(*this))
        return;
    if (TimerTag != -1) {
        if (DefaultButton)
            DefaultButton->setText(DefaultCaption + QStringLiteral(" (%1)").arg(TimerTag));
        if (Action != CountdownNone && !isActiveWindow())
            creep();
        --TimerTag;
    }
    // The count of 0 is shown for no second of its own: the same tick answers.
    if (TimerTag != -1)
        return;
    if (Action != CountdownNone && !mainForm.CanCloseNow()) {
        TimerTag = 10;
        return;
    }
    Timer->stop();
    if (Action != CountdownNone)
        PerformAction();
    else if (DefaultButton)
        answerWith(DefaultButton);
    else
        reject();
}

// The countdown box moves a little each second so that it catches the eye, wrapping round the screen.
// Window systems that place windows themselves do not let it move.
void TMessageForm::creep()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) || !screen())
        return;
    const QRect area = screen()->geometry();
    const QRect frame = frameGeometry();
    const int rangeY = area.height() - frame.height();
    const int rangeX = area.width() - frame.width();
    if (rangeX <= 0 || rangeY <= 0)
        return;
    const auto wrap = [](int offset, int range) { return (offset % range + range) % range; };
    move(area.left() + wrap(frame.left() - area.left() + ScaleByDPI(7), rangeX),
         area.top() + wrap(frame.top() - area.top() + ScaleByDPI(7), rangeY));
}

void TMessageForm::answerWith(QPushButton *button)
{
    done(button->property(AnswerProperty).toInt());
}

void TMessageForm::BitBtn1Click()
{
    if (IgnoredURLMode) {
        // Written first, so that the link the browser hands back is known as this one.
        AppSettingsStore().WriteSetting(QStringLiteral("IgnoringURL"), Link);
        if (messageFIsWebAddress(Link))
            ShellOpen(this, Link, QString());
        BitBtn2->setFocus();
    } else if (Action != CountdownNone) {
        if (mainForm.CanCloseNow())
            PerformAction();
        else
            QMessageBox::information(this, AppContext().ApplicationTitle,
                                     mainForm.LanguageText(TLanguageSection::UserMessages, 14212));
    } else {
        answerWith(BitBtn1);
    }
}

void TMessageForm::BitBtn2Click()
{
    if (IgnoredURLMode)
        done(AskForNewLink);
    else
        answerWith(BitBtn2);
}

void TMessageForm::BitBtn3Click(QPushButton *button)
{
    if (Action != CountdownNone) {
        Timer->stop();
        hide();
    } else {
        answerWith(button);
    }
}

bool TMessageForm::FormShortCut(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    if (IgnoredURLMode)
        return true;
    // Escape beside a third button is Cancel, even where that button says No.
    if (BitBtn3->isVisibleTo(this)) {
        if (Action != CountdownNone)
            BitBtn3Click(BitBtn3);
        else
            done(MessageBoxCancel);
        return true;
    }
    const bool loneOK = BitBtn2->isVisibleTo(this) && !BitBtn1->isVisibleTo(this) && !BitBtn4->isVisibleTo(this) &&
                        BitBtn2->property(AnswerProperty).toInt() == MessageBoxOK;
    if (loneOK) {
        answerWith(BitBtn2);
        return true;
    }
    return false;
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    if (FormShortCut(event->key()))
        return;
    QDialog::keyPressEvent(event);
}

// Closing the box by the window system answers Cancel.
void TMessageForm::reject()
{
    done(MessageBoxCancel);
}
