#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include "foundation/URL.h"
#include "transfer/DownloadSection.h"
#include "transfer/FTPReplyFramer.h"
#include "transfer/PartTable.h"
#include "transfer/ProxyDeclarations.h"
#include "transfer/SpeedLimit.h"
#include "transfer/TransferTypes.h"

class QTcpServer;
class SocksHandshake;
class TProgrammOptions;

// The FTP TLS modes of a transfer.
enum class TFTPTLSMode : quint8
{
    Plain = 0,
    AuthSSL = 1, // explicit TLS started with "AUTH SSL"
    AuthTLS = 2, // explicit TLS started with "AUTH TLS"
    Implicit = 3,
};

// What an FTP section needs of the transfer that owns it beyond any section's host. The FTP transfer
// implements it.
class IFTPSectionOwner : public virtual ISectionHost
{
public:
    virtual void Stop(bool requeue) = 0;
    virtual qint32 AttemptPause() const = 0;

    // The whole transfer starts again (after its FTP TLS mode changed).
    virtual void Restart(qint32 delay) = 0;
    virtual bool AnySectionReceiving() const = 0;
    // The server refused a further connection for good: no more sections open than run now without it.
    virtual void CapSectionsBelowActive() = 0;
    // The login window, after the server refused the login with reply.
    virtual void AskLogin(const QString &reply) = 0;
    // The download's ID for notices; whether the transfer may open message windows now.
    virtual qint32 DownloadID() const = 0;
    virtual bool MayShowDialogs() const = 0;

    // What the replies taught: the size and date, whether the server resumes, which part a section fetches.
    // True when the reply gave the size.
    virtual bool ApplySizeReply(qint32 slot, const QString &reply, bool fromTransferStart,
                                const QString &fileName) = 0;
    // The file's data went on past the size it was given: that size was not the file's.
    virtual void DataWentPastSize(qint32 slot) = 0;
    virtual void MarkResumable() = 0;
    virtual void MarkNotResumable(qint32 slot) = 0;
    virtual void NoteSectionPart(qint32 slot) = 0;
    virtual void SetPartStartFromReply(qint32 part, const QString &reply) = 0;
    // The remote path is sent whole rather than as a name in its folder.
    virtual bool UseFullPath() const = 0;
    virtual void SetUseFullPath(bool useFullPath) = 0;
    // The path was listed once, so later connections go straight to the file.
    virtual bool Listed() const = 0;
    virtual void SetListed(bool listed) = 0;

    // A folder listing for the site explorer: the listed folder's list state is "in progress"; its kind
    // (0 folder, 1 file, 3 host root); the listing ended, or failed with a code (1: the server refused the
    // folder with reply).
    virtual bool IsListingFolder() const = 0;
    virtual bool FolderListInProgress() const = 0;
    virtual qint32 ListedFolderKind() const = 0;
    virtual void SetListedFolderKind(qint32 kind) = 0;
    virtual void FolderListed() = 0;
    virtual void OnFolderListFailed(qint32 code, const QString &reply) = 0;

    // Folder downloads. The listing's entries as "dir "/"fil " lines (a listing arrived: the error count
    // starts again; a site-explorer listing is merged into the listed folder); the download's
    // all-from-folder mark; going on with one entry of the folder; the download folder of the entries;
    // adding the entries as downloads; the list deletes this download.
    virtual QStringList ParseListing(const QString &text) = 0;
    virtual bool AllFromFolder() const = 0;
    virtual void RestartWithURL(const QString &url) = 0;
    virtual QString FolderTarget() = 0;
    virtual void AddFolderFiles(const QStringList &urls, bool allFromFolder) = 0;
    virtual void DeleteFromList() = 0;

