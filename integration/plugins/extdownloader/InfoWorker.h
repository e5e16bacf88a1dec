#pragma once

#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>
#include <QWaitCondition>
#include <functional>

#include "Aria2Rpc.h"

// The plug-in's own thread for status reports: it asks aria2c about each requested job and hands the
// status text to post (which runs the one host command a plug-in thread may issue), so that the program's
// poll never waits on aria2c. A kept job it finds complete is noted in the kept jobs' store before its
// report goes.
class TInfoWorker : public QThread
{
public:
    explicit TInfoWorker(std::function<void(const QString &)> post);
    ~TInfoWorker() override;

    // Queues a report on download id's job gid; a request already waiting is not repeated.
    void Request(const QString &id, const QString &gid);
    // The aria2c to ask and the store of its kept jobs (KeptTorrents.h).
    void SetEndpoint(const TRpcEndpoint &endpoint, const QString &keptStore);
    // Ends the thread after the call in progress; the requests left are dropped.
    void Finish();

protected:
    void run() override;

private:
    bool take(QPair<QString, QString> &job, TRpcEndpoint &endpoint, QString &keptStore);

    std::function<void(const QString &)> post;
    QMutex mutex;
    QWaitCondition wake;
    QList<QPair<QString, QString>> requests;
    TRpcEndpoint current;
    QString store;
    bool finishing = false;
};
