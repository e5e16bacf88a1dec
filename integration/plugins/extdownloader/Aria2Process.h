#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Aria2Rpc.h"

// Where aria2c and its files are: the program, the data folder (its session and the user's
// "aria2c.conf") and a private folder for the configuration file that carries the RPC secret.
struct TAria2Setup
{
    QString Program;
    QString DataDir;
    QString PrivateDir;
};

// The user's "aria2c.conf" without its "rpc-" lines, so that the file can neither open the RPC interface
// to other hosts nor change the secret; dropped receives the names of the options left out.
QByteArray UserOptionsWithoutRpc(const QByteArray &userConfig, QStringList &dropped);

// The aria2c that serves the plug-in's jobs: started with its RPC interface on loopback only, on a free
// port and with a fresh secret that travels in a 0600 configuration file (never on the command line),
// and stopped on request, at the latest when the program's process ends. GUI thread only.
class TAria2Process
{
public:
    explicit TAria2Process(std::function<void(const QString &)> log);
    ~TAria2Process();
    TAria2Process(const TAria2Process &) = delete;
    TAria2Process &operator=(const TAria2Process &) = delete;

    // Starts aria2c unless it runs; false, with a log line, when it cannot be started.
    bool EnsureRunning(const TAria2Setup &setup);
    bool IsRunning();
    // Ends aria2c as its shutdown does (its session and control files saved), then makes it give up and
    // kills it after bounded waits; true once it ended.
    bool Stop();
    // The endpoint of the running aria2c; no port while none runs.
    TRpcEndpoint Endpoint() const { return endpoint; }

private:
    bool startOnce(const TAria2Setup &setup, quint16 port);
    bool writeConfig(const TAria2Setup &setup);
    bool waitUntilServing();
    void forget();

    std::function<void(const QString &)> log;
    std::unique_ptr<QProcess> process;
    TRpcEndpoint endpoint;
    QString configPath;
};