    // Modes and options.
    virtual TFTPTLSMode FTPTLSMode() const = 0;
    virtual void SetFTPTLSMode(TFTPTLSMode mode) = 0;
    virtual bool SecureData() const = 0;
    virtual void SetSecureData(bool secure) = 0;
    // The server refused to resume the TLS session on a data connection: from now on this transfer offers
    // TLS 1.2 at most, whose sessions resume again and again.
    virtual bool TLSCappedAt12() const = 0;
    virtual void CapTLSAt12() = 0;
    // Passive mode forced for this transfer after PORT was refused.
    virtual bool ForcedPassive() const = 0;
    virtual void ForcePassive() = 0;
    virtual void EndForcedPassive() = 0;
    // The program's options, and saving them after a change.
    virtual TProgrammOptions &Options() = 0;
    virtual void SaveOptions() = 0;
    // The HTTP version of requests to an HTTP proxy ("HTTP/1.1").
    virtual QString HTTPVersion() const = 0;
};

// The request that opens a tunnel to host:port through an HTTP proxy, with the proxy's Basic login when it
// has a user. Empty when the host, the port or the login holds a line break; refused then names the value.
QByteArray BuildFTPTunnelRequest(const QString &host, qint32 port, const TProxySettings &proxy,
                                 const QString &httpVersion, QString &refused);

// Whether reply is the reply of code: its first line starts with code and a blank, or a line after a CR LF
// does (the last line of a multi-line reply). A first line starting with code and "-" records the code
// in pendingCode and is no answer yet; a reply of code clears it.
bool ReplyHas(qint32 &pendingCode, const QString &reply, qint32 code);
// False when a line of reply starts with code and "-": the reply still goes on.
bool NoContinuationLine(qint32 code, const QString &reply);

// The address and port of a 227 reply: the six numbers between the first "(" and the following ")".
bool ParsePassiveReply(const QString &reply, QString &host, qint32 &port);
// "PORT h1,h2,h3,h4,p1,p2" for a listener at local:port; empty when local is no IPv4 address.
QString PortCommandText(const QHostAddress &local, quint16 port);
// Whether an active-mode data connection from peer comes from one of the expected addresses.
bool IsExpectedDataPeer(const QHostAddress &peer, const QList<QHostAddress> &expected);

// Whether the certificate that a data connection shows is the one the control connection showed, whose
// check (or the user's decision) then covers it.
bool ControlCertificateCovers(const QSslCertificate &control, const QSslCertificate &data);
// Whether a reply to the transfer command refuses a TLS data connection that did not resume the control
// connection's session.
bool RefusesUnresumedSession(const QString &reply);

// The USER argument that names the target server to an FTP proxy, in the form its greeting asks for.
QString FormatFTPProxyUser(const QString &greeting, const QString &user, const QString &host, qint32 port);

// Texts of the reports of a missing remote file or folder (download messages).
inline constexpr qint32 FileMissingText = 14590;
inline constexpr qint32 FolderMissingText = 20063;

// One section of an FTP or FTPS download: a control connection to the server (directly, through an FTP
// proxy, an HTTP proxy's tunnel or a SOCKS proxy) that hands each complete reply to OnReply, sends
// commands, and retries after a pause when the connection fails. Everything runs on the GUI thread.
class TDownloadFTPSection : public QObject, public TDownloadSection, public IDeferredReader
{
public:
    TDownloadFTPSection(IFTPSectionOwner *owner, qint32 logID);
    ~TDownloadFTPSection() override;

    void Setup(qint32 number, TURL *url, const TProxySettings *proxy, qint32 part);
    void Connect();
    void Reconnect() { Connect(); }
    // Sends line with CR LF; refuses a line holding CR, LF or NUL (the section fails) and logs secrets
    // masked. False when nothing was sent.
    bool SendCommand(const QString &line);
    // Sends the tunnel request to the URL's server and reads the proxy's answer as one unit.
    bool SendTunnelRequest();
    // Leaves plain text after "AUTH" was accepted: the TLS handshake starts, and the connect event follows.
    void StartControlTLS();
    // The reply state machine: each complete reply once, in order, without its last CR LF.
    virtual void OnReply(const QString &reply);
    // Closes the data and control connections; whether the end of one follows as an event, which reports
    // the section's end once it stops. A listener's close brings none.
    bool CloseAll(bool free);
    void CloseAndFree() { CloseAll(true); }
    void Fail(bool free);
    void ScheduleRetry(bool closeFirst, bool force);
    // The section's share of the transfer's one-second tick.
    void OnTick();
    // Stops for good: the section closes and asks its owner to delete it once.
    void Stop();
    bool IsConnected() const;
    bool IsIdle() const { return Busy <= 0; }
    // Lists another folder on the live connection.
    void ListAgain();
    // The last LIST has not had its final reply yet: a command sent now would take that reply for its own.
    bool ListReplyPending() const { return AwaitingListReply; }

