/*
 * Sends one GET or form POST and wraps the answer in tagged text: the body itself, or the path of
 * the file that received it. Start chooses the method by whether there is post data. Blocks are
 * then gathered in memory or in the file, depending on filePath, and the end of the request builds
 * Result from them.
 */
#include "transfer/HTTPsURLThread.h"

THTTPsURLThread::THTTPsURLThread(QObject *owner, const QString &url, const QString &filePath,
                                 TCallback callback)
    : TOneShotThread(owner, url, std::move(callback)), filePath(filePath)
{
}

void THTTPsURLThread::Start(QObject *owner, const QString &url, const QString &postData,
                            const QString &filePath, const QString &referer, const QString &cookie,
                            const QString &userAgent, qint32 /*httpVersion*/, const TProxySettings *proxy,
                            TCallback callback)
{
    TOneShotSetup setup = threadSetup(url, referer, cookie, userAgent, proxy);
    auto *thread = new THTTPsURLThread(owner, url, filePath, std::move(callback));
    if (postData.isEmpty()) {
        thread->send(setup, TOneShotMethod::Get);
        return;
    }
    QString form = postData;
    // The fields come one per line: "a=1\r\nb=2" is sent as "a=1&b=2". Nothing is escaped here.
    form.replace(QLatin1String("\r\n"), QLatin1String("&"));
    setup.ContentType = QStringLiteral("application/x-www-form-urlencoded");
    thread->send(setup, TOneShotMethod::Post, form.toUtf8());
}

void THTTPsURLThread::dataArrived(const QByteArray &block)
{
    // The first block with data replaces the file at filePath, so an empty answer leaves an older
    // file in place.
    if (block.isEmpty())
        return;
    if (filePath.isEmpty()) {
        body += block;
        return;
    }
    if (!file.isOpen()) {
        QFile::remove(filePath);
        file.setFileName(filePath);
        if (!file.open(QIODevice::WriteOnly))
            qWarning("Cannot store the answer in %s: %s", qPrintable(filePath),
                     qPrintable(file.errorString()));
    }
    if (file.isOpen())
        file.write(block);
}

void THTTPsURLThread::requestEnded(bool complete)
{
    // Read before close, which resets it. Without it, an older file at filePath would be reported
    // as downloaded.
    const bool received = file.isOpen();
    file.close();
    if (!complete)
        return;
    if (filePath.isEmpty())
        Result += QStringLiteral("<DataFromServer>") + QString::fromUtf8(body) +
                  QStringLiteral("</DataFromServer>");
    else if (received && QFile::exists(filePath))
        Result += QStringLiteral("<DownloadedFileName>") + filePath + QStringLiteral("</DownloadedFileName>");
}
