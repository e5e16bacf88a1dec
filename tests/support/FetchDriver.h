#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The download driver bench/fetch, which tests start as a second process (see its usage text).
inline const QString fetchTool = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/fetch");

// The driver's "sample <ms> <bytes> ..." lines read so far: the last downloaded figure it printed.
qint64 lastSample(QProcess &process, qint64 &last);
// A "name value" line of the driver's output; -1 when there is none.
qint64 printedFigure(const QByteArray &output, QByteArrayView name);
// The bytes a partial file's trailer says are present; -1 without a readable trailer.
qint64 trailerClaimedBytes(const QString &path);

// A run of the driver killed once its samples passed a count of bytes, then a second run with the same
// arguments to its end.
struct TKilledRun
{
    bool Killed = false; // the first run passed the count and ended by the kill
    QByteArray FirstRun; // how far the first run came and its error output
    qint64 Claimed = -1; // the bytes the partial file's trailer claimed after the kill
    bool SecondEnded = false;
    int SecondExitCode = -1;
    QByteArray SecondOutput;
    QByteArray SecondErrors;
};
TKilledRun killThenRunAgain(const QStringList &arguments, const QString &partialFile, qint64 killAfter,
                            int boundMs);
