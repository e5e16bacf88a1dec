#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include "transfer/ProxyDeclarations.h"

class TSOCKSEngine;

// The connection owner's connect handler, called again once a SOCKS 4 host lookup has finished: with the
// engine and its connection on success, with two null pointers when the name could not be resolved.
using TSOCKSResolvedHandler = std::function<void(TSOCKSEngine *engine, QTcpSocket *connection)>;

struct TSOCKSStart
{
    QByteArray Request; // to send to the proxy; empty while a host lookup runs
    int Error = 0;      // above 0: log LogText as an error and close the connection
    QString LogText;
};

struct TSOCKSReply
{
    QString LogText;
    QByteArray NextRequest;
    int Result = 0;       // 0 goes on, anything else fails the connection with LogText
    QString ReceivedText; // FormatReply of the answer decided on; empty while an answer is incomplete
    QByteArray Leftover;  // bytes after a complete answer; the target's first bytes once the tunnel is open
};

// Builds the SOCKS 4 and 5 handshake messages and decides on the proxy's answers by their second byte.
// Answers are framed: a chunk may hold part of an answer (nothing is decided until the answer is complete)
// or an answer followed by more bytes, which come back as Leftover.
class TSOCKSEngine : public QObject
{
public:
    enum : quint8
    {
        StateNew,
        StateGreetingSent,
        StateLoginSent,
        StateConnectSent,
        StateOpen
    };

    quint8 Version = ptSOCKS5; // a TProxyType: ptSOCKS4 or ptSOCKS5
    quint8 State = StateNew;
    QString TargetHost;
    quint16 TargetPort = 0;
    QString User;
    QString Password;
    std::optional<QHostInfo> ResolvedHost; // set only while OnResolved runs
    TSOCKSResolvedHandler OnResolved;
    QPointer<QTcpSocket> Connection;

    // Prepares the engine for a new connection to a proxy of the given type.
    void Reset(quint8 proxyType);
    TSOCKSStart Start(const QString &targetHost, quint16 targetPort, QTcpSocket *connection,
                      TSOCKSResolvedHandler onResolved, const QString &user, const QString &password);
    TSOCKSReply ProcessReply(const QByteArray &reply);
    QString FormatReply(const QByteArray &reply) const;

private:
    TSOCKSStart startSocks4();
    TSOCKSStart startSocks5();
    bool startLookup();
    bool answerContinues(quint8 code) const;
    int completeAnswerLength() const;
    void decideSocks4(quint8 code, TSOCKSReply &reply);
    void decideSocks5(quint8 code, TSOCKSReply &reply);
    QByteArray loginRequest() const;
    QByteArray connectRequest() const;

    QByteArray pending; // the part of an answer received so far
};

// Runs the SOCKS handshake on a connection to the proxy that is already up. The connection's owner logs
// what it reports and, once the tunnel is open, starts its own protocol with the leftover bytes first.
class SocksHandshake : public QObject
{
    Q_OBJECT
public:
    SocksHandshake(QTcpSocket *connection, const TProxySettings &proxy, const QString &targetHost,
                   quint16 targetPort, QObject *parent = nullptr);
    void start();
    // Reads what the proxy sent and the connection still holds; its owner calls it when the connection
    // closes, so that an answer that came with the close decides before the close does.
    void readPending();

signals:
    void sent(const QString &logText);
    void received(const QString &logText);
    void tunnelOpen(const QByteArray &leftover);
    void failed(const QString &logText);

private:
    void begin();
    void readAnswers();
    void readLastAnswers();
    void send(const QByteArray &request, const QString &logText);
    void stopListening();
    void fail(const QString &logText);

    QPointer<QTcpSocket> connection;
    TSOCKSEngine engine;
    TProxySettings proxy;
    QString targetHost;
    quint16 targetPort;
    bool listening = false;
};