    // Turns a folder listing into URLs and decides: the wanted file (1), nothing found (0, reported on
    // the next tick), one other entry (1) or several (their count; outside a transfer the folder is then
    // downloaded or offered, or the download stops with 0).
    qint32 ProcessListing(const QString &listing, bool duringTransfer);
    // Keeps only the line of name in a listing answered to "LIST -la " + name.
    bool FindEntryLine(QString &text, const QString &name) const;
    // The line of listing that is the file name's own entry; empty when none is.
    static QString OwnFileLine(const QString &listing, const QString &name);
    // A folder path whose listing was empty.
    void ReportNotFound();

    // Runs the data read that the speed limiter deferred.
    void ResumeRead() override;
    // Empties what the data connection still holds (at most a few reads): with deliver into the part or
    // the listing, otherwise dropped.
    void DrainData(bool deliver);

    static QString FileNameOf(const QString &path);
    static QString DirectoryOf(const QString &path);

    // TDownloadSection
    qint32 Part() const override { return PartIndex; }
    bool IsReceiving() const override { return Received; }
    void Close() override { Stop(); }
    void Restart(bool closeSocket) override;
    bool WaitBeforeDelete() override;
    bool CanFree() const override { return IsIdle(); }
    qint32 RetrySeconds() const override { return retryCountdown; }

    qint32 RetryCountdown() const { return retryCountdown; }
    qint32 LogTabID() const { return LogID; }
    // The transfer starts the receiving flags afresh.
    void ClearReceived() { Received = false; }
    const QString &Verb() const { return verb; }

private:
    // Socket events.
    void OnControlConnecting();
    void onTcpConnected();
    void OnControlConnect();
    void onEncrypted();
    void OnControlRead();
    void OnControlError(QAbstractSocket::SocketError error);
    void OnControlDisconnect();
    void OnCertificateValidate(const QList<QSslError> &errors);
    void takeSessionTicket(const QSslSocket &socket);
    QSsl::SslProtocol tlsProtocol() const;

