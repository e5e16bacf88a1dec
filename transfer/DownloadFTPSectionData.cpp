// The data connections of an FTP section: passive (we connect, directly or through the proxy) and active
// (the server connects to our listener), reading file data and listings, and how a connection's end
// completes, rolls back or retries the section's part.
#include <QHostInfo>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>

#include "foundation/LegacyCodePage.h"
#include "transfer/CertificateCheck.h"
#include "transfer/CipherOrder.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/FTPListing.h"
#include "transfer/HTTPRequest.h"
#include "transfer/ShownReasons.h"
#include "transfer/SocketReads.h"
#include "transfer/SocksEngine.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint32 DownloadFTPSectionDataSettledDeleteDelay = 120;
constexpr qint32 DownloadFTPSectionDataClosedAsError = 666;
constexpr qint32 FirstDataPort = 1500;
constexpr qint32 DataPortCount = 65535 - FirstDataPort; // up to 65534
constexpr int ListenAttempts = 3;
constexpr int DrainReads = 10;
constexpr int DeferredDataEndMs = 5000;
constexpr qsizetype MaxTunnelAnswer = 64 * 1024;
const QString InternalCWD = u"250 internal command"_s;

// Hands each connection the server makes to the section, which decides whether to keep it.
class TFTPListenSocket : public QTcpServer
{
public:
    explicit TFTPListenSocket(std::function<void(qintptr)> onIncoming) : onIncoming(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }

private:
    std::function<void(qintptr)> onIncoming;
};

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

bool ParsePassiveReply(const QString &reply, QString &host, qint32 &port)
{
    const qsizetype open = reply.indexOf(u'(');
    const qsizetype close = reply.indexOf(u')', open + 1);
    if (open < 0 || close < 0)
        return false;
    const QStringList fields = reply.mid(open + 1, close - open - 1).trimmed().split(u',');
    if (fields.size() != 6)
        return false;
    quint32 numbers[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        numbers[i] = fields[i].trimmed().toUInt(&ok);
        if (!ok || numbers[i] > 255)
            return false;
    }
    host = u"%1.%2.%3.%4"_s.arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
    port = qint32(numbers[4] * 256 + numbers[5]);
    return port != 0;
}

QString PortCommandText(const QHostAddress &local, quint16 port)
{
    bool isIPv4 = false;
    const quint32 address = local.toIPv4Address(&isIPv4);
    if (!isIPv4)
        return {};
    return u"PORT %1,%2,%3,%4,%5,%6"_s.arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff)
        .arg(port / 256)
        .arg(port % 256);
}

bool ControlCertificateCovers(const QSslCertificate &control, const QSslCertificate &data)
{
    return !data.isNull() && data == control;
}

bool RefusesUnresumedSession(const QString &reply)
{
    return reply.startsWith("522"_L1) || reply.contains("reuse"_L1, Qt::CaseInsensitive);
}

bool IsExpectedDataPeer(const QHostAddress &peer, const QList<QHostAddress> &expected)
{
    return std::any_of(expected.begin(), expected.end(),
                       [&](const QHostAddress &address) { return sameAddress(peer, address); });
}

void TDownloadFTPSection::RequestDataConnection()
{
    if (!Passive) {
        const QHostAddress local = ControlSocket->localAddress();
        if (!PortCommandText(local, 0).isEmpty()) {
            if (const qint32 port = Listen())
                SendCommand(PortCommandText(local, quint16(port)));
            return;
        }
        log(TLogKind::Information, numbered(u"Active mode needs IPv4, passive mode used"_s));
        Passive = true;
        owner->ForcePassive();
    }
    SendCommand(u"PASV"_s);
}

qint32 TDownloadFTPSection::NextDataPort()
{
    qint32 port;
    do
        port = FirstDataPort + qint32(QRandomGenerator::global()->bounded(DataPortCount));
    while (port == LastDataPort);
    LastDataPort = port;
    return port;
}

