#pragma once

#include <array>
#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QSsl>
#include <QSslError>
#include <QSslSocket>
#include <QString>

#include "foundation/URL.h"
#include "transfer/AnswerBodySkip.h"
#include "transfer/HTTPHeaderCollector.h"
#include "transfer/HTTPResponseAnalysis.h"
#include "transfer/DownloadSection.h"
#include "transfer/PartTable.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/SpeedLimit.h"
#include "transfer/TransferTypes.h"

class SocksHandshake;

// The protocols a TLS connection offers in each slot of the rotation that follows failed handshakes. Only
// TLS 1.2 and later exist on this platform, so the slots vary between the broad and the narrow choices.
inline constexpr std::array<QSsl::SslProtocol, 5> TLSVersionSets{
    QSsl::TlsV1_2OrLater, QSsl::TlsV1_2, QSsl::TlsV1_3OrLater, QSsl::TlsV1_2OrLater, QSsl::TlsV1_2};

// What an HTTP section needs of the transfer that owns it beyond any section's host. The HTTP
// transfer implements it.
class IHTTPSectionOwner : public virtual ISectionHost
{
public:
    virtual qint32 AttemptPause() const = 0;
    virtual bool NotUseHTTPCache() const = 0;

    // What goes into requests, and the analysis of the answers.
    virtual QByteArray PostData() const = 0;
    // What the servers' answers taught the transfer: the user agent, the range probe, the proxy login.
    virtual const THTTPAnswerFlags &AnswerFlags() const = 0;
    // The transfer's Digest nonce count: each answer with a qop counts it on.
    virtual qint32 &DigestNonceCounter() = 0;
    // The scheme the first request of a connection to url offers url's login in before any server asks
    // (1 Basic), or 0: not there.
    virtual quint8 LoginSchemeAtOnce(const TURL &url) const = 0;
    // The user's referer rules for url; referer comes in as the preset and stays without a rule.
    virtual void ApplyRefererRules(const QString &url, QString &referer) = 0;
    // Decides on a complete response header; the code the section acts on.
    virtual qint32 AnalyzeResponse(qint32 slot, const QByteArray &header, qint64 position) = 0;

    // The slot of the TLS protocol rotation that the next handshake uses.
    virtual qint32 TLSVersionIndex() const = 0;
    virtual void SetTLSVersionIndex(qint32 index) = 0;
};

// One connection of an HTTP or HTTPS download: fetches one part of the file, directly, through an HTTP
// proxy (the full address in the request line, or a CONNECT tunnel) or through a SOCKS proxy, over plain
// TCP or TLS. Breaks are rolled back and retried after a pause; everything runs on the GUI thread.
class TDownloadHTTPSection : public QObject, public TDownloadSection, public IDeferredReader
{
public:
    TDownloadHTTPSection(IHTTPSectionOwner *owner, qint32 logTabID);
    ~TDownloadHTTPSection() override;

    void Setup(qint32 sectionNumber, const TURL *url, const TProxySettings *proxy, qint32 part,
               const QString &referer, const QString &cookie, const QString &userAgent,
               const QString &httpVersion);
    void Connect();
    void Reconnect() { Connect(); }
    // Stops for good: the section closes and asks its owner to delete it.
    void Stop();

    // TDownloadSection
    qint32 Part() const override { return partIndex; }
    bool IsReceiving() const override { return Receiving; }
    void Close() override { Stop(); }
    // Closes an open connection, which then retries; a closed one with closeSocket is deleted.
    void Restart(bool closeSocket) override;

    // The owner's one-second tick: counts a pending retry down and reconnects when it runs out.
    void RetryTick();
    // Closes an open connection (nothing arrived yet counts as refused); whether it was open.
    bool CloseConnection();
    bool CanFree() const override { return BusyCount <= 0; }
    qint32 RetrySeconds() const override { return qMax(RetryCountdown, 0); }
    bool AwaitsRetry() const override { return RetryCountdown > 0 || RetryUnanswered; }
    bool WaitBeforeDelete() override;
    bool IsOpen() const;
    // Runs the read that the speed limiter deferred.
    void ResumeRead() override;