    // Steps.
    void aimSocket(const QString &host, quint16 port);
    void startSocks();
    void socksOpen(const QByteArray &leftover);
    bool deliverReply(const QByteArray &bytes);
    void tunnelAnswered(const QString &reply);
    bool askClientCertificate(QAbstractSocket::SocketError error);
    void CloseControlSocket(bool force);
    // Drains and closes the data connection and the listener; whether the data connection's end follows.
    bool closeDataConnections();
    // A transfer command was refused: its data connection and listener go, and the next command opens its
    // own.
    void dropDataConnections();
    bool gone();
    void reportEnd();
    // The reply state machine's states and steps.
    void dispatchReply(const QString &reply);
    void onGreeting(const QString &reply);
    void onAuth(const QString &reply);
    void onUser(const QString &reply);
    void onPass(const QString &reply);
    void onType();
    void onProt(const QString &reply);
    void protOrData();
    void onRest(const QString &reply);
    void onSize(const QString &reply);
    void onCwd(const QString &reply);
    void onListingCwd(const QString &reply);
    void onPort(const QString &reply);
    void onPasv(const QString &reply);
    void onList(const QString &reply);
    void onRetr(const QString &reply);
    void loginRefused(const QString &reply, bool afterUser);
    void sendUser();
    void sendRetr();
    void sendListing(const QString &command);
    void cwdStepA();
    void cwdStepB();
    void internalReply(const QString &state, const QString &reply);
    void markPathFolder();
    void startReceiving();
    void adjustPassiveOnce();
    // Reports that the remote file (or, from a listing, the folder) does not exist and stops the transfer.
    void ReportFileMissing(qint32 messageID);
    bool has(const QString &reply, qint32 code);
    QStringList listingURLs(const QString &listing, QString &lastLine) const;
    qint32 downloadFolder(const QStringList &urls);
    void writeFolderList(const QString &listFile, const QStringList &urls) const;
    // Asks for a data connection: "PASV", or "PORT" with a listening socket.
    virtual void RequestDataConnection();
    // Opens the passive data connection that a 227 reply names.
    void OpenPassiveData(const QString &reply);
    // Listens again on the port announced last when the listener was closed in between.
    void ActivateListenSocket();
    // Data connections.
    qint32 NextDataPort();
    // Listens on the control connection's local address; the port, 0 when the section failed instead.
    qint32 Listen();
    void CreateDataSocket(const QString &host, qint32 port);
    void SendTransferCommand();
    void OnDataConnect();
    void dataRouteOpen();
    void startDataSocks();
    void readTunnelAnswer();
    void OnDataClientConnect(qintptr descriptor);
    void OnDataDisconnect();
    void OnDataError(QAbstractSocket::SocketError error);
    void readData(bool fromSocket);
    void readFileData();
    void moveFileData();
    void listingEnded();
    void mergeListing(const QString &text);
    // The reply makes the section give up: the server's words are the reason.
    void refuse(const QString &reply);
    // A 5xx reply to the login or the session's set-up is the server's last word: the download ends with
    // it, unless another section receives. Another reply, or one under error ignoring, is tried again.
    void refuseForGood(const QString &reply);
    // While another section receives, a connection the server refused for good closes alone: true when it
    // did.
    bool leaveToReceivingSections(const QString &answer);
    static QString lastLine(const QString &reply);
    void refuseLongListing();
    void listingDescribesFile(const QString &listing, qint32 count);
    bool sizeInsteadOfListing();
    void emptyListing();
    void fileDataEnded();
    // The part's data reached its end; the part that ends the file waits for the end of the data.
    void partDataComplete();
    bool endsTheFile(const TPart &part) const;
    // Whether count more bytes of the section's part go past the end of the file's size.
    bool passesFileEnd(qint64 count) const;
    bool awaitingFileEnd() const;
    void dataPastFileEnd();
    void closeWholeFileData();
    void completePart();
    void failTransfer();
    bool dataConnectionOpen() const;
    // An error reply to the RETR while the data connection is open: what it still carries is taken first.
    void refuseAfterData();
    void receivingControlLost();
    void transferConfirmed();
    void CloseDataSocket();
    void adoptDataSocket(QSslSocket *socket, bool passive);
    // Secures the data connection as a TLS client resuming the control connection's session; the reads
    // go on once it is encrypted.
    void startDataTLS();
    void onDataEncrypted();
    void onDataCertificateValidate(const QList<QSslError> &errors);
    // A transfer command refused for an unresumed TLS session; false when the reply is another.
    bool sessionReuseRefused(const QString &reply);
    bool deferDataEnd();
    void runDeferredDataEnd();
    void dataEnded();
    void endSecuredData();
    void boundDataReads();
    void releaseDataSocket();
    void releaseListenSocket();
    QList<QHostAddress> expectedDataPeers() const;
    QString dataPeerText() const;
    void noteBytesRead(qint64 count);
    void log(TLogKind kind, const QString &text);
    // An error line of the log and the reason the download shows for it.
    void fail(const QString &text, const TShownReason &reason);
    QString numbered(const QString &text) const;

