#pragma once

#include <memory>

#include <QByteArray>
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
#include "transfer/TransferTypes.h"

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

// What an FTP section needs of the transfer that owns it. The FTP transfer implements it.
class IFTPSectionOwner
{
public:
    virtual ~IFTPSectionOwner() = default;

    // Log lines of the section's tab, and the phase shown for its slot
    // (0 connecting, 1 sending commands, 2 downloading).
    virtual void AddLog(qint32 logID, TLogKind kind, const QString &text) = 0;
    virtual void SetSectionStatus(qint32 subState, qint32 slot) = 0;
    virtual void RemoveLogTab(qint32 logID) = 0;

    // The part table.
    virtual const TPart &PartAt(qint32 part) = 0;
    virtual void RollbackPart(qint32 part) = 0;
    // The part starts a connection step that may take longer than the hang time-out.
    virtual void GrantHangGrace(qint32 part) = 0;

    // Sections and their sockets.
    virtual void DeleteSectionLater(qint32 slot) = 0;
    virtual bool SectionAllowed() = 0;
    virtual void NoteSectionRefused(qint32 slot) = 0;
    // Takes over a socket that may still be inside one of its own signals and frees it later.
    virtual void ParkSocket(QSslSocket *socket) = 0;

    // Errors, retries and the end of the transfer.
    virtual void IncErrorCount() = 0;
    // A reply or an error came: the transfer is no longer waiting for its first answer.
    virtual void ClearNoDataYet() = 0;
    // Non-zero when the download moved to a mirror.
    virtual qint32 SwitchToNextMirror() = 0;
    virtual void Stop(bool requeue) = 0;
    virtual void StopWithError(bool retry) = 0;
    virtual bool IsSizeQuery() const = 0;
    virtual qint32 AttemptPause() const = 0;

    // The whole transfer starts again (after its FTP TLS mode changed).
    virtual void Restart(qint32 delay) = 0;
    virtual bool AnySectionReceiving() const = 0;
    // The login window, after the server refused the login with reply.
    virtual void AskLogin(const QString &reply) = 0;
    // The download's ID for notices; whether the transfer may open message windows now.
    virtual qint32 DownloadID() const = 0;
    virtual bool MayShowDialogs() const = 0;

    // What the replies taught: the size and date, whether the server resumes, which part a section fetches.
    virtual qint64 TotalSize() const = 0;
    virtual void ApplySizeReply(qint32 slot, const QString &reply, bool fromTransferStart,
                                const QString &fileName) = 0;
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
    // (0 folder, 1 file, 3 host root); the listing ended, or failed with a code.
    virtual bool IsListingFolder() const = 0;
    virtual bool FolderListInProgress() const = 0;
    virtual qint32 ListedFolderKind() const = 0;
    virtual void SetListedFolderKind(qint32 kind) = 0;
    virtual void FolderListed() = 0;
    virtual void OnFolderListFailed(qint32 code) = 0;

    // Folder downloads. The listing's entries as "dir "/"fil " lines (a listing arrived: the error count
    // starts again); the download's all-from-folder mark; going on with one entry of the folder; the
    // download folder of the entries; adding the entries as downloads; the list deletes this download.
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
    // Passive mode forced for this transfer after PORT was refused.
    virtual bool ForcedPassive() const = 0;
    virtual void ForcePassive() = 0;
    virtual void EndForcedPassive() = 0;
    // The program's options, and saving them after a change.
    virtual TProgrammOptions &Options() = 0;
    virtual void SaveOptions() = 0;
    // The HTTP version of requests to an HTTP proxy ("HTTP/1.1").
    virtual QString HTTPVersion() const = 0;

    // TLS: whether to go on with a server certificate that has the flagged problems; the client
    // certificate and key configured for the download.
    virtual bool AcceptCertificate(const QString &flags, const QString &details) = 0;
    virtual void GetClientCertificate(QString &certificateFile, QString &keyFile) = 0;
    virtual void SetClientCertificate(const QString &certificateFile, const QString &keyFile) = 0;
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

// The USER argument that names the target server to an FTP proxy, in the form its greeting asks for.
QString FormatFTPProxyUser(const QString &greeting, const QString &user, const QString &host, qint32 port);

// Texts of the reports of a missing remote file or folder (download messages).
inline constexpr qint32 FileMissingText = 20056;
inline constexpr qint32 FolderMissingText = 20063;

// One section of an FTP or FTPS download: a control connection to the server (directly, through an FTP
// proxy, an HTTP proxy's tunnel or a SOCKS proxy) that hands each complete reply to OnReply, sends
// commands, and retries after a pause when the connection fails. Everything runs on the GUI thread.
class TDownloadFTPSection : public QObject, public TDownloadSection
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
    // Closes the data and control connections; whether one was open.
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

    // Turns a folder listing into URLs and decides: the wanted file (1), nothing found (0, reported on
    // the next tick), one other entry (1) or several (their count; outside a transfer the folder is then
    // downloaded or offered, or the download stops with 0).
    qint32 ProcessListing(const QString &listing, bool duringTransfer);
    // Keeps only the line of name in a listing answered to "LIST -la " + name.
    bool FindEntryLine(QString &text, const QString &name) const;
    // A folder path whose listing was empty.
    void ReportNotFound();

    static QString FileNameOf(const QString &path);
    static QString DirectoryOf(const QString &path);

    // TDownloadSection
    qint32 Part() const override { return PartIndex; }
    bool IsReceiving() const override { return Received; }
    void Close() override { Stop(); }
    void Restart(bool closeSocket) override;
    bool WaitBeforeDelete() override;
    bool CanFree() const override { return IsIdle(); }

    qint32 RetryCountdown() const { return retryCountdown; }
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

    // Steps.
    void aimSocket(const QString &host, qint32 port);
    void startSocks();
    void socksOpen(const QByteArray &leftover);
    bool deliverReply(const QByteArray &bytes);
    void tunnelAnswered(const QString &reply);
    bool askClientCertificate(QAbstractSocket::SocketError error);
    void CloseControlSocket(bool force);
    bool closeDataConnections(bool free);
    void reportEnd();
    // The reply state machine's states and steps.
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
    // Asks for a data connection: "PASV", or "PORT" with a listening socket.
    virtual void RequestDataConnection();
    // Opens the passive data connection that a 227 reply names.
    void OpenPassiveData(const QString &reply);
    // Listens for the server's data connection in active mode.
    void ActivateListenSocket();
    void log(TLogKind kind, const QString &text);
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
    bool RestProbe = false;
    bool Resumable = false;
    bool SizeDone = false;
    bool ProtDone = false;
    bool PathIsFolder = false;
    bool NotFoundPending = false;
    QString ListingText;

    quint64 connectionNumber = 0; // tells events of an earlier connection from the current one
    bool socksNegotiating = false;
    bool tunnelAnswerPending = false;
    bool closeMark = false; // the socket's Tag: CloseControlSocket acts once per connection
    bool closingOurselves = false;
    bool disconnectHandled = false;
    bool certificateChecked = false;
    bool clientCertificateLoaded = false;

    friend struct FTPSectionBusy;
};

// Counts a running handler or operation, so that the owner never frees the section under it.
struct FTPSectionBusy
{
    explicit FTPSectionBusy(TDownloadFTPSection &section) : section(section) { ++section.Busy; }
    ~FTPSectionBusy() { --section.Busy; }
    TDownloadFTPSection &section;
};
