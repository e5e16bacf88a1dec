#include "mainwindow/LogPanel.h"

#include <QAction>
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
#include "foundation/Regk4z.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/MainF.h"

TLogPanel::TLogPanel(TMainForm &form, QWidget *parent) : form(form)
{
    Panel = new QWidget(parent);
    Panel->setObjectName(QStringLiteral("LogPanel"));
    Panel->hide();
    UseLogAction = new QAction(&form);
    UseLogAction->setObjectName(QStringLiteral("UseLogAction"));
    UseLogAction->setCheckable(true);
    connect(UseLogAction, &QAction::triggered, this, [this] { UseLogActionExecute(true); });
}

// TODO: the panel's stored height, its tab control, its splitter and its log come with the panel.
void TLogPanel::UseLogActionExecute(bool withSender)
{
    const bool on = UseLogAction->isChecked();
    Panel->setVisible(on);
    if (withSender)
        form.Settings->WriteSetting(QStringLiteral("UseLog"), on ? QStringLiteral("1") : QString());
}

void TLogPanel::AppendLogItem(const TDownloadFileData *, const TLogItem &) {}

void TLogPanel::RefreshLogTabs() {}

QList<int> TLogPanel::LogColumnWidths() const
{
    return {};
}

bool TLogPanel::IsLogTabControlEnabled() const
{
    return false;
}

void TLogPanel::FillOlderLogRows(int) {}

QStringList TLogPanel::LogFileLines(const TLogList &log)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList lines;
    for (const TLogItem &item : log.Items) {
        const QString head = QString::number(item.Number) + u' ' + LocalDateTimeText(item.Time, QLocale());
        const QStringList parts = item.Text.trimmed().split(lineBreak);
        lines.append(head + u' ' + parts.first().trimmed());
        const QString indent(head.size() + 1, u' ');
        for (qsizetype k = 1; k < parts.size(); ++k)
            lines.append(indent + parts[k].trimmed());
    }
    return lines;
}

void TLogPanel::SaveLogToFile(const TLogList &log, const QString &defaultName)
{
    guardedStep("Log", "save the log", [&] {
        const QStringList lines = LogFileLines(log);
        if (!lines.isEmpty())
            SaveLinesToLogFile(lines, defaultName);
    });
}

void TLogPanel::SaveLinesToLogFile(const QStringList &lines, const QString &defaultName)
{
    const QString folder = AppContext().DataDir + QStringLiteral("logs/");
    QDir().mkpath(folder);
    QFileDialog dialog(&form, QString(), folder + defaultName);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({form.MainText(13211), form.MainText(13210)});
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QFile file(dialog.selectedFiles().first());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((lines.join(u'\n') + u'\n').toUtf8());
}

void TLogPanel::ShowDownloadLog(qint32 id)
{
    guardedStep("Log", "show a download's log", [this, id] {
        if (!form.MainWindowShown())
            form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
        // TODO: switch the log panel on through UseLogAction once the panel exists.
        TDownloadFileData *download = form.DownloadList && id > 0 ? form.DownloadList->FindByID(id) : nullptr;
        if (!download)
            return;
        if (download->RowIndex < 0 || form.CategoryView->IsHistoryView() || form.CategoryView->IsWebView())
            form.CategoryView->SelectCategoryNode(TReservedNodeID::DefaultCategory);
        if (download->RowIndex >= 0) {
            form.DownloadView->SelectDownloadRow(download->RowIndex, false, true);
            form.DownloadView->ListView->setFocus();
            form.activateWindow();
        }
        // TODO: a download without a row has its log bound to the log panel (ShownLog, FillLogView).
    });
}
