#include "Aria2Rpc.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace {

constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

QByteArray request(const TRpcEndpoint &endpoint, const QString &method, QJsonArray params)
{
    params.prepend(QStringLiteral("token:") + endpoint.Secret);
    const QJsonObject call{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                           {QStringLiteral("id"), QStringLiteral("tarvelo")},
                           {QStringLiteral("method"), method},
                           {QStringLiteral("params"), params}};
    const QByteArray body = QJsonDocument(call).toJson(QJsonDocument::Compact);
    return "POST /jsonrpc HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(endpoint.Port) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The body once the whole reply is there (its Content-Length reached); null before.
QByteArray completeBody(const QByteArray &reply)
{
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return {};
    const QByteArray header = reply.left(headerEnd).toLower();
    const qsizetype field = header.indexOf("\r\ncontent-length:");
    if (field < 0)
        return {};
    const qsizetype valueStart = field + qsizetype(sizeof("\r\ncontent-length:")) - 1;
    const qsizetype lineEnd = header.indexOf("\r\n", valueStart);
    bool ok = false;
    const qint64 length = header.mid(valueStart, lineEnd < 0 ? -1 : lineEnd - valueStart).trimmed().toLongLong(&ok);
    const QByteArray body = reply.mid(headerEnd + 4);
    return ok && body.size() >= length ? body.left(length) : QByteArray();
}

TRpcAnswer answerOf(const QByteArray &body)
{
    TRpcAnswer answer;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (reply.isEmpty())
        return answer;
    answer.Answered = true;
    if (reply.contains(QStringLiteral("error")))
        answer.Error = reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(
            QStringLiteral("error"));
    else
        answer.Result = reply.value(QStringLiteral("result"));
    return answer;
}

} // namespace

TRpcAnswer CallAria2(const TRpcEndpoint &endpoint, const QString &method, QJsonArray params, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), endpoint.Port);
    if (endpoint.Port == 0 || !socket.waitForConnected(int(deadline.remainingTime())))
        return {};
    socket.write(request(endpoint, method, std::move(params)));
    QByteArray reply;
    while (!deadline.hasExpired() && reply.size() < MaxReplyBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
        if (const QByteArray body = completeBody(reply); !body.isNull())
            return answerOf(body);
    }
    return {};
}