qint32 TDownloadFTPSection::Listen()
{
    DataClosed = false;
    DataAccepted = false;
    releaseListenSocket();
    ListenSocket = new TFTPListenSocket([this](qintptr descriptor) { OnDataClientConnect(descriptor); });
    const QHostAddress local = ControlSocket->localAddress();
    for (int attempt = 0; attempt < ListenAttempts; ++attempt) {
        const qint32 port = NextDataPort();
        if (ListenSocket->listen(local, quint16(port))) {
            if (ViaProxy && (Proxy->ProxyType == ptHTTPS || IsSocksProxy(*Proxy)))
                QHostInfo::lookupHost(URL->Host, this, [this](const QHostInfo &info) {
                    urlHostAddresses = info.addresses();
                });
            return port;
        }
    }
    fail(numbered(u"Can't listen for the data connection: "_s + ListenSocket->errorString()), {ShownReasonText::DataConnectionFailed, {}});
    Fail(true);
    return 0;
}

void TDownloadFTPSection::ActivateListenSocket()
{
    if (!ListenSocket || ListenSocket->isListening())
        return;
    DataClosed = false;
    DataAccepted = false;
    if (!ListenSocket->listen(ControlSocket->localAddress(), quint16(LastDataPort))) {
        fail(numbered(u"Can't listen for the data connection: "_s + ListenSocket->errorString()), {ShownReasonText::DataConnectionFailed, {}});
        Fail(true);
    }
}

// Through a tunnel or SOCKS the server connects from its own address; otherwise from the address the
// control connection reaches (the server, or the FTP proxy that relays the data).
QList<QHostAddress> TDownloadFTPSection::expectedDataPeers() const
{
    if (ViaProxy && (Proxy->ProxyType == ptHTTPS || IsSocksProxy(*Proxy))) {
        const QHostAddress literal(URL->Host);
        return literal.isNull() ? urlHostAddresses : QList<QHostAddress>{literal};
    }
    return {ControlSocket->peerAddress()};
}

void TDownloadFTPSection::OnDataClientConnect(qintptr descriptor)
{
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    auto socket = std::make_unique<QSslSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->setSocketDescriptor(descriptor))
        return;
    const quint16 port = ListenSocket->serverPort();
    if (DataAccepted) {
        log(TLogKind::Information, numbered(u"Second data connection to port %1 closed"_s.arg(port)));
        socket->abort();
        return;
    }
    if (!IsExpectedDataPeer(socket->peerAddress(), expectedDataPeers())) {
        fail(numbered(u"Data connection from unexpected address %1 closed"_s.arg(socket->peerAddress().toString())),
             {ShownReasonText::DataConnectionFailed, {}});
        socket->abort();
        return;
    }
    DataAccepted = true;
    DataReadsOff = false;
    log(TLogKind::Information, numbered(u"Data client connected to port %1"_s.arg(port)));
    adoptDataSocket(socket.release(), false);
    boundDataReads();
    if (owner->SecureData())
        startDataTLS(); // the FTP client is the TLS client, whichever side connected
    else if (DataSocket->bytesAvailable() > 0)
        readData(true);
}

void TDownloadFTPSection::OpenPassiveData(const QString &reply)
{
    QString announcedHost;
    qint32 port = 0;
    if (!ParsePassiveReply(reply, announcedHost, port)) {
        fail(numbered(u"No data address in the reply"_s), {ShownReasonText::DataConnectionFailed, {}});
        Fail(true);
        return;
    }
    if (owner->SecureData())
        SendTransferCommand();
    // The data come from the server the control connection reaches, whatever address the reply names:
    // a server must not send the download to another host.
    const QHostAddress controlPeer = ControlSocket->peerAddress();
    if (!ViaProxy && !sameAddress(QHostAddress(announcedHost), controlPeer))
        log(TLogKind::Information, numbered(u"The server named %1 for the data connection, %2 used"_s.arg(
                                       announcedHost, controlPeer.toString())));
    const bool tunnelled = ViaProxy && (Proxy->ProxyType == ptHTTPS || IsSocksProxy(*Proxy));
    CreateDataSocket(tunnelled ? URL->Host : controlPeer.toString(), port);
    const QString host = tunnelled ? Proxy->Host : controlPeer.toString();
    const qint32 targetPort = tunnelled ? Proxy->Port : port;
    log(TLogKind::Sent, numbered(u"Data socket connecting to %1:%2."_s.arg(host).arg(targetPort)));
    DataSocket->connectToHost(SocketHostName(host), quint16(targetPort));
}

void TDownloadFTPSection::CreateDataSocket(const QString &host, qint32 port)
{
    DataClosed = false;
    DataHost = host;
    DataPort = port;
    TunnelSent = false;
    TunnelAnswer.clear();
    auto *socket = new QSslSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    adoptDataSocket(socket, true);
    connect(socket, &QAbstractSocket::connected, this, [this, number = dataConnectionNumber] {
        if (number == dataConnectionNumber)
            OnDataConnect();
    });
}

