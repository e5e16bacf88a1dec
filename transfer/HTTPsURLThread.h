#pragma once

#include <QFile>

#include "transfer/OneShotThread.h"

// One GET, or a form POST, whose body is kept in memory or stored in a file. The result holds the tags
// of a 200 response and, when the response arrived whole, "<DataFromServer>" with the body or
// "<DownloadedFileName>" with the file's path.
class THTTPsURLThread : public TOneShotThread
{
    Q_OBJECT
public:
    // postData: empty for a GET; its CR LF pairs become "&". filePath: empty keeps the body in memory.
    // httpVersion: 0 HTTP/1.0, 1 HTTP/1.1. The callback, when given, gets the result.
    static void Start(QObject *owner, const QString &url, const QString &postData, const QString &filePath,
                      const QString &referer, const QString &cookie, const QString &userAgent,
                      qint32 httpVersion, const TProxySettings *proxy, TCallback callback);

private:
    THTTPsURLThread(QObject *owner, const QString &url, const QString &filePath, TCallback callback);

    void dataArrived(const QByteArray &block) override;
    void requestEnded(bool complete) override;

    const QString filePath;
    QByteArray body;
    QFile file; // opened on the first block
};
