/*
 * Plays an FTP server on the loopback address from a map of paths to contents. accept makes a
 * Session for each control connection, read splits its input into lines and records them, and
 * answer replies or starts a transfer. A transfer runs through startTransfer, transferConnected
 * and writeData, and its final reply waits until the data connection has closed; a configured cut
 * can close either connection at a chosen point. Slots and timers hold references to sessions, so
 * a Session must stay at its address while they can fire.
 */
#include "ScriptedFtpServer.h"

#include <set>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

// One control connection, its settings and its latest transfer; a new transfer overwrites the
// state of the one before.
struct ScriptedFtpServer::Session
{
    int index = 0;
    QTcpSocket *control = nullptr;
    QByteArray buffer;
    QByteArray cwd = "/";
    qint64 restOffset = 0;
    QTcpServer *passive = nullptr;
    bool active = false;
    QHostAddress activeHost;
    quint16 activePort = 0;
    QTcpSocket *data = nullptr;
    // The transfer under way.
    int transfer = 0;
    bool waitingForData = false;
    QByteArray payload;
    qint64 sent = 0;
    qint64 cutAt = -1; // no cut
    Closes cutCloses = Closes::Nothing;
    bool cutDone = false;
    bool dataClosed = false;
    QByteArray finalReply; // written once the data connection has closed
    bool closeAfterReply = false;

    // False as soon as disconnectFromHost has been called, even while bytes are still going out,
    // so reply then drops its text in silence.
    bool controlOpen() const { return control->state() == QAbstractSocket::ConnectedState; }
    void reply(const QByteArray &text) const
    {
        if (controlOpen())
            control->write(text + "\r\n");
    }
};

namespace {

constexpr int idleCloseMs = 100;

QByteArray listingLine(const QByteArray &name, bool folder, qint64 size)
{
    return (folder ? "drwxr-xr-x   2 owner group " : "-rw-r--r--   1 owner group ") +
           QByteArray::number(folder ? 4096 : size).rightJustified(10) + " Jan 15 10:30 " + name + "\r\n";
}

} // namespace

ScriptedFtpServer::ScriptedFtpServer()
{
    connect(&server, &QTcpServer::newConnection, this, &ScriptedFtpServer::accept);
    server.listen(QHostAddress::LocalHost, 0);
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    server.close();
    // The sockets are children of this object and are deleted after sessionList is gone, so their
    // slots, which refer to sessions, are disconnected first.
    for (const auto &session : sessionList) {
        for (QObject *socket :
             {static_cast<QObject *>(session->control), static_cast<QObject *>(session->data)})
            if (socket)
                socket->disconnect(this);
    }
}

void ScriptedFtpServer::addFile(const QByteArray &path, const QByteArray &content)
{
    // A folder exists only as the start of a file's path, and lookups use absolute paths: adding
    // /docs/a.txt also makes /docs.
    files[path] = content;
}

int ScriptedFtpServer::received(const QByteArray &start) const
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const QByteArray &line) { return line.startsWith(start); }));
}

bool ScriptedFtpServer::sessionOpen(int session) const
{
    return session < sessions() && sessionList[size_t(session)]->controlOpen();
}

void ScriptedFtpServer::accept()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        sessionList.push_back(std::make_unique<Session>());
        Session &session = *sessionList.back();
        session.index = sessions() - 1;
        session.control = socket;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, &session] { read(session); });
        session.reply("220 scripted server ready");
    }
}

void ScriptedFtpServer::read(Session &session)
{
    session.buffer += session.control->readAll();
    // A line without its CR LF waits for more bytes. Commands already sent behind a QUIT or a cut
    // are neither recorded nor answered, since the control connection is no longer open.
    for (qsizetype end = session.buffer.indexOf("\r\n"); end >= 0 && session.controlOpen();
         end = session.buffer.indexOf("\r\n")) {
        const QByteArray line = session.buffer.left(end);
        session.buffer.remove(0, end + 2);
        lines.append(line);
        answer(session, line);
    }
}

