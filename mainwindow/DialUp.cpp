/*
 * Dials, watches and hangs up a dial-up line for the transfers, with one action as its button.
 * DialActionUpdate makes the remote-access object if need be, takes over a line opened elsewhere
 * and refreshes the action's picture and text. DialTag carries the stage between calls: a hang-up
 * or an adoption attempt sets it to the start of a pause, and CountDialPause steps it back to
 * ready. The outcome of a dial is passed on to the download list and to the update check's
 * transfer.
 */
#include "mainwindow/DialUp.h"

#include <QAction>
#include <QMenu>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "integration/DialUpF.h"
#include "integration/FastUpdateF.h"
#include "integration/myras.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/UpdateCheck.h"
#include "platform/HandOverFrame.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int DialUpOptionsPage = 3;
constexpr int LastPauseTag = -3;

} // namespace

TDialUp::TDialUp(TMainForm &form, TDialUpParts parts) : QObject(&form), form(form), parts(std::move(parts))
{
    DialAction = form.NewAction("DialAction");
    connect(DialAction, &QAction::triggered, this, &TDialUp::DialActionExecute);
    form.MainMenu->ActionMenu->addAction(DialAction);
}

TDialUp::~TDialUp() = default;

bool TDialUp::InitDialUp()
{
    // True means that this very call made the object; when Ras exists already the answer is false,
    // so a caller that wants to know whether dial-up is available has to look at Ras.
    if (Ras)
        return false;
    if (IsRasAvailable())
        Ras = parts.NewRemoteAccess ? parts.NewRemoteAccess() : std::make_unique<TMyRas>();
    if (Ras)
        return true;
    // The option is cleared in memory and in the stored settings together, so that the two agree.
    if (form.ProgrammOptions && form.ProgrammOptions->UseDialUp) {
        form.ProgrammOptions->UseDialUp = false;
        form.Settings->WriteSetting(QStringLiteral("UseDialUp"), QStringLiteral("0"));
    }
    return false;
}

void TDialUp::StartDialUp()
{
    if (!form.ProgrammOptions)
        return;
    const TProgrammOptions &options = *form.ProgrammOptions;
    DialEntry(options.DialUpConnectionName,
              options.DialUpUseNumberRedialsNotLimited ? UnlimitedAttempts : options.DialUpNumberRedials,
              options.DialUpPauseBetweenRedial);
}

void TDialUp::DialEntry(const QString &entry, int attempts, int pauseSeconds)
{
    if (!Ras || !form.ProgrammOptions)
        return;
    // The window is made at the first dial and kept for later ones, which is why the other methods
    // test DialUpForm for null.
    if (!DialUpForm)
        DialUpForm = parts.NewDialUpWindow ? parts.NewDialUpWindow(form)
                                           : std::make_unique<TDialUpForm>(form, &form, *this);
    // A visible window keeps its running dial; a second request is dropped, not queued.
    if (!DialUpForm->IsVisible() && !entry.isEmpty())
        DialUpForm->StartDial(entry, *Ras, form.ProgrammOptions->GetCallbackNumber(), pauseSeconds, attempts);
}

void TDialUp::DialUpCancelled()
{
    if (TDownloadFile *reply = updateCheckTransfer())
        reply->CancelDialUpWait();
    if (form.DownloadList)
        form.DownloadList->StopAllUnmarked();
}

void TDialUp::DialUpConnected()
{
    if (TDownloadFile *reply = updateCheckTransfer())
        reply->ResumeAfterDialUp();
    if (form.DownloadList)
        form.DownloadList->ResumeMarked();
    // Queued, as the plug-ins hear of the connection only once the dial window's handler is done.
    THandOverFrame frame;
    frame.Message = ConnectMessageName;
    frame.Origin = ProgramOrigin;
    // The frame is captured by value because the local one is gone by the time the queued call
    // runs.
    QMetaObject::invokeMethod(&form, [&form = form, frame] { form.DefaultHandler(frame); }, Qt::QueuedConnection);
}

void TDialUp::MarkDialWindowMinimised()
{
    if (DialUpForm)
        DialUpForm->SetTag(IDialUpWindow::MinimisedTag);
}

void TDialUp::ReleaseDialWindowMark()
{
    if (!DialUpForm)
        return;
    // The tag has to be read before it is reset to 0 below, as it decides whether the window
    // closes.
    if (DialUpForm->Tag() == IDialUpWindow::CloseOnShowTag)
        DialUpForm->PressCancel();
    DialUpForm->SetTag(0);
}

void TDialUp::CloseDialWindow()
{
    if (dialWindowVisible())
        DialUpForm->PressCancel();
}

