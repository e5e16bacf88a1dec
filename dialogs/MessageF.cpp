#include "dialogs/MessageF.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "dialogs/FileInfoF.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Numbers.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/Globals.h"
#include "mainwindow/WindowHelpers.h"
#include "services/MainWindowServices.h"

namespace {

constexpr char AnswerProperty[] = "answer";

// Until the skin's message images exist, the style's own icons stand for them.
QPixmap messageIcon(int icon)
{
    static constexpr QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxWarning,
        QStyle::SP_MessageBoxQuestion};
    const QStyle::StandardPixmap kind = icons[(icon >= 0 && icon < 4) ? icon : 0];
    return QApplication::style()->standardIcon(kind).pixmap(32, 32);
}

// A box must not open behind an add-download window, which stays above the other windows.
// TODO: the visible windows among the first ten hand-over add windows count too.
bool boxOnTop(bool asked)
{
    return asked || (FileInfoForm && FileInfoForm->isVisible());
}

} // namespace

TMessageForm::TMessageForm(QWidget *owner, bool stayOnTop)
    : QDialog(boxOnTop(stayOnTop) ? nullptr : owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  (boxOnTop(stayOnTop) ? Qt::WindowStaysOnTopHint : Qt::WindowType(0))),
      StayOnTop(boxOnTop(stayOnTop))
{
    setObjectName(QStringLiteral("MessageForm"));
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
        (*button)->setAutoDefault(false);
        connect(*button, &QPushButton::clicked, this, [this, b = *button] { answerWith(b); });
    }
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TMessageForm::TimerTimer);
    connect(this, &QDialog::finished, Timer, &QTimer::stop);
}

int TMessageForm::Execute(int icon, const QString &caption, const QString &text, int seconds,
                          const QString &buttonWords, const QString &defaultButton, bool modeless,
                          const QString &yesCaption, const QString &renameCaption)
{
    assignButtons(buttonWords, defaultButton, yesCaption, renameCaption);
    layOut(icon, caption, text, buttonWords.contains(QStringLiteral("REPLACE")));
    return run(seconds, modeless);
}

int TMessageForm::ExecuteVar(int &answer, int icon, const QString &caption, const QString &text, int seconds,
                             const QString &buttons, const QString &defaultButton, bool modeless,
                             const QString &yesCaption, const QString &renameCaption)
{
    answer = Execute(icon, caption, text, seconds, buttons, defaultButton, modeless, yesCaption, renameCaption);
    return answer;
}

int TMessageForm::ExecuteDontShowAgain(int icon, const QString &caption, const QString &text, int seconds,
                                       const QString &buttons, const QString &defaultButton,
                                       const QString &checkBoxCaption, bool &option, bool modeless,
                                       const QString &yesCaption, const QString &renameCaption)
{
    if (option) {
        DontShowCheckBox->setText(checkBoxCaption);
        DontShowCheckBox->setChecked(false);
        DontShowCheckBox->setEnabled(true);
        DontShowCheckBox->show();
    }
    const int answer =
        Execute(icon, caption, text, seconds, buttons, defaultButton, modeless, yesCaption, renameCaption);
    if (option && DontShowCheckBox->isChecked()) {
        option = false;
        if (Options)
            Options->Save();
    }
    return answer;
}

int TMessageForm::ExecuteWithCheckBox(int icon, const QString &caption, const QString &text, int seconds,
                                      const QString &buttons, const QString &defaultButton,
                                      const QString &checkBoxCaption, bool &ticked, bool modeless,
                                      const QString &yesCaption, const QString &renameCaption)
{
    const bool shown = ticked;
    if (shown) {
        DontShowCheckBox->setText(checkBoxCaption);
        DontShowCheckBox->setChecked(true);
        DontShowCheckBox->setEnabled(true);
        DontShowCheckBox->show();
    }
    const int answer =
        Execute(icon, caption, text, seconds, buttons, defaultButton, modeless, yesCaption, renameCaption);
    ticked = shown && DontShowCheckBox->isChecked();
    return answer;
}

// Later steps that take the same button replace the earlier assignment.
void TMessageForm::assignButtons(const QString &words, const QString &defaultButton, const QString &yesCaption,
                                 const QString &renameCaption)
{
    for (QPushButton *button : buttons()) {
        button->hide();
        button->setEnabled(false);
    }
    DefaultButton = nullptr;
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
    InfoImage->setPixmap(messageIcon(icon));
    Action = -1;
    setWindowTitle(caption);
    InfoLabel->setText(text);
    InfoLabel->resize(InfoLabel->width(), qMax(InfoLabel->heightForWidth(InfoLabel->width()), 16));

    const int labelBottom = InfoLabel->geometry().bottom() + 1;
    int buttonTop;
    if (DontShowCheckBox->isVisibleTo(this)) {
        Bevel->setGeometry(InfoLabel->x(), qMax(labelBottom, InfoImage->geometry().bottom() + 1) + ScaleByDPI(10),
                           InfoLabel->width() - ScaleByDPI(10), 2);
        Bevel->show();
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
    setFixedSize(clientWidth, buttonTop + BitBtn1->height() + 7);
}

int TMessageForm::run(int seconds, bool modeless)
{
    TimerTag = seconds;
    DefaultCaption = DefaultButton ? DefaultButton->text() : QString();
    if (DefaultButton)
        DefaultButton->setFocus();
    Timer->start();
    if (modeless) {
        show();
        return 0;
    }
    return exec();
}

void TMessageForm::TimerTimer()
{
    if (TimerTag != -1) {
        if (DefaultButton)
            DefaultButton->setText(DefaultCaption + QStringLiteral(" (%1)").arg(TimerTag));
        // TODO: the countdown box creeps over the screen while it is not the active window.
        --TimerTag;
    }
    // The count of 0 is shown for no second of its own: the same tick answers.
    if (TimerTag != -1)
        return;
    Timer->stop();
    if (DefaultButton)
        answerWith(DefaultButton);
    else
        reject();
}

void TMessageForm::answerWith(QPushButton *button)
{
    done(button->property(AnswerProperty).toInt());
}

bool TMessageForm::FormShortCut(int key)
{
    if (key != Qt::Key_Escape)
        return false;
    // Escape beside a third button is Cancel, even where that button says No.
    if (BitBtn3->isVisibleTo(this)) {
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
