/*
 * Carries a dial from its first attempt to a connection or to giving up. StartDial resets the run
 * and calls dial; the states reported back pass through DialNotifier into the log, a failure leads
 * to Redial, and RedialTimer counts down to the next dial. dialSerial ties each queued state to
 * its dial, so raising it silences an earlier one. Dialling tells closeEvent whether the host
 * still has to hear of a cancel, and is therefore cleared before the host is told any outcome.
 */
#include "integration/DialUpF.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QTimer>

#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "integration/RemoteAccess.h"
#include "integration/myras.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"
#include "widgets/WindowHelpers.h"

namespace {

constexpr int CaptionText = 16000;
constexpr int StatePrefixText = 16010;
constexpr int ErrorPrefixText = 16011;
constexpr int CountdownText = 16012;
constexpr int GivingUpText = 16013;
constexpr int AttemptText = 16014;
constexpr int SpeedTooLowText = 16039;
constexpr TTextIdRange EndReasonTexts{16040, 16054};
static_assert(EndReasonTexts.Count() == int(DialUpKnownEndReasons));
constexpr int ServiceLeftText = 16055;
constexpr int UnknownEndReasonText = 16056;
constexpr int NotStartedText = 16057;
constexpr int MaxLogCharacters = 32000;
constexpr int Margin = 8;

// The texts of the states a dial reports, by ranges of states, one text a state; the states between have
// none.
struct TStateTextRange
{
    quint32 FirstState;
    TTextIdRange Texts;
};

// A state's text is the range's first text plus the state's distance from the range's first state:
// state 14 lies one past 13 and gives 16025 + 1 = 16026.
constexpr TStateTextRange StateTextRanges[] = {{DialUpStateOpenPort, TTextIdRange{16015, 16024}},
                                               {13, TTextIdRange{16025, 16029}},
                                               {19, TTextIdRange{16030, 16032}},
                                               {4096, TTextIdRange{16033, 16036}},
                                               {DialUpStateConnected, TTextIdRange{16037, 16038}}};
static_assert(StateTextRanges[4].FirstState + 1 == DialUpStateDisconnected);

int stateTextId(quint32 state)
{
    for (const TStateTextRange &range : StateTextRanges) {
        if (state >= range.FirstState && state - range.FirstState < quint32(range.Texts.Count()))
            return range.Texts.First + static_cast<int>(state - range.FirstState);
    }
    // 0 is below the first loaded text, so text() finds nothing and returns an empty string; such
    // a state is logged as a bare time.
    return 0;
}

} // namespace

TDialUpForm::TDialUpForm(IMainForm &form, QWidget *parent, IDialUpHost &host)
    : QDialog(parent), form(form), host(host)
{
    setObjectName(QStringLiteral("DialUpForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
    DialUpImage = new QLabel(this);
    DialUpImage->setObjectName(QStringLiteral("DialUpImage"));
    DialUpImage->setGeometry(Margin, Margin, 32, 32);
    DialUpImage->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32));
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("StateLabel"));
    StateLabel->setGeometry(48, Margin, 324, 32);
    StateLabel->setWordWrap(true);
    AdditionalSpeedButton = new QPushButton(this);
    AdditionalSpeedButton->setObjectName(QStringLiteral("AdditionalSpeedButton"));
    AdditionalSpeedButton->setGeometry(Margin, 48, 130, 26);
    CancelSpeedButton = new QPushButton(this);
    CancelSpeedButton->setObjectName(QStringLiteral("CancelSpeedButton"));
    CancelSpeedButton->setGeometry(242, 48, 130, 26);
    CancelSpeedButton->setDefault(true);
    CancelSpeedButton->setIcon(SkinButtonGlyph(form.SkinInUse(), CancelGlyphImage));
    DialUpLogMemo = new QPlainTextEdit(this);
    DialUpLogMemo->setObjectName(QStringLiteral("DialUpLogMemo"));
    DialUpLogMemo->setGeometry(Margin, 82, 364, 160);
    DialUpLogMemo->setReadOnly(true);
    RedialTimer = new QTimer(this);
    RedialTimer->setObjectName(QStringLiteral("RedialTimer"));
    connect(RedialTimer, &QTimer::timeout, this, &TDialUpForm::RedialTimerTimer);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TDialUpForm::CancelSpeedButtonClick);
    connect(AdditionalSpeedButton, &QPushButton::clicked, this, [this] { AdditionalSpeedButtonClick(true); });
    KeepFormOnDesktopWhenActivated(this);
    // Both calls need the widgets above. The second gives the window its fixed size with the log
    // hidden and sets the button's caption to match.
    ApplyLanguage();
    AdditionalSpeedButtonClick(false);
}

