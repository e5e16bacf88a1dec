#pragma once

#include <QList>
#include <QtGlobal>
#include <initializer_list>

#include "downloads/ServerLogin.h"

class TDownloadFileData;
class TDownloadFileList;

// One queue pass over a list: starts waiting downloads by priority while the limit allows, lets running
// downloads of lower priority give way, runs pending size queries and notices when all is done.
// The working lists hold ids: a start or stop may change other records, so each is looked up again.
class TQueuePass
{
public:
    TQueuePass(TDownloadFileList &List, bool Startup, qint32 PreferredID);
    void Run();

private:
    bool resumeAtStartup();
    bool askResume() const;
    void pauseWaitingDirectly();
    QList<qint32> queueRunningDirectly();
    void restartRunning(const QList<qint32> &ids);
    void restartSeeding();
    void startPreferred();
    void classify();
    void serveQueue(QList<qint32> &queue, std::initializer_list<QList<qint32> *> yieldingLists);
    void serveLowOrStopYielding();
    void resumePausedForOthers();
    bool runSizeQueries();
    void requeueRetryableErrors();
    void checkAllDone();

    qint32 active() const;
    static qint32 limitOf(const TDownloadFileData &record);
    bool blocked(TDownloadFileData &record) const;
    bool awaitsLoginAnswer(const TDownloadFileData &record) const;
    void holdIfAsked(const TDownloadFileData &record);
    void start(TDownloadFileData &record);
    TDownloadFileData *waiting(qint32 id) const;
    TDownloadFileData *takeYielding(QList<qint32> &yielding) const;
    bool displaceFor(QList<qint32> &queue, QList<qint32> &yielding);

    TDownloadFileList &list;
    const bool startup;
    const qint32 preferredID;
    QList<qint32> highQueue;
    QList<qint32> normalQueue;
    QList<qint32> lowQueue;
    QList<qint32> yieldingNormal; // the last running one in list order first
    QList<qint32> yieldingLow;
    QList<qint32> pausedForOthers;
    // Refused logins whose answer the user has not given yet: what would send them waits.
    QList<TServerLogin> unansweredLogins;
    bool started = false;
    bool highRunning = false;
    bool limitReached = false;
};
