#pragma once

#include <QString>
#include <QStringList>

class TMainForm;

// The download-statistics report: finished public downloads queued by their records and sent one per
// tick, with an MP3 file's tags and playing time, to the report address of the settings. Nothing leaves
// the machine while that address is empty or not https.
class TStatisticsReport
{
public:
    explicit TStatisticsReport(TMainForm &form);

    // Download ids, oldest first, each once.
    QStringList Queue;

    void QueueReport(qint32 downloadID);
    // Sends the report of the oldest queued download still reportable; at most one.
    void SendNext();
    // Whether host is (or contains) a host of the fixed or the user's list of hosts never reported.
    bool IsExcluded(const QString &host) const;

private:
    TMainForm &form;
};