void TDownloadFTPSection::adoptDataSocket(QSslSocket *socket, bool passive)
{
    releaseDataSocket();
    DataSocket = socket;
    PassiveData = passive;
    const quint64 number = ++dataConnectionNumber;
    connect(socket, &QAbstractSocket::disconnected, this, [this, number] {
        if (number == dataConnectionNumber)
            OnDataDisconnect();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, number](QAbstractSocket::SocketError error) {
        if (number == dataConnectionNumber)
            OnDataError(error);
    });
    connectSocketReads(*socket, *this, [this, number] {
        if (number == dataConnectionNumber)
            readData(true);
    });
    DataEncrypted = false;
    DataBytes = 0;
    DataEndDeferred = false;
}

void TDownloadFTPSection::startDataTLS()
{
    const quint64 number = dataConnectionNumber;
    connect(DataSocket, &QSslSocket::encrypted, this, [this, number] {
        if (number == dataConnectionNumber)
            onDataEncrypted();
    });
    connect(DataSocket, &QSslSocket::sslErrors, this, [this, number](const QList<QSslError> &errors) {
        if (number == dataConnectionNumber)
            onDataCertificateValidate(errors);
    });
    connect(DataSocket, &QSslSocket::newSessionTicketReceived, this, [this, number] {
        if (number == dataConnectionNumber)
            takeSessionTicket(*DataSocket);
    });
    QSslConfiguration tls = DataSocket->sslConfiguration();
    tls.setProtocol(tlsProtocol());
    tls.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    tls.setSessionTicket(SessionTicket);
    PreferFastCiphers(tls);
    // Servers that asked for a client certificate want the same one on every data connection.
    tls.setLocalCertificate(ControlSocket->localCertificate());
    tls.setPrivateKey(ControlSocket->privateKey());
    DataSocket->setSslConfiguration(tls);
    // An accepted connection has no peer name: the certificate must still name the URL's host.
    DataSocket->setPeerVerifyName(SocketHostName(URL->Host.trimmed()));
    DataReadsOff = true;
    DataSocket->startClientEncryption();
}

void TDownloadFTPSection::onDataEncrypted()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    DataEncrypted = true;
    DataReadsOff = false;
    takeSessionTicket(*DataSocket);
    log(TLogKind::Information,
        numbered(u"Data connection secured (%1)"_s.arg(DataSocket->sessionCipher().protocolString())));
    if (DataSocket->bytesAvailable() > 0)
        readData(true);
}

void TDownloadFTPSection::onDataCertificateValidate(const QList<QSslError> &errors)
{
    FTPSectionBusy busy(*this);
    if (ControlCertificateCovers(ControlSocket->peerCertificate(), DataSocket->peerCertificate())) {
        DataSocket->ignoreSslErrors();
        return;
    }
    const TCertificateCheck check = CheckCertificate(DataSocket->peerCertificate(), errors);
    // The failure's own line comes last: an error line starts a failure, and the reason follows it.
    for (const QString &problem : check.ProblemTexts)
        log(TLogKind::Error, problem);
    fail(numbered(u"The data connection shows another certificate than the control connection"_s),
         {ShownReasonText::CertificateRefused, {}});
    log(TLogKind::Information, check.Details);
    if (owner->AcceptCertificate(check.Flags, check.Details))
        DataSocket->ignoreSslErrors();
}

// Set once the connection is up: before, the socket has no system socket to take the receive bound.
void TDownloadFTPSection::boundDataReads()
{
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        boundSocketReads(*DataSocket, *limiter, owner->SecureData());
}

void TDownloadFTPSection::OnDataConnect()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    boundDataReads();
    if (ViaProxy && Proxy->ProxyType == ptHTTPS) {
        log(TLogKind::Information, numbered(u"Data socket connected"_s));
        QString refused;
        const QByteArray request = BuildFTPTunnelRequest(DataHost, DataPort, *Proxy, owner->HTTPVersion(), refused);
        if (request.isEmpty()) {
            fail(numbered(u"Tunnel request refused: its %1 holds a line break"_s.arg(refused)),
                 {ShownReasonText::RequestNotSent, {}});
            Fail(true);
            return;
        }
        TunnelSent = true;
        DataReadsOff = true;
        DataSocket->write(request);
        log(TLogKind::Sent, MaskedRequestText(request).trimmed());
    } else if (ViaProxy && IsSocksProxy(*Proxy)) {
        log(TLogKind::Information, numbered(u"Connected to SOCKS server"_s));
        startDataSocks();
    } else {
        dataRouteOpen();
    }
}