bool TDialUp::IsConnectionUp()
{
    if (!IsInternetConnected())
        return false;
    const TProgrammOptions *options = form.ProgrammOptions.get();
    // Without options, with dial-up off, or when another connection may serve, the route found
    // above is enough.
    if (!options || !options->UseDialUp || options->DontConnectIfOtherConnectionActive)
        return true;
    return Ras && FindRasConnection(options->DialUpConnectionName, Ras->Connection);
}

void TDialUp::CheckDialUpConnection()
{
    const TProgrammOptions *options = form.ProgrammOptions.get();
    if (!options || !options->UseDialUp || form.Tick->ActiveDownloads < 1 || !Ras || dialWindowVisible())
        return;
    if (Ras->ConnectionLost())
        form.ReportNetworkError(QStringLiteral("Connection failed"));
}

void TDialUp::CountDialPause()
{
    // Starting from -8, six calls bring the tag to -2, which is ReadyTag and lies outside the
    // range, so the count stops there by itself.
    if (DialTag >= PauseStartTag && DialTag <= LastPauseTag)
        ++DialTag;
}

void TDialUp::DialActionUpdate()
{
    // DialTag starts at 0, above ReadyTag, so the first update tries to make Ras. The tag becomes
    // -2 whether or not that works, and a failed attempt is not repeated at each update.
    if (DialTag > ReadyTag && !Ras) {
        DialTag = ReadyTag;
        DialAction->setEnabled(InitDialUp());
    } else if (Ras) {
        const TProgrammOptions &options = *form.ProgrammOptions;
        DialAction->setEnabled(true);
        if (!Ras->Connection) {
            // A connection of the entry made outside the program is taken over, then left alone a while.
            if (options.UseDialUp && DialTag == ReadyTag && !options.DialUpConnectionName.isEmpty()) {
                DialTag = PauseStartTag;
                FindRasConnection(options.DialUpConnectionName, Ras->Connection);
            }
            // Reached when Ras was made before the first update, with the tag still at 0. Adoption
            // can then begin with the next update.
            if (DialTag == 0)
                DialTag = ReadyTag;
        } else if (CoreState().TickCount != LastDialCheckTick) {
            // The update may run several times within one tick, so the line is checked at most
            // once per TickCount value.
            LastDialCheckTick = CoreState().TickCount;
            Ras->ConnectionLost();
        }
        // DialActionHint reads this property back, so it must be set before the hint is built.
        DialAction->setProperty("ImageIndex", Ras->Connection ? ConnectedImage : DisconnectedImage);
    }
    const QString hint = DialActionHint();
    // While a line is up the command hangs it up, and its caption says so and names the line.
    DialAction->setText(DialAction->property("ImageIndex").toInt() == ConnectedImage ? hint : form.KeptTexts[11245]);
    TMainForm::SetActionHint(DialAction, hint);
}

void TDialUp::DialActionExecute()
{
    const TProgrammOptions &options = *form.ProgrammOptions;
    if (options.UseDialUp && Ras && Ras->Connection) {
        // The pause is set before hanging up, because an update that found the tag at ready and no
        // connection would look for the same line again and take it over.
        DialTag = PauseStartTag;
        if (dialWindowVisible())
            DialUpForm->PressCancel();
        else
            Ras->HangUp();
        // Cancelling runs the dial window's handlers, which may have set the tag meanwhile.
        DialTag = PauseStartTag;
    } else if (options.UseDialUp && Ras && !options.DialUpConnectionName.isEmpty()) {
        StartDialUp();
    } else {
        form.ShowOptionsDialog(DialUpOptionsPage);
    }
}

QString TDialUp::DialActionHint() const
{
    const TProgrammOptions *options = form.ProgrammOptions.get();
    const QString name = options ? options->DialUpConnectionName : QString();
    if (DialAction->property("ImageIndex").toInt() == ConnectedImage)
        return QString(form.KeptTexts[11247]).replace(QStringLiteral("%1"), name);
    if (options && options->UseDialUp && !name.isEmpty())
        return QString(form.KeptTexts[11246]).replace(QStringLiteral("%1"), name);
    return form.KeptTexts[11245];
}

// The update check's reply is no download of the list, so the list's stop and resume miss it.
TDownloadFile *TDialUp::updateCheckTransfer() const
{
    // Null when the update window, its reply or the reply's transfer does not exist, and the
    // callers then skip the update check.
    const TFastUpdateForm *window = form.UpdateCheck->Window;
    return window && window->ReplyDownload ? window->ReplyDownload->Transfer : nullptr;
}

bool TDialUp::dialWindowVisible() const
{
    return DialUpForm && DialUpForm->IsVisible();
}
