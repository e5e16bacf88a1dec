#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QAction;
class QWidget;
class TDownloadFileData;
class TLogList;
class TMainForm;
struct TLogItem;

// The log panel below the download list, shown while UseLogAction is checked, and the saving of logs
// into log files.
// TODO: the log panel with its section tabs; until it exists log items are only kept by the records.
class TLogPanel final : public QObject
{
public:
    // Builds the panel, hidden, into parent.
    TLogPanel(TMainForm &form, QWidget *parent);

    QWidget *Panel = nullptr; // the widget "LogPanel"
    QAction *UseLogAction = nullptr;
    const TLogList *ShownLog = nullptr; // the log the log panel shows

    // Shows or hides the panel as the action's check mark says; the user's command (withSender) also
    // stores the choice in "UseLog".
    void UseLogActionExecute(bool withSender);
    void AppendLogItem(const TDownloadFileData *record, const TLogItem &item);
    // Rebuilds the log panel's section tabs from the shown download's log.
    void RefreshLogTabs();
    QList<int> LogColumnWidths() const;
    bool IsLogTabControlEnabled() const;
    // Adds up to count older rows of the shown log.
    void FillOlderLogRows(int count);
    // Shows the main window with the download's log.
    void ShowDownloadLog(qint32 id);
    void SaveLogToFile(const TLogList &log, const QString &defaultName);
    // Asks for a file in the data folder's "logs/" through ExportSaveDialog and writes the lines there.
    void SaveLinesToLogFile(const QStringList &lines, const QString &defaultName);
    // A whole log as lines of a log file: number, time and text, a text's further lines indented to it.
    static QStringList LogFileLines(const TLogList &log);

private:
    TMainForm &form;
};
