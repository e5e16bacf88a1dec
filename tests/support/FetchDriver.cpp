#include "FetchDriver.h"

#include <QFile>
#include <optional>

#include <gtest/gtest.h>

#include "EventLoop.h"
#include "LargeFiles.h"
#include "transfer/PartialFileTrailer.h"

qint64 lastSample(QProcess &process, qint64 &last)
{
    while (process.canReadLine()) {
        const QList<QByteArray> fields = process.readLine().trimmed().split(' ');
        if (fields.size() > 2 && fields[0] == "sample")
            last = fields[2].toLongLong();
    }
    return last;
}

qint64 printedFigure(const QByteArray &output, QByteArrayView name)
{
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2 && fields[0] == name)
            return fields[1].toLongLong();
    }
    return -1;
}

qint64 trailerClaimedBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 length = file.size();
    file.seek(qMax<qint64>(0, length - MaxTrailerBytes));
    const std::optional<TTrailer> trailer = ParseTrailer(file.readAll(), length);
    if (!trailer)
        return -1;
    qint64 claimed = 0;
    for (const TPart &part : trailer->Parts)
        claimed += part.Position - part.Start;
    return claimed;
}

TKilledRun killThenRunAgain(const QStringList &arguments, const QString &partialFile, qint64 killAfter,
                            const QString &target, const QByteArray &expectedSha256, int boundMs)
{
    TKilledRun run;
    QProcess first;
    first.start(fetchTool, arguments);
    qint64 progress = 0;
    const bool passed = waitUntil([&] { return lastSample(first, progress) > killAfter; }, boundMs);
    EXPECT_TRUE(passed) << "at " << progress << ", state " << first.state() << ", exit " << first.exitCode()
                        << '\n'
                        << first.readAllStandardError().toStdString();
    first.kill();
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    run.Claimed = trailerClaimedBytes(partialFile);
    EXPECT_GT(run.Claimed, 0);
    if (!passed || run.Claimed <= 0)
        return run;

    QProcess second;
    second.start(fetchTool, arguments);
    EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, boundMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(fileSha256(target), expectedSha256);
    run.Fetched = printedFigure(second.readAllStandardOutput(), "fetched");
    return run;
}
