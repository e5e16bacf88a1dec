#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

// A TCP connection of the test process to a server of its own on 127.0.0.1, open while the object lives.
class LoopbackConnection
{
public:
    LoopbackConnection()
    {
        if (server.listen(QHostAddress::LocalHost))
            socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    bool connected() { return server.isListening() && socket.waitForConnected(10000); }

    // The test program's name as the system lists its processes, lower-cased.
    static QString programName()
    {
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    }

private:
    QTcpServer server;
    QTcpSocket socket;
};