    IFTPSectionOwner *owner;
    qint32 LogID;
    QSslSocket *ControlSocket; // owned; parked with the owner at the end
    std::unique_ptr<SocksHandshake> ControlSocks;
    TFTPReplyFramer framer;
    TURL *URL = nullptr;
    const TProxySettings *Proxy = nullptr;
    qint32 Number = 0;
    qint32 PartIndex = 0;
    bool ViaProxy = false;

    QString verb;
    QString CommandLine;
    qint64 RestOffset = 0;
    qint32 retryCountdown = 0;
    quint32 attempt = 0; // of the transfer, joined at the last connect
    qint32 ErrorCode = 0; // 666 while a closed control connection counts as an error
    qint32 DeleteDelay = 0;
    qint32 Busy = 0;
    qint32 PendingCode = 0; // the code of a multi-line reply whose first line arrived
    bool ReceivingFile = false;
    bool ListingMode = false;
    bool GreetingContinued = false;
    bool Passive = false;
    bool ProxyLogin = false;
    bool Received = false;
    bool Stopping = false;
    bool EndReported = false;
    bool ListingReady = false;
    bool ListReplyDone = false;
    bool AwaitingListReply = false;
    bool RestProbe = false;
    bool Resumable = false;
    bool SizeDone = false;
    bool ProtDone = false;
    bool PathIsFolder = false;
    bool NotFoundPending = false;
    QByteArray ListingBytes; // the LIST answer as it arrives, decoded once whole
    qsizetype ListingLines = 0;
    QString ListingText; // a whole listing that waits for the next tick
    // A site-explorer listing whose data ended before the server's completion reply, which makes it one.
    QString HeldListing;
    bool ListingHeld = false;

    // The data connection: the passive socket, or the connection accepted in active mode.
    QSslSocket *DataSocket = nullptr;
    QTcpServer *ListenSocket = nullptr;
    std::unique_ptr<SocksHandshake> DataSocks;
    QString DataHost; // the target behind a tunnel or SOCKS proxy
    qint32 DataPort = 0;
    qint32 LastDataPort = 0;
    QByteArray TunnelAnswer;
    QList<QHostAddress> urlHostAddresses; // the server's addresses, once resolved
    quint64 dataConnectionNumber = 0;
    bool DataReadsOff = false;
    bool DataClosed = true; // the end of the current data connection was handled
    // A data connection was closed unused: the server may still answer its close.
    bool DroppedOpenData = false;
    bool TunnelSent = false;
    bool DrainingRead = false;
    bool DeferredRead = false;
    bool PassiveData = true; // the data socket was opened by us, not accepted
    bool DataAccepted = false;
    bool TransferConfirmed = false;  // 226 or 250 to the RETR
    bool AwaitingConfirmation = false; // an open-ended part's data ended before the server confirmed them
    bool TransferRefused = false;      // an error reply to the RETR came while its data were still coming
    bool RestartRequested = false;   // the listing sent the download elsewhere

    quint64 connectionNumber = 0; // tells events of an earlier connection from the current one
    bool socksNegotiating = false;
    bool tunnelAnswerPending = false;
    bool closeMark = false; // the socket's Tag: CloseControlSocket acts once per connection
    bool closingOurselves = false;
    bool disconnectHandled = false;
    bool certificateChecked = false;
    bool clientCertificateLoaded = false;
    // The control connection's latest TLS session, offered by every data connection. Under TLS 1.3 a
    // server may take each ticket once, so a newer one replaces it whenever one arrives.
    QByteArray SessionTicket;
    bool DataEncrypted = false;
    qint64 DataBytes = 0;         // read over the current data connection
    bool DataEndDeferred = false; // its end waits for the reply to the transfer command

    friend struct FTPSectionBusy;
};

// Counts a running handler or operation, so that the owner never frees the section under it.
struct FTPSectionBusy
{
    explicit FTPSectionBusy(TDownloadFTPSection &section) : section(section) { ++section.Busy; }
    ~FTPSectionBusy() { --section.Busy; }
    TDownloadFTPSection &section;
};