void ScriptedFtpServer::answer(Session &session, const QByteArray &line)
{
    const qsizetype blank = line.indexOf(' ');
    const QByteArray command = (blank < 0 ? line : line.left(blank)).toUpper();
    const QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    const auto scripted = sessionReplies.find(session.index);
    // A scripted reply replaces the command's whole effect each time the session sends it: a
    // scripted PASV opens no listener. Commands are looked up in upper case.
    if (scripted != sessionReplies.end() && scripted->second.count(command)) {
        session.reply(scripted->second.at(command));
        return;
    }
    const QByteArray path = pathOf(session, argument);
    if (command == "USER") {
        session.reply("331 Password please");
    } else if (command == "PASS") {
        session.reply("230 Logged in");
    } else if (command == "SYST") {
        session.reply("215 UNIX Type: L8");
    } else if (command == "TYPE" || command == "NOOP") {
        session.reply("200 OK");
    } else if (command == "REST") {
        session.restOffset = rest ? argument.toLongLong() : 0;
        session.reply(rest ? "350 Restarting at " + argument : QByteArray("502 REST not implemented"));
    } else if (command == "SIZE") {
        session.reply(files.count(path) ? "213 " + QByteArray::number(files.at(path).size())
                                        : QByteArray("550 No such file"));
    } else if (command == "CWD") {
        if (isFolder(path))
            session.cwd = path;
        session.reply(isFolder(path) ? "250 Folder changed" : "550 Not a folder");
    } else if (command == "PASV") {
        delete session.passive;
        session.passive = new QTcpServer(this);
        session.passive->listen(QHostAddress::LocalHost, 0);
        connect(session.passive, &QTcpServer::newConnection, this,
                [this, &session, listener = session.passive] {
                    if (listener != session.passive)
                        return;
                    QTcpSocket *socket = listener->nextPendingConnection();
                    // Otherwise the socket would belong to the listener and be deleted with it at
                    // the next PASV.
                    socket->setParent(this);
                    session.data = socket;
                    // If the client sent its transfer command before connecting, the transfer
                    // starts now; otherwise startTransfer will find the open connection.
                    if (std::exchange(session.waitingForData, false))
                        transferConnected(session);
                });
        session.active = false;
        const quint16 port = session.passive->serverPort();
        // The port goes out as two bytes: 50000 is sent as 195,80, since 195 * 256 + 80 = 50000.
        session.reply("227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port / 256) + ',' +
                      QByteArray::number(port % 256) + ")");
    } else if (command == "PORT") {
        const QList<QByteArray> numbers = argument.split(',');
        session.active = numbers.size() == 6;
        if (session.active) {
            session.activeHost = QHostAddress(QString::fromLatin1(numbers.mid(0, 4).join('.')));
            session.activePort = quint16(numbers[4].toUInt() * 256 + numbers[5].toUInt());
        }
        session.reply(session.active ? "200 PORT command successful" : "501 Bad PORT");
    } else if (command == "LIST") {
        QByteArray name = argument;
        // Drops leading options: -la /docs leaves /docs, and -a alone leaves an empty name, which
        // pathOf turns into the current folder.
        while (name.startsWith('-'))
            name = name.mid(name.indexOf(' ') < 0 ? name.size() : name.indexOf(' ') + 1);
        const QByteArray entries = listing(session, name);
        if (entries.isNull())
            session.reply("550 No such file or folder");
        else
            startTransfer(session, command, entries);
    } else if (command == "RETR") {
        // An offset of 4 in a file of 10 bytes sends the last 6; the exchange clears it, so the
        // following RETR starts at 0 again.
        if (files.count(path))
            startTransfer(session, command, files.at(path).mid(std::exchange(session.restOffset, 0)));
        else
            session.reply("550 No such file");
    } else if (command == "QUIT") {
        session.reply("221 Goodbye");
        session.control->disconnectFromHost();
    } else {
        session.reply("502 Not implemented");
    }
}

void ScriptedFtpServer::startTransfer(Session &session, const QByteArray &command, const QByteArray &payload)
{
    // The folder compared is the session's current one, not one named in the command's argument;
    // an empty folder matches everywhere.
    const bool cutHere = cut.closes != Closes::Nothing && cut.command == command &&
                         (cut.folder.isEmpty() || cut.folder == session.cwd);
    // Lets timers and slots of an earlier transfer see that they are out of date.
    ++session.transfer;
    cuts += cutHere ? 1 : 0;
    session.payload = payload;
    session.sent = 0;
    const bool afterwards = cut.when == When::AfterCompletion;
    session.cutCloses = cutHere && !afterwards ? cut.closes : Closes::Nothing;
    session.closeAfterReply = cutHere && afterwards && cut.closes != Closes::Data;
    // For a payload of 10 bytes the cut comes at 0, 5 or 10. sent never equals -1, so that value
    // means no cut during the data; a cut after completion acts through closeAfterReply instead.
    session.cutAt = !cutHere || afterwards         ? -1
                    : cut.when == When::BeforeData ? 0
                    : cut.when == When::MidData    ? payload.size() / 2
                                                   : payload.size();
    session.cutDone = session.dataClosed = false;
    session.finalReply.clear();
    if (session.active) {
        session.data = new QTcpSocket(this);
        connect(session.data, &QTcpSocket::connected, this, [this, &session] { transferConnected(session); });
        session.data->connectToHost(session.activeHost, session.activePort);
    } else if (session.data && session.data->state() == QAbstractSocket::ConnectedState) {
        transferConnected(session);
    } else {
        session.waitingForData = true;
    }
}