void TDownloadFTPSection::startDataSocks()
{
    DataReadsOff = true;
    if (DataSocks)
        DataSocks.release()->deleteLater(); // it may be inside one of its signals
    DataSocks = std::make_unique<SocksHandshake>(DataSocket, *Proxy, SocketHostName(DataHost), quint16(DataPort));
    connect(DataSocks.get(), &SocksHandshake::sent, this, [this](const QString &text) { log(TLogKind::Sent, text); });
    connect(DataSocks.get(), &SocksHandshake::received, this,
            [this](const QString &text) { log(TLogKind::Received, text); });
    connect(DataSocks.get(), &SocksHandshake::failed, this, [this](const QString &text) {
        fail(text, {ShownReasonText::ProxyFailed, {}});
        ErrorCode = DownloadFTPSectionDataClosedAsError;
        CloseDataSocket();
    });
    // Nothing comes from the server before the transfer command, so no bytes follow the answer.
    connect(DataSocks.get(), &SocksHandshake::tunnelOpen, this, [this] { dataRouteOpen(); });
    DataSocks->start();
}

void TDownloadFTPSection::readTunnelAnswer()
{
    TunnelAnswer += DataSocket->readAll();
    const qsizetype end = TunnelAnswer.indexOf("\r\n\r\n");
    if (end < 0 && TunnelAnswer.size() <= MaxTunnelAnswer)
        return;
    TunnelSent = false;
    const QString answer = QString::fromLatin1(TunnelAnswer.left(end));
    log(TLogKind::Received, answer);
    static const QRegularExpression accepted(u"^HTTP/\\d(\\.\\d)? 200"_s);
    if (end < 0 || !accepted.match(answer).hasMatch()) {
        fail(numbered(u"The proxy refused the tunnel of the data connection"_s), {ShownReasonText::TunnelRefused, {}});
        Fail(true);
        return;
    }
    dataRouteOpen();
}

void TDownloadFTPSection::dataRouteOpen()
{
    FTPSectionBusy busy(*this);
    const bool tunnelled = ViaProxy && (Proxy->ProxyType == ptHTTPS || IsSocksProxy(*Proxy));
    log(TLogKind::Information,
        numbered(tunnelled ? u"Data socket connected to %1:%2"_s.arg(DataHost).arg(DataPort)
                           : u"Data socket connected to %1:%2"_s.arg(DataSocket->peerAddress().toString())
                                 .arg(DataSocket->peerPort())));
    if (owner->SecureData())
        startDataTLS(); // the transfer command went out before the connection
    else
        SendTransferCommand();
}

void TDownloadFTPSection::SendTransferCommand()
{
    DataReadsOff = false;
    if (Number != 0 || owner->Listed()) {
        if (Resumable) {
            owner->SetPartStartFromReply(PartIndex, u"REST"_s);
            SendCommand(u"REST "_s + QString::number(owner->PartAt(PartIndex).Position));
        } else {
            ListingMode = false;
            startReceiving();
        }
        return;
    }
    // A folder has no name to add: a trailing blank would be read as an empty pattern.
    sendListing(owner->IsListingFolder() ? u"LIST -la"_s : (u"LIST -la "_s + FileNameOf(URL->Document)).trimmed());
}

void TDownloadFTPSection::ResumeRead()
{
    if (std::exchange(DeferredRead, false))
        readData(false);
}

void TDownloadFTPSection::readData(bool fromSocket)
{
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    if (!DataSocket)
        return;
    if (DataReadsOff) {
        if (TunnelSent && PassiveData)
            readTunnelAnswer();
        return; // a SOCKS handshake reads its own answers
    }
    TSpeedLimit *limiter = owner->SpeedLimiter();
    if (fromSocket && limiter && !ListingMode && limiter->DeferRead(this, owner->ReadOwner())) {
        DeferredRead = true;
        setSocketReadBounds(*DataSocket, true, limiter->ReadBound(), limiter->ReceiveBound());
        return;
    }
    owner->ClearNoDataYet();
    DeferredRead = false;
    if (ListingMode) {
        const QByteArray bytes = DataSocket->readAll();
        noteBytesRead(bytes.size());
        // The listing is decoded and decided once whole: a read may end inside a line or a character.
        ListingBytes += bytes;
        ListingLines += bytes.count('\n');
        if (ListingBytes.size() > MaxListingBytes || ListingLines > MaxListingLines)
            refuseLongListing();
    } else if (ReceivingFile) {
        readFileData();
    } else {
        noteBytesRead(DataSocket->readAll().size());
    }
}

