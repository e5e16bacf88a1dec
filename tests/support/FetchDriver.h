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

// Runs the driver with arguments, kills it once its samples passed killAfter bytes, and runs it again to
// its end. Records a test failure unless the kill ended the first run, the trailer of partialFile then
// claimed bytes, and the second run ended well with target's SHA-256 the expected one.
struct TKilledRun
{
    qint64 Claimed = -1; // the bytes the trailer claimed after the kill
    qint64 Fetched = -1; // the bytes the second run fetched
};
TKilledRun killThenRunAgain(const QStringList &arguments, const QString &partialFile, qint64 killAfter,
                            const QString &target, const QByteArray &expectedSha256, int boundMs);
