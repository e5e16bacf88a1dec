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
// poll never waits on aria2c.
class TInfoWorker : public QThread
{
public:
    explicit TInfoWorker(std::function<void(const QString &)> post);
    ~TInfoWorker() override;

    // Queues a report on download id's job gid; a request already waiting is not repeated.
    void Request(const QString &id, const QString &gid);
    void SetEndpoint(const TRpcEndpoint &endpoint);
    // Ends the thread after the call in progress; the requests left are dropped.
    void Finish();

protected:
    void run() override;

private:
    bool take(QPair<QString, QString> &job, TRpcEndpoint &endpoint);

    std::function<void(const QString &)> post;
    QMutex mutex;
    QWaitCondition wake;
    QList<QPair<QString, QString>> requests;
    TRpcEndpoint current;
    bool finishing = false;
};
