#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

class TDownloadFileData;
class TMyNode;
class TProgrammOptions;

// The one ordered list of downloads: it owns the records and keeps what they share (ids, cached
// counters, the flags that coordinate the queue pass with bulk commands).
class TDownloadFileList
{
public:
    explicit TDownloadFileList(TProgrammOptions *Options);
    virtual ~TDownloadFileList();
    TDownloadFileList(const TDownloadFileList &) = delete;
    TDownloadFileList &operator=(const TDownloadFileList &) = delete;

    // Sets the modified flag (the main timer saves) and publishes the total speed.
    void MarkModified();
    // Marks the cached counters stale; every state change does this.
    void ResetCounters();
    // When N differs from the last count, stores it and marks the counters stale.
    void CheckCountChanged(qint32 N);
    // Downloads that run now (a transfer, or an external download reported running); rebuilds Active
    // and External.
    qint32 GetActiveCount();
    // The sum of the speeds of the active downloads (as of the last GetActiveCount).
    qint32 GetTotalSpeed() const;

    // The record with id, or nullptr.
    TDownloadFileData *FindByID(qint32 ID) const;
    qint32 IndexOfID(qint32 ID) const;
    // Moves a download to the newest end of the list (the front when new items go first).
    void MoveToNewest(qint32 ID);

    // The two commands that records request from inside their state changes are virtual so that a
    // record's requests can be observed on their own.
    // The queue pass: decides which waiting downloads start. PreferredID of 0 or less means none.
    virtual void Schedule(bool Startup, qint32 PreferredID);
    // The delete command for a download id list ("<id> " each); true when one went to the trash.
    virtual bool DeleteByIDs(const QString &IDs, bool OnlyCompleted, bool DeleteFiles);

    TProgrammOptions *Options = nullptr;
    qint32 NextID = 1;
    bool Modified = false;
    qint32 LastCount = -1;
    qint32 SchedulerGate = 1; // the queue pass runs only while it is 1

    // Cached counters.
    enum TCounter
    {
        ActiveCounter,
        BusyCounter,
        BusyQueuedCounter,
        CompletedCounter,
        PausedCounter,
        QueuedCounter,
        CounterCount
    };
    std::array<bool, CounterCount> CounterStale{true, true, true, true, true, true};
    std::array<qint32, CounterCount> CounterValue{};

    QString NumberingBase; // the numbering memo of automatically numbered names
    qint32 NumberingLast = 0;
    std::vector<std::unique_ptr<TDownloadFileData>> Items;
    QList<TDownloadFileData *> Active;
    QList<TDownloadFileData *> External;
    bool BulkStop = false;
    bool AnyDownloading = false;
    TMyNode *DefaultNode = nullptr;
    bool QueuePassWanted = false;
    qint32 IdleLogCounter = 0;
    qint32 IdleLogBudget = 0;
    QString AskedMemo;        // markers of questions not to ask again, such as "14210,"
    QStringList TrustedHosts; // hosts whose server certificates the user accepted

private:
    bool isInTrash(const TDownloadFileData &record) const;
};
