#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// The download driver bench/fetch, which tests start as a second process (see its usage text).
inline const QString fetchTool = QStringLiteral(TARVELO_TEST_TOOLS_DIR "/fetch");

// The driver's "sample <ms> <bytes> ..." lines read so far: the last downloaded figure it printed.
qint64 lastSample(QProcess &process, qint64 &last);
// A "name value" line of the driver's output; -1 when there is none.
qint64 printedFigure(const QByteArray &output, QByteArrayView name);
// The bytes a partial file's trailer says are present; -1 without a readable trailer.
qint64 trailerClaimedBytes(const QString &path);