void TDownloadFTPSection::readFileData()
{
    Received = true;
    const quint64 number = dataConnectionNumber;
    while (DataSocket->bytesAvailable() > 0) {
        const qint64 available = DataSocket->bytesAvailable();
        if (passesFileEnd(available)) {
            dataPastFileEnd();
            return;
        }
        bool complete;
        if (char *space = owner->ReceiveSpace(PartIndex, available)) {
            const qint64 count = qMax<qint64>(DataSocket->read(space, available), 0);
            noteBytesRead(count);
            complete = owner->WriteReceived(PartIndex, count, ViaProxy, DrainingRead);
            if (count == 0)
                return;
        } else {
            const QByteArray bytes = DataSocket->read(available);
            noteBytesRead(bytes.size());
            complete = owner->WriteData(PartIndex, bytes, ViaProxy, DrainingRead);
        }
        if (complete) {
            partDataComplete();
            return;
        }
        if (number != dataConnectionNumber)
            return;
    }
    moveFileData();
}

// What the kernel holds beyond Qt's buffer goes straight into the file, never through this process.
void TDownloadFTPSection::moveFileData()
{
    const quint64 number = dataConnectionNumber;
    while (DataSocket && number == dataConnectionNumber && PartIndex >= 0) {
        bool complete;
        const qint64 moved = moveSocketBytes(*DataSocket, *owner, PartIndex, ViaProxy, DrainingRead, complete);
        if (moved == 0)
            return;
        noteBytesRead(moved);
        if (complete) {
            partDataComplete();
            return;
        }
    }
}

// A part inside the file ends where the next one begins: its data connection closes at once. The part that
// ends the file ends with its data, and only the server's close tells that no byte follows.
void TDownloadFTPSection::partDataComplete()
{
    if (awaitingFileEnd())
        return;
    CloseDataSocket();
    OnDataDisconnect();
}

bool TDownloadFTPSection::endsTheFile(const TPart &part) const
{
    return owner->GetSize() > 0 && part.End == owner->GetSize();
}

bool TDownloadFTPSection::passesFileEnd(qint64 count) const
{
    const TPart &part = owner->PartAt(PartIndex);
    return endsTheFile(part) && count > part.End - part.Position;
}

bool TDownloadFTPSection::awaitingFileEnd() const
{
    const TPart &part = owner->PartAt(PartIndex);
    return ReceivingFile && endsTheFile(part) && part.Position >= part.End && dataConnectionOpen();
}

// The data go on past the size the file was given: that size is not the file's, and nothing fetched at it
// counts.
void TDownloadFTPSection::dataPastFileEnd()
{
    log(TLogKind::Information,
        numbered(u"The data go on past the file's size of %1 bytes"_s.arg(owner->GetSize())));
    ReceivingFile = false;
    DataClosed = true;
    owner->DataWentPastSize(Number);
}

void TDownloadFTPSection::noteBytesRead(qint64 count)
{
    DataBytes += count;
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        limiter->NoteBytesRead(count);
}

void TDownloadFTPSection::DrainData(bool deliver)
{
    FTPSectionBusy busy(*this);
    const bool partOpen = PartIndex >= 0 && (owner->PartAt(PartIndex).End == OpenEnd ||
                                             owner->PartAt(PartIndex).Position < owner->PartAt(PartIndex).End);
    if (partOpen) {
        if (DeferredRead) {
            if (TSpeedLimit *limiter = owner->SpeedLimiter())
                limiter->CancelRead(this);
            DrainingRead = true;
            ResumeRead();
        }
        for (int read = 0; read < DrainReads && DataSocket && DataSocket->bytesAvailable() > 0; ++read) {
            if (deliver) {
                DrainingRead = true;
                readData(false);
            } else {
                noteBytesRead(DataSocket->readAll().size());
            }
        }
    }
    DataReadsOff = true;
}

