/*
 * Makes one blocking JSON-RPC call to aria2c over a fresh loopback socket. CallAria2 sends what
 * request builds, gathers bytes until completeBody finds a whole reply, and has answerOf turn that
 * into a result or an error. A failed connection, a timeout, a reply that stays incomplete and a
 * body that is no JSON object all come back with Answered false.
 */
#include "Aria2Rpc.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include "transfer/AnswerFraming.h"

namespace {

constexpr qint64 MaxReplyBytes = 16 * 1024 * 1024;

QByteArray request(const TRpcEndpoint &endpoint, const QString &method, QJsonArray params)
{
    // aria2c expects the secret as the first parameter, ahead of the method's own.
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

// The body once the whole reply is there (its Content-Length reached); null before, and for a reply
// that frames its body by no length.
QByteArray completeBody(const QByteArray &reply)
{
    const qsizetype headerEnd = reply.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return {};
    // The + 2 keeps the line break that ends the last header: with the separator found at 34, the
    // headers are bytes 0 to 35 and the body starts at 38.
    const TAnswerFraming framing = ReadAnswerFraming(QByteArrayView(reply).first(headerEnd + 2));
    const QByteArray body = reply.mid(headerEnd + 4);
    return framing.Kind == TAnswerFraming::TKind::Length && body.size() >= framing.Length
               ? body.left(framing.Length)
               : QByteArray();
}

TRpcAnswer answerOf(const QByteArray &body)
{
    TRpcAnswer answer;
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (reply.isEmpty())
        return answer;
    answer.Answered = true;
    // An error without a message text becomes "error", since Succeeded takes an empty Error for
    // success.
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
        // Bytes already buffered are taken first, since waitForReadyRead would wait for new ones.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
        if (const QByteArray body = completeBody(reply); !body.isNull())
            return answerOf(body);
    }
    return {};
}
