/*
 * Tells the user about failures and, when the network fails, decides whether the stopped downloads
 * go on. AppException records that an error took place and shows the text of the exception.
 * ReportNetworkError stops the whole list first, then picks a message box by the dial-up schedule,
 * the error text and the reconnect option, and resumes downloads on a yes. A flag on the form
 * makes network failures that arrive during this work return at once.
 */
#include "mainwindow/MainF.h"

#include <QScopeGuard>

#include "downloads/DownloadFileList.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"

void TMainForm::AppException(const std::exception &error)
{
    const QString message = QString::fromUtf8(error.what());
    // Stored before the message is looked at, so a failure that shows no box still leaves HadError
    // set.
    AppSettingsStore().WriteSetting(QStringLiteral("HadError"), QStringLiteral("yes"));
    // A known harmless failure that the user can do nothing about.
    if (message == u"Invalid key material type")
        return;
    ShowMessageBox({.Icon = MessageBoxWarning, .Caption = AppContext().ApplicationTitle, .Text = message});
}

void TMainForm::ReportNetworkError(const QString &message)
{
    // The boxes below run their own event loops, in which further failures arrive.
    if (reportingNetworkError)
        return;
    reportingNetworkError = true;
    // The guard clears the flag on each of the returns below and on an exception; a flag left set
    // would silence later network failures.
    const auto done = qScopeGuard([this] { reportingNetworkError = false; });
    if (!DownloadList || !ProgrammOptions)
        return;
    const TProgrammOptions &options = *ProgrammOptions;
    const bool dialUpSchedule = CoreState().SchedulerRunning() && options.UseDialUp;
    QString stoppedIDs;
    // The first argument is true only for a dial-up schedule that does not cover all downloads,
    // the case that later resumes through QueueAll. The other cases resume from stoppedIDs, so
    // that just the downloads stopped here start again.
    DownloadList->StopAll(dialUpSchedule && !options.UseSheduleForAllDownloads, false, false, stoppedIDs);
    const QString caption = MainText(14051);
    if (dialUpSchedule) {
        const int answer = ShowMessageBox({.Icon = MessageBoxQuestion,
                                           .Caption = caption,
                                           .Text = MainText(14052).replace(QStringLiteral("%1"), message),
                                           .CountdownSeconds = 30,
                                           .Buttons = QStringLiteral("YES NO"),
                                           .DefaultButton = QStringLiteral("YES")});
        // Any answer but yes leaves the downloads stopped.
        if (answer != MessageBoxYes)
            return;
        if (options.UseSheduleForAllDownloads)
            DownloadList->StartByIDs(stoppedIDs, false, false);
        else
            DownloadList->QueueAll(true, true);
        return;
    }
    QueueEventSound(SoundError);
    if (message.contains(QLatin1String("10055"))) {
        ShowMessageBox(
            {.Icon = MessageBoxWarning, .Caption = caption, .Text = MainText(14090), .CountdownSeconds = 30});
    } else if (options.AutoReconnect) {
        const int answer = ShowMessageBox({.Icon = MessageBoxError,
                                           .Caption = caption,
                                           .Text = MainText(14101).replace(QStringLiteral("%1"), message),
                                           .CountdownSeconds = 15,
                                           .Buttons = QStringLiteral("YES CANCEL"),
                                           .DefaultButton = QStringLiteral("YES")});
        if (answer == MessageBoxYes)
            DownloadList->StartByIDs(stoppedIDs, false, false);
    } else {
        ShowMessageBox({.Icon = MessageBoxWarning,
                        .Caption = caption,
                        .Text = MainText(14053).replace(QStringLiteral("%1"), message),
                        .CountdownSeconds = 30});
    }
}