void TDownloadFTPSection::OnDataDisconnect()
{
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    if (DataClosed)
        return;
    const bool readsOff = DataReadsOff;
    DataReadsOff = false; // what arrived with the close still counts
    if (!readsOff)
        DrainData(true);
    DataClosed = true;
    DataReadsOff = true;
    log(TLogKind::Information, numbered(PassiveData ? u"Data socket disconnected from %1"_s.arg(dataPeerText())
                                                    : u"Data client disconnected from port %1"_s.arg(
                                                          ListenSocket ? ListenSocket->serverPort() : 0)));
    if (deferDataEnd())
        return;
    dataEnded();
}

void TDownloadFTPSection::dataEnded()
{
    if (Stopping) {
        reportEnd();
    } else if (ReceivingFile) {
        fileDataEnded();
    } else if (ListingMode) {
        listingEnded();
    } else if (ErrorCode == DownloadFTPSectionDataClosedAsError) {
        // The data connection ended before the transfer began.
        if (Passive || owner->GetSize() != 0) {
            owner->NoteSectionRefused(Number);
        } else {
            Passive = true;
            owner->ForcePassive();
        }
        ScheduleRetry(true, false);
    }
}

QString TDownloadFTPSection::dataPeerText() const
{
    if (!DataSocket)
        return {};
    const QString host = DataSocket->peerAddress().isNull() ? DataSocket->peerName()
                                                             : DataSocket->peerAddress().toString();
    return host + u':' + QString::number(DataSocket->peerPort());
}

void TDownloadFTPSection::fileDataEnded()
{
    const TPart &part = owner->PartAt(PartIndex);
    if (DataSocket && passesFileEnd(DataSocket->bytesAvailable())) {
        dataPastFileEnd();
    } else if (part.End != OpenEnd && part.Position >= part.End) {
        completePart();
    } else if (TransferRefused) {
        failTransfer();
    } else if (part.End == OpenEnd && TransferConfirmed) {
        completePart();
    } else if (part.End == OpenEnd && IsConnected()) {
        // Without a known size only the server's 226 tells a whole file from a cut one.
        AwaitingConfirmation = true;
    } else {
        failTransfer();
    }
}

void TDownloadFTPSection::transferConfirmed()
{
    TransferConfirmed = true;
    if (std::exchange(AwaitingConfirmation, false))
        completePart();
    else if (awaitingFileEnd())
        closeWholeFileData();
}

// The server confirmed the whole file but keeps its data connection open: after a while no further byte is
// taken to come, and the connection is closed here.
void TDownloadFTPSection::closeWholeFileData()
{
    QTimer::singleShot(DeferredDataEndMs, this, [this, number = dataConnectionNumber] {
        if (number != dataConnectionNumber || !awaitingFileEnd())
            return;
        FTPSectionBusy busy(*this);
        if (passesFileEnd(DataSocket->bytesAvailable())) {
            dataPastFileEnd();
            return;
        }
        CloseDataSocket();
    });
}

void TDownloadFTPSection::completePart()
{
    TPart &part = owner->PartAt(PartIndex);
    log(TLogKind::Information, numbered(u"Section complete"_s));
    part.End = part.Position;
    ReceivingFile = false;
    // The section's work is done: whatever its connections do from now on changes nothing, and the
    // part goes back to planning at once.
    Stopping = true;
    reportEnd();
    owner->PartComplete(std::exchange(PartIndex, -1));
}

// The part's data broke off: what may be damaged is taken back and the section retries from there.
void TDownloadFTPSection::failTransfer()
{
    DataClosed = true;
    AwaitingConfirmation = TransferRefused = false;
    fail(numbered(u"The data connection closed before the end of the part"_s),
         {ShownReasonText::DataConnectionFailed, {}});
    log(TLogKind::Information, numbered(u"Section uncomplete"_s));
    owner->RollbackPart(PartIndex);
    CloseDataSocket();
    ScheduleRetry(true, false);
}

bool TDownloadFTPSection::dataConnectionOpen() const
{
    return DataSocket && !DataClosed && DataSocket->state() == QAbstractSocket::ConnectedState;
}

// A server may report the cut (426) before the data it sent up to the cut have been read: the retry
// must start behind those bytes, so the data connection's end decides, or the deadline when it never comes.
void TDownloadFTPSection::refuseAfterData()
{
    TransferRefused = true;
    QTimer::singleShot(DeferredDataEndMs, this, [this, number = dataConnectionNumber] {
        if (number != dataConnectionNumber || !TransferRefused || DataClosed)
            return;
        FTPSectionBusy busy(*this);
        DrainData(true);
        failTransfer();
    });
}

