/*
 * Turns a log into text lines, saves them to a file the user picks, and brings a download's row
 * into view when its log is asked for. SaveLogToFile builds the lines with LogFileLines and passes
 * them to SaveLinesToLogFile, which asks for the name and writes. Saving a log and showing one
 * both run inside guardedStep.
 */
#include "mainwindow/MainF.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/LogList.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/GuardedStep.h"

// TODO: the log panel with its section tabs; until it exists log items are only kept by the records.

void TMainForm::AppendLogItem(const TDownloadFileData *, const TLogItem &)
{
}

void TMainForm::RefreshLogTabs()
{
}

QList<int> TMainForm::LogColumnWidths() const
{
    return {};
}

bool TMainForm::IsLogTabControlEnabled() const
{
    return false;
}

QStringList TMainForm::LogFileLines(const TLogList &log)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList lines;
    for (const TLogItem &item : log.Items) {
        const QString head = QString::number(item.Number) + u' ' + LocalDateTimeText(item.Time, QLocale());
        // Blank text still splits into one empty part, so first() is valid and the item keeps its
        // line.
        const QStringList parts = item.Text.trimmed().split(lineBreak);
        lines.append(head + u' ' + parts.first().trimmed());
        // One more than the head, for the space after it: a head of 20 characters gives an indent
        // of 21, so further lines start under the first line's text.
        const QString indent(head.size() + 1, u' ');
        for (qsizetype k = 1; k < parts.size(); ++k)
            lines.append(indent + parts[k].trimmed());
    }
    return lines;
}

void TMainForm::SaveLogToFile(const TLogList &log, const QString &defaultName)
{
    // An empty log ends here, before a dialog opens.
    guardedStep("Log", "save the log", [&] {
        const QStringList lines = LogFileLines(log);
        if (!lines.isEmpty())
            SaveLinesToLogFile(lines, defaultName);
    });
}

void TMainForm::SaveLinesToLogFile(const QStringList &lines, const QString &defaultName)
{
    const QString folder = AppContext().DataDir + QStringLiteral("logs/");
    // The folder has to exist before the dialog starts in it.
    QDir().mkpath(folder);
    QFileDialog dialog(this, QString(), folder + defaultName);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({MainText(13211), MainText(13210)});
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QFile file(dialog.selectedFiles().first());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((lines.join(u'\n') + u'\n').toUtf8());
}

void TMainForm::ShowDownloadLog(qint32 id)
{
    guardedStep("Log", "show a download's log", [this, id] {
        if (!MainWindowShown())
            ShowMinimizeActionExecute(nullptr);
        // TODO: switch the log panel on through UseLogAction once the panel exists.
        TDownloadFileData *download = DownloadList && id > 0 ? DownloadList->FindByID(id) : nullptr;
        if (!download)
            return;
        // The row index counts only while downloads are listed, so the history and web views are
        // left even when it is 0 or more.
        if (download->RowIndex < 0 || CategoryView->IsHistoryView() || CategoryView->IsWebView())
            CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
        // Read again, since selecting the category can change it; a download still without a row
        // stays unselected.
        if (download->RowIndex >= 0) {
            DownloadView->SelectDownloadRow(download->RowIndex, false, true);
            DownloadView->ListView->setFocus();
            activateWindow();
        }
        // TODO: a download without a row has its log bound to the log panel (ShownLog, FillLogView).
    });
}