    // Read and written by the owner.
    bool Receiving = false;
    qint32 WaitTicks = 0; // 120: a section marked for deletion may go at once
    bool DeleteRequested = false;
    qint32 LogTabID = 0;
    TNTLMExchange NTLM;
    quint8 AuthScheme = 0; // 0 none, 1 Basic, 2 Digest
    QString DigestChallenge;
    QString DigestEntityText;
    bool SkipRangeOnce = false;
    qint32 TunnelState = 0; // 0 no tunnel, 1 CONNECT sent, 2 tunnel open

    // State, readable.
    qint32 SectionNumber = 0;
    qint32 LastStatus = 0;
    qint32 RetryCountdown = 0;
    bool RetryUnanswered = false; // failed, and no answer has come since
    quint32 Attempt = 0; // of the transfer, joined at the last connect
    QString HTTPVersion;
    bool UseProxy = false;
    bool HeaderReceived = false;
    bool BodyStarted = false;
    bool NotConnected = true;
    bool Stopping = false;
    bool TLSEstablished = false;
    qint32 TLSVersionIndex = 0;
    const QSslSocket *Socket() const { return socket; }

private:
    // Socket events.
    void HandleConnecting();
    void handleTcpConnected();
    void HandleConnect();
    void HandleSSLEstablished();
    void HandleCertificateValidate(const QList<QSslError> &errors);
    void HandleCertificateNeeded();
    void handleSocketDisconnected();
    void HandleDisconnect();
    void HandleError(QAbstractSocket::SocketError error);
    void HandleRead(bool fromSocket);

    // Steps.
    void startSocks();
    void tunnelOpen(const QByteArray &leftover);
    void readNow();
    void readBody();
    void moveBody();
    void noteBytesRead(qint64 count);
    bool partDone(const TPart &part);
    void finishPart();
    void ProcessHeader(const QByteArray &bytes);
    void nextNTLMRequest(const QByteArray &header, const QByteArray &body);
    void readPastPendingBody();
    void sendAfterPendingBody();
    void actOnStatus(qint32 code, const QByteArray &body);
    void afterWrite(bool complete);
    bool answerEnded();
    void SendRequest();
    QByteArray BuildRequest(QString &refused);
    void takeLoginScheme();
    QString refererToSend() const;
    QString BuildDigestResponse(const QString &challenge);
    QString buildNTLMMessage();
    void ScheduleRetry(bool closeFirst, bool shortRetry);
    void CloseSocket();
    void FinishReads(bool processPending);
    bool applyTLSFallback();
    bool coalescesReads() const;
    void loadClientCertificate();
    bool settledOrGone();
    bool leaving() const;
    void requestDeletion();
    void log(TLogKind kind, const QString &text);
    // An error line of the log and the reason the download shows for it.
    void fail(const QString &text, const TShownReason &reason);
    QString numbered(const QString &text) const;

    IHTTPSectionOwner *owner;
    qint32 partIndex = 0;         // -1 once the part is whole: the index is no longer this section's
    qint32 finishedPart = -1;     // the index the section completed, for the completion check
    QSslSocket *socket = nullptr; // owned; parked with the owner at the end
    std::unique_ptr<SocksHandshake> socks;
    bool socksOpen = false;
    const TURL *URL = nullptr;
    const TProxySettings *Proxy = nullptr;
    QString UserAgent;
    QString Cookie;
    QString Referer;
    TURL requestedOrigin{QString()}; // of the last request: AuthScheme answers its server
    QString connectHost; // the server or proxy of the current connection
    qint32 connectPort = 0;
    qint64 answerEnd = -1;   // file offset where the current answer's body ends, -1 while unknown
    bool restWanted = false; // the answer ended short of the part: the rest is asked for at once
    // The body of an answer that the next request on the connection waits for.
    std::optional<TAnswerBodySkip> pendingBody;
    THTTPHeaderCollector headerCollector;
    qint32 BusyCount = 0;
    bool Draining = false;
    bool DisconnectHandled = false;
    bool DeferredRead = false;
    bool coalescePending = false;
    bool closingMark = false;
    bool closingOurselves = false;
    bool certificateChecked = false;
    bool clientCertificateLoaded = false;
    quint64 connectionNumber = 0; // tells events of an earlier connection from the current one

    friend struct SectionBusy;
};