void ScriptedFtpServer::transferConnected(Session &session)
{
    // The final reply is written here, after the close, and the exchange lets it go out only once.
    // Slots left from an earlier transfer do nothing, nor does a close before a final reply was
    // set.
    connect(session.data, &QTcpSocket::disconnected, this, [this, &session, transfer = session.transfer] {
        if (transfer != session.transfer || session.finalReply.isEmpty())
            return;
        session.reply(std::exchange(session.finalReply, {}));
        if (session.closeAfterReply)
            QTimer::singleShot(idleCloseMs, session.control,
                               [&session] { session.control->disconnectFromHost(); });
    });
    session.reply("150 Opening BINARY mode data connection (" + QByteArray::number(session.payload.size()) +
                  " bytes)");
    writeData(session);
}

void ScriptedFtpServer::writeData(Session &session)
{
    for (;;) {
        // Tested before the end of the payload, so that a cut at its full size comes before
        // dataDone. cutDone is set only when the point is reached, and it keeps a cut of the
        // control connection alone from repeating while the data go on.
        if (session.sent == session.cutAt && !std::exchange(session.cutDone, true)) {
            cutNow(session);
            if (session.dataClosed)
                return;
        }
        if (session.sent >= session.payload.size()) {
            dataDone(session);
            return;
        }
        // A piece stops exactly at the cut, or the test above would step over it: 10 bytes in
        // pieces of 4 with a cut at 5 go out as 4, then 1, then the cut.
        const qint64 limit = session.cutAt > session.sent ? session.cutAt : session.payload.size();
        const qint64 count =
            pieceSize > 0 ? qMin<qint64>(pieceSize, limit - session.sent) : limit - session.sent;
        session.data->write(session.payload.mid(session.sent, count));
        session.sent += count;
        if (pieceSize > 0) {
            QTimer::singleShot(pieceMs, this, [this, &session, transfer = session.transfer] {
                if (transfer == session.transfer)
                    writeData(session);
            });
            return;
        }
    }
}

void ScriptedFtpServer::cutNow(Session &session)
{
    // With Both, closing the control connection first means that the reply set below is not sent.
    if (session.cutCloses == Closes::Control || session.cutCloses == Closes::Both)
        session.control->disconnectFromHost();
    if (session.cutCloses == Closes::Data || session.cutCloses == Closes::Both) {
        // Set before the disconnect, which can emit disconnected at once when nothing is left to
        // write; the slot in transferConnected needs finalReply by then.
        session.dataClosed = true;
        session.finalReply = session.sent < session.payload.size() ? "426 Connection closed; transfer aborted"
                                                                   : "226 Transfer complete";
        session.data->disconnectFromHost();
    }
}

void ScriptedFtpServer::dataDone(Session &session)
{
    session.dataClosed = true;
    session.finalReply = "226 Transfer complete";
    session.data->disconnectFromHost();
}

QByteArray ScriptedFtpServer::pathOf(const Session &session, const QByteArray &name) const
{
    // From /docs, a.txt gives /docs/a.txt and an empty name gives /docs once the trailing slash is
    // gone; the root keeps its slash.
    QByteArray path = name.startsWith('/') ? name : session.cwd + (session.cwd == "/" ? "" : "/") + name;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

bool ScriptedFtpServer::isFolder(const QByteArray &path) const
{
    // The added slash keeps /doc from matching /docs/a.txt.
    const QByteArray prefix = path == "/" ? path : path + '/';
    return std::any_of(files.begin(), files.end(),
                       [&](const auto &file) { return file.first.startsWith(prefix); });
}

// The lines of a folder's entries, or the one line of a file; null when the name is neither.
QByteArray ScriptedFtpServer::listing(const Session &session, const QByteArray &name) const
{
    const QByteArray path = pathOf(session, name);
    if (files.count(path))
        return listingLine(path.mid(path.lastIndexOf('/') + 1), false, files.at(path).size());
    if (!isFolder(path))
        return {};
    const QByteArray prefix = path == "/" ? path : path + '/';
    std::set<QByteArray> folders;
    QByteArray text = "";
    for (const auto &[file, content] : files) {
        if (!file.startsWith(prefix))
            continue;
        const QByteArray rest = file.mid(prefix.size());
        // A name with a further slash lies deeper and shows as its first folder, once: /a/x, /a/y
        // and /b list in the root as folder a and file b.
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            text += listingLine(rest, false, content.size());
        else if (folders.insert(rest.left(slash)).second)
            text += listingLine(rest.left(slash), true, 0);
    }
    return text;
}