void TDownloadFTPSection::receivingControlLost()
{
    if (dataConnectionOpen())
        return; // the data connection's end decides, and sees the control connection gone
    if (AwaitingConfirmation || !DataClosed)
        failTransfer();
}

// Listing again would only bring the same flood: the download ends in error instead.
void TDownloadFTPSection::refuseLongListing()
{
    fail(numbered(u"The listing exceeds %1 bytes or %2 lines: the server is not listing a folder"_s
                      .arg(MaxListingBytes)
                      .arg(MaxListingLines)),
         {ShownReasonText::AnswerNotUnderstood, {}});
    ListingMode = false;
    ListingBytes.clear();
    ListingLines = 0;
    releaseDataSocket();
    DataClosed = true;
    owner->StopWithError(false);
}

void TDownloadFTPSection::listingEnded()
{
    owner->SetListed(true);
    ReceivingFile = false;
    const QString text = decodeUtf8OrLegacyAnsiByLine(std::exchange(ListingBytes, {}));
    ListingLines = 0;
    if (owner->IsListingFolder()) {
        ListingMode = false;
        // Only the server's completion reply makes the data a whole listing: until it comes they wait,
        // and a connection lost before it fails the listing (the retry lists again).
        if (!ListReplyDone) {
            HeldListing = text;
            ListingHeld = true;
            return;
        }
        mergeListing(text);
        return;
    }
    const QString name = FileNameOf(URL->Document);
    // An empty answer to the listing of a name is no entry of it; in active mode the listing may have
    // been lost on the way, and the next try is passive.
    if (text.isEmpty() && (name.isEmpty() || !Passive)) {
        emptyListing();
        return;
    }
    ListingMode = false;
    qint32 count = ProcessListing(text, true);
    // Only its own line describes a file: several lines without it make no folder of the file's name.
    if (count > 1 && !name.isEmpty()) {
        QString ownLine = text;
        count = FindEntryLine(ownLine, name) ? 1 : 0;
    }
    if (count > 1) {
        // A folder: decided on the next tick; the server's 226 only marks the listing done.
        ListingText = text;
        ListingMode = true;
        ListingReady = true;
        return;
    }
    listingDescribesFile(text, count);
}

void TDownloadFTPSection::mergeListing(const QString &text)
{
    owner->ParseListing(text);
    owner->FolderListed();
}

// The size and date come from the file's own line only (after a restart with the folder's one entry, that
// entry's); without one, SIZE is asked.
void TDownloadFTPSection::listingDescribesFile(const QString &listing, qint32 count)
{
    const QString name = FileNameOf(URL->Document);
    const QString entry = count != 0 ? OwnFileLine(listing, name) : QString();
    const bool sizeKnown =
        !entry.isEmpty() && !EndReported && owner->ApplySizeReply(Number, entry, false, name);
    if ((count == 0 && name.isEmpty()) || RestartRequested)
        return;
    ErrorCode = 0;
    if (ListReplyDone && !EndReported) {
        if (!sizeKnown)
            SendCommand(u"SIZE "_s + name);
        else if (owner->IsSizeQuery())
            owner->Stop(false);
        else
            internalReply(u"CWD"_s, InternalCWD);
    } else if (!ListReplyDone && listing.contains("o such file"_L1)) {
        internalReply(u"LIST"_s, u"550 internal command"_s);
    }
}

void TDownloadFTPSection::emptyListing()
{
    ListingMode = false;
    if (PathIsFolder && !owner->UseFullPath() && FileNameOf(URL->Document).isEmpty()) {
        // The path was taken as a folder, but lists as nothing: it names a file after all.
        owner->SetUseFullPath(true);
        URL->Document.chop(1);
        PathIsFolder = false;
    }
    SendCommand(u"QUIT"_s);
    if (!Passive) {
        Passive = true;
        owner->ForcePassive();
    }
    ScheduleRetry(true, false);
}

