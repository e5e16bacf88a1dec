#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// An FTP server inside the test process, for what real servers do not do on demand: it serves files and
// folders from memory in passive and active mode, and cuts the transfers of one command as a test says
// (which connection it closes, and when).
//     ScriptedFtpServer ftp;
//     ftp.addFile("/file.bin", body);
//     ftp.cut = {"RETR", {}, ScriptedFtpServer::Closes::Both, ScriptedFtpServer::When::BeforeData};
class ScriptedFtpServer : public QObject
{
public:
    enum class Closes
    {
        Nothing,
        Data,    // the data connection; the control connection says so with 426 (226 when all went)
        Control, // the control connection; the data connection still carries the rest
        Both,
    };
    enum class When
    {
        BeforeData,      // right after the 150
        MidData,         // after half of what the transfer carries
        AtCompletion,    // after all of it, in place of the 226
        AfterCompletion, // a moment after the 226, as an idle time-out does
    };
    // Every transfer of command ("RETR" or "LIST"), in folder when one is named ("/a"), ends this way.
    struct Cut
    {
        QByteArray command;
        QByteArray folder;
        Closes closes = Closes::Nothing;
        When when = When::BeforeData;
    };

    ScriptedFtpServer();
    ~ScriptedFtpServer() override;
    ScriptedFtpServer(const ScriptedFtpServer &) = delete;
    ScriptedFtpServer &operator=(const ScriptedFtpServer &) = delete;

    quint16 port() const { return server.serverPort(); }
    // A file at an absolute path; the folders on its way exist from then on.
    void addFile(const QByteArray &path, const QByteArray &content);

    Cut cut;
    bool rest = true; // REST is understood; otherwise refused with 502
    // Data go out in pieces of this size with a pause after each; 0 sends them at once.
    int pieceSize = 0;
    int pieceMs = 10;
    // Replies that a control connection (counted from 0) gets in place of the server's own, by command.
    std::map<int, std::map<QByteArray, QByteArray>> sessionReplies;

    // The command lines received on all control connections that start with start.
    int received(const QByteArray &start) const;
    // The transfers cut so far.
    int cutsMade() const { return cuts; }
    int sessions() const { return int(sessionList.size()); }
    // Whether the client still holds a control connection open.
    bool sessionOpen(int session) const;

private:
    struct Session;
    void accept();
    void read(Session &session);
    void answer(Session &session, const QByteArray &line);
    void startTransfer(Session &session, const QByteArray &command, const QByteArray &payload);
    void transferConnected(Session &session);
    void writeData(Session &session);
    void cutNow(Session &session);
    void dataDone(Session &session);
    QByteArray pathOf(const Session &session, const QByteArray &name) const;
    QByteArray listing(const Session &session, const QByteArray &name) const;
    bool isFolder(const QByteArray &path) const;

    QTcpServer server;
    std::map<QByteArray, QByteArray> files;
    std::vector<std::unique_ptr<Session>> sessionList;
    QList<QByteArray> lines;
    int cuts = 0;
};