void TDialUpForm::ApplyLanguage()
{
    // text() finds an entry by its id minus 16010, so the list must be filled from there upwards
    // without gaps.
    StateTexts.clear();
    for (int id = StatePrefixText; id <= UnknownEndReasonText; ++id)
        StateTexts.append(form.LanguageText(TLanguageSection::DialUpForm, id));
    if (!EntryName.isEmpty())
        setWindowTitle(FormatTemplate(form.LanguageText(TLanguageSection::DialUpForm, CaptionText), EntryName));
    CancelSpeedButton->setText(form.LanguageText(TLanguageSection::GeneralMessages, 13014));
    AdditionalSpeedButton->setText(additionalCaption(logShown()));
}

void TDialUpForm::StartDial(const QString &entry, IRemoteAccess &access, const QString &callbackNumber,
                            int pauseSeconds, int attempts)
{
    // A mark left from an earlier dial would keep the window open on connecting; a caller that
    // wants one sets it after this call.
    tag = 0;
    EntryName = entry;
    // Only the pointer is kept: access must live as long as the window may dial or hang up.
    Ras = &access;
    CallbackNumber = callbackNumber;
    PauseSeconds = pauseSeconds;
    MaxAttempts = attempts;
    DialUpLogMemo->clear();
    AdditionalSpeedButtonClick(false);
    setWindowTitle(FormatTemplate(form.LanguageText(TLanguageSection::DialUpForm, CaptionText), EntryName));
    DialUpLogMemo->appendPlainText(windowTitle());
    StateLabel->setText(text(StatePrefixText) + u' ');
    Attempt = 0;
    Dialling = true;
    // Shown before dialling, because a dial that cannot start calls Redial at once, and Redial
    // gives up when the window is not visible.
    show();
    dial();
}

void TDialUpForm::AddLog(const QString &line, bool isError)
{
    StateLabel->clear();
    // The log is emptied as a whole before the new line is added, so the newest line is kept and
    // the text may pass the limit by one line.
    if (DialUpLogMemo->toPlainText().size() > MaxLogCharacters)
        DialUpLogMemo->clear();
    const QString prefix = text(isError ? ErrorPrefixText : StatePrefixText);
    const QString time = QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
    DialUpLogMemo->appendPlainText(isError ? time + u' ' + prefix + u' ' + line : time + u' ' + line);
    StateLabel->setText(prefix + u' ' + line);
}

void TDialUpForm::Redial()
{
    // connected() has cleared this before it redials a slow line; set again, it makes closing
    // during the countdown count as a cancel.
    Dialling = true;
    // Raised before hanging up, so that states the hang-up itself causes are dropped as well.
    ++dialSerial;
    if (Ras)
        Ras->HangUp();
    ++Attempt;
    // With three attempts the first two failures count down and the third gives up: 3 < 3 is
    // false. With 0 or 1 there is a single dial.
    if (isVisible() && Attempt < MaxAttempts) {
        RedialTimer->setInterval(1000);
        RedialCountdown = PauseSeconds;
        RedialTimer->start();
        AddLog(FormatTemplate(text(CountdownText), QString::number(PauseSeconds)), false);
        return;
    }
    RedialTimer->stop();
    Dialling = false;
    AddLog(text(GivingUpText), false);
    host.DialUpCancelled();
}

void TDialUpForm::RedialTimerTimer()
{
    // A pause of 3 shows 2, 1 and 0 and dials on the third tick. A pause of 0 still waits one
    // tick, which takes it to -1.
    --RedialCountdown;
    StateLabel->setText(text(StatePrefixText) + u' ' +
                        FormatTemplate(text(CountdownText), QString::number(RedialCountdown)));
    if (RedialCountdown > 0)
        return;
    RedialTimer->stop();
    dial();
}

// The service reports from a thread of its own: each state reaches the window queued, in the order
// it came.
void TDialUpForm::dial()
{
    // The notifier keeps its own copy of the number; dialSerial is compared inside the queued
    // call, on the window's thread, and so needs no lock.
    const int serial = ++dialSerial;
    const TDialNotifier notifier = [this, serial](quint32, quint32 state, quint32 error) {
        QMetaObject::invokeMethod(
            this,
            [this, serial, state, error] {
                if (serial == dialSerial)
                    DialNotifier(state, error);
            },
            Qt::QueuedConnection);
    };
    if (Ras && Ras->Dial(EntryName, notifier, CallbackNumber))
        return;
    // No state will come: the attempt is told here, with why it did not start.
    logAttempt();
    AddLog(form.LanguageText(TLanguageSection::DialUpForm, NotStartedText), true);
    Redial();
}