void TDownloadFTPSection::OnDataError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A TLS peer's close_notify comes as this error and may leave the connection open; a plain
        // peer's close is handled by the disconnect.
        if (DataEncrypted)
            endSecuredData();
        return;
    }
    FTPSectionBusy busy(*this);
    DeleteDelay = DownloadFTPSectionDataSettledDeleteDelay;
    if (DataClosed)
        return;
    DrainData(true);
    DataClosed = true; // this error ends the data connection
    owner->ClearNoDataYet();
    if (owner->SecureData() && !DataEncrypted)
        fail(numbered(u"Data connection TLS error: "_s + DataSocket->errorString()),
             {ShownReasonText::SecureConnectionFailed, {}});
    if (deferDataEnd())
        return;
    if (PassiveData) {
        fail(numbered(u"Data socket error %1. %2"_s.arg(qint32(error) + 1).arg(dataPeerText())), {ShownReasonText::DataConnectionFailed, {}});
        if (!owner->AnySectionReceiving())
            owner->EndForcedPassive();
    } else {
        log(TLogKind::Information, numbered(u"Data Client Socket error"_s));
    }
    if (ReceivingFile && !Stopping) {
        log(TLogKind::Information, numbered(u"Section uncomplete"_s));
        owner->RollbackPart(PartIndex);
    }
    Fail(false);
    ScheduleRetry(true, true);
}

void TDownloadFTPSection::endSecuredData()
{
    const quint64 number = dataConnectionNumber;
    OnDataDisconnect();
    if (number == dataConnectionNumber && DataSocket) {
        disconnect(DataSocket, nullptr, this, nullptr);
        DataSocket->abort();
    }
}

// A TLS data connection that ended before anything came over it may have been refused (an unresumed
// session, say): the server's reply to the transfer command tells, so the end waits for it, or for a
// while when none comes.
bool TDownloadFTPSection::deferDataEnd()
{
    const bool awaitingReply = verb == "LIST"_L1 || verb == "RETR"_L1;
    if (!owner->SecureData() || !awaitingReply || DataBytes > 0 || Stopping || !IsConnected())
        return false;
    DataEndDeferred = true;
    QTimer::singleShot(DeferredDataEndMs, this, [this, number = dataConnectionNumber] {
        if (number == dataConnectionNumber)
            runDeferredDataEnd();
    });
    return true;
}

void TDownloadFTPSection::runDeferredDataEnd()
{
    if (std::exchange(DataEndDeferred, false)) {
        FTPSectionBusy busy(*this);
        dataEnded();
    }
}

bool TDownloadFTPSection::sessionReuseRefused(const QString &reply)
{
    if (!owner->SecureData() || reply.left(1).toInt() < 4 || !RefusesUnresumedSession(reply))
        return false;
    fail(numbered(u"The server refused a data connection that did not resume the TLS session: "_s + reply),
         {ShownReasonText::SecureConnectionFailed, {}});
    if (ControlSocket->sessionProtocol() != QSsl::TlsV1_2 && !owner->TLSCappedAt12()) {
        // TLS 1.3 tickets may be spent after one use; a TLS 1.2 session resumes again and again.
        owner->CapTLSAt12();
        log(TLogKind::Information, numbered(u"Connect again with TLS 1.2"_s));
        DataClosed = true;
        ScheduleRetry(true, true);
    } else {
        owner->StopWithError(false);
    }
    return true;
}

void TDownloadFTPSection::CloseDataSocket()
{
    if (!DataSocket || DataSocket->state() == QAbstractSocket::UnconnectedState)
        return;
    // The end is handled once this call has returned, as if the peer had closed.
    const quint64 number = dataConnectionNumber;
    disconnect(DataSocket, nullptr, this, nullptr);
    DataSocket->abort();
    QTimer::singleShot(0, this, [this, number] {
        if (number == dataConnectionNumber)
            OnDataDisconnect();
    });
}

void TDownloadFTPSection::releaseDataSocket()
{
    if (TSpeedLimit *limiter = owner->SpeedLimiter())
        limiter->CancelRead(this);
    DeferredRead = false;
    if (DataSocks)
        DataSocks.release()->deleteLater(); // it may be inside one of its signals
    if (!DataSocket)
        return;
    ++dataConnectionNumber; // its pending events are stale now
    disconnect(DataSocket, nullptr, this, nullptr);
    DataSocket->abort();
    owner->ParkSocket(std::exchange(DataSocket, nullptr));
}

void TDownloadFTPSection::releaseListenSocket()
{
    if (!ListenSocket)
        return;
    ListenSocket->close();
    owner->ParkSocket(std::exchange(ListenSocket, nullptr));
}
