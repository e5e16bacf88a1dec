#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

// Where aria2c's JSON-RPC interface listens: a loopback port and the secret every call carries.
struct TRpcEndpoint
{
    quint16 Port = 0;
    QString Secret;
};

// What one call brought: the result, or aria2c's error message; neither when aria2c did not answer in time.
struct TRpcAnswer
{
    bool Answered = false;
    QJsonValue Result;
    QString Error;

    bool Succeeded() const { return Answered && Error.isEmpty(); }
    // aria2c's answer for a GID it does not know.
    bool UnknownJob() const { return Error.endsWith(QStringLiteral(" is not found")); }
};

// One call of method over HTTP/1.1 on 127.0.0.1, bounded by timeoutMs from connecting to the last byte,
// so that a hung aria2c never holds its caller. Blocking; usable on any thread.
TRpcAnswer CallAria2(const TRpcEndpoint &endpoint, const QString &method, QJsonArray params, int timeoutMs);