void TDialUpForm::logAttempt()
{
    AddLog(QStringLiteral("---------- ") + FormatTemplate(text(AttemptText), QString::number(Attempt + 1)) +
               QStringLiteral(" ----------"),
           false);
}

void TDialUpForm::DialNotifier(quint32 state, quint32 error)
{
    if (state == DialUpStateOpenPort)
        logAttempt();
    AddLog(text(stateTextId(state)), false);
    if (state == DialUpStateConnected)
        connected();
    QString errorText;
    // A code that failureText does not know is no failure: the dial goes on and later states are
    // awaited.
    if (error != 0 && failureText(error, errorText)) {
        AddLog(errorText, true);
        Redial();
    }
}

// Why a dial failed: the reasons every line ends for in the language, the rest in the service's words;
// false for a code that is no failure the service knows.
bool TDialUpForm::failureText(quint32 error, QString &words) const
{
    if (error == DialUpServiceLeft) {
        words = text(ServiceLeftText);
        return true;
    }
    // Reason 3, for example, is the base plus 3 and takes text 16043; a reason past the known ones
    // is shown by its number.
    if (error >= DialUpEndReasonBase && error < DialUpEndReasonLimit) {
        const quint32 reason = error - DialUpEndReasonBase;
        words = reason < DialUpKnownEndReasons
                    ? text(EndReasonTexts.First + int(reason))
                    : FormatTemplate(text(UnknownEndReasonText), QString::number(reason));
        return true;
    }
    return TMyRas::ErrorText(error, words);
}

void TDialUpForm::connected()
{
    // Cleared first, since the close() below would otherwise hang up the new connection and report
    // a cancel.
    Dialling = false;
    const TProgrammOptions &options = form.Options();
    const int speed = options.UseDialUpMinSpeed && Ras ? Ras->GetConnectSpeed() : 0;
    // A speed of 0, also used when the minimum is off, passes. With a minimum of 33600 a line of
    // 28800 is hung up and dialled again, which uses up an attempt.
    if (speed > 0 && speed < options.DialUpMinSpeed) {
        AddLog(FormatTemplate(text(SpeedTooLowText), QString::number(speed), QString::number(options.DialUpMinSpeed)),
               false);
        Ras->HangUp();
        Redial();
        return;
    }
    host.DialUpConnected();
    if (tag == MinimisedTag)
        tag = CloseOnShowTag;
    else
        close();
}

void TDialUpForm::CancelSpeedButtonClick()
{
    close();
}

void TDialUpForm::closeEvent(QCloseEvent *event)
{
    RedialTimer->stop();
    RedialCountdown = 0;
    // Also true during the countdown between dials. Clearing it before the host is told keeps a
    // second close from reporting the cancel twice.
    if (Dialling) {
        Dialling = false;
        ++dialSerial;
        if (Ras)
            Ras->HangUp();
        host.DialUpCancelled();
    }
    // The dialog's own handling would reject, which closes again.
    QWidget::closeEvent(event);
}

void TDialUpForm::AdditionalSpeedButtonClick(bool clicked)
{
    // Read before the resize, because the window's height is the only record of whether the log is
    // shown.
    const bool show = clicked && !logShown();
    const QWidget *last = show ? static_cast<QWidget *>(DialUpLogMemo) : CancelSpeedButton;
    // bottom() is the last pixel inside, hence the + 1. Hidden, the height is 48 + 26 + 8 = 82;
    // shown, it is 82 + 160 + 8 = 250.
    setFixedSize(DialUpLogMemo->geometry().right() + 1 + Margin, last->geometry().bottom() + 1 + Margin);
    AdditionalSpeedButton->setText(additionalCaption(show));
}

bool TDialUpForm::logShown() const
{
    // The log starts at 82, exactly the height of the collapsed window, so the comparison must
    // stay strict and the layout numbers must change together.
    return height() > DialUpLogMemo->y();
}

QString TDialUpForm::additionalCaption(bool shown) const
{
    return form.LanguageText(TLanguageSection::GeneralMessages, 13086) +
           (shown ? QStringLiteral(" <<") : QStringLiteral(" >>"));
}

QString TDialUpForm::text(int id) const
{
    return StateTexts.value(id - StatePrefixText);
}
