// What the settings window's apply asks of the main window's areas.
#include <QSaveFile>
#include <QTimer>

#include "downloads/HistoryFileList.h"
#include "foundation/AppContext.h"
#include "foundation/FileOps.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/TrayArea.h"

void TMainForm::DropIndicatorActionExecute()
{
    // The area may be absent, and then the call has no effect. The other area calls below keep the
    // same rule.
    if (DropBasket)
        DropBasket->DropIndicatorActionExecute();
}

void TMainForm::ActivateTrayIcon()
{
    if (Tray)
        Tray->ActivateTrayIcon();
}

void TMainForm::ShowSpeedTrackBar(bool show)
{
    if (MainStatusBar)
        MainStatusBar->ShowSpeedTrackBar(show);
}

void TMainForm::RefreshHistoryTree()
{
    if (HistoryView)
        HistoryView->RefreshHistoryTree();
}

void TMainForm::SetHistoryLimit(qint32 records)
{
    if (History)
        History->MaxRecords = records;
}

void TMainForm::EnableMainTimer()
{
    // Starting a running QTimer would restart its interval, so repeated calls could keep pushing
    // the next tick back.
    if (Timer && !Timer->isActive())
        Timer->start();
}

// One host a line, as the start-up reads it.
void TMainForm::SetQKTopIgnoreList(const QStringList &hosts)
{
    // The list in memory changes first, so the new hosts hold for this session even if saving
    // fails.
    QKTopIgnoredSites = hosts;
    // QSaveFile collects the content in a temporary file and replaces the real one only on commit,
    // so a failed write leaves the old list in place.
    QSaveFile file(AppContext().DataDir + QStringLiteral("ignoreqktop.txt"));
    // Each host ends with a newline, the last one too; an empty list gives an empty file.
    QByteArray lines;
    for (const QString &host : hosts)
        lines += host.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || !CommitWhole(file, lines))
        qWarning("The ignore list of the download statistics was not saved: %s",
                 qUtf8Printable(file.errorString()));
}
