/*
 * Starts a separate writer program on one path six times, kills it with SIGKILL after a varying
 * pause and reads the remains back with a new TPartialFile. The recovered part table is then
 * compared with the raw file, byte for byte in the ranges it claims. The file is not removed
 * between rounds, so a later writer starts on what the earlier one left.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <QFile>
#include <QProcess>
#include <QThread>

#include "FakePartialFileHost.h"
#include "PartialFileCrash.h"
#include "TestFolders.h"

namespace {

// A writer killed at any moment leaves a file that ends in a trailer claiming only bytes it holds.
TEST(PartialFileCrashTest, KilledWriterLeavesATrailerThatMatchesTheFile)
{
    TestFolders folders;
    const QString path = folders.root() + QStringLiteral("crash.bin.QKF");
    std::mt19937 random(7);
    int withData = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/partial_file_writer"), {path});
        ASSERT_TRUE(writer.waitForReadyRead(10000));
        // Waiting for output first makes the pause, 20 to 169 ms, count from a running writer.
        QThread::msleep(20 + random() % 150);
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(10000));

        FakePartialFileHost host;
        host.size = CrashFileSize;
        TPartialFile partial(host);
        partial.SetPartialPath(path);
        partial.ReadTrailer();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Whenever it dies, the file ends in a whole trailer (its URL block included).
        if (!content.isEmpty()) {
            EXPECT_EQ(partial.DataEnd() + MaxTrailerBytes, content.size());
        }
        for (const TPart &part : host.parts) {
            if (part.Position <= part.Start || part.End == OpenEnd)
                continue;
            ++withData;
            ASSERT_LE(part.Position, content.size());
            ASSERT_EQ(content.mid(part.Start, part.Position - part.Start),
                      PatternBytes(part.Start, part.Position - part.Start))
                << "part " << part.Start << ".." << part.Position;
        }
    }
    // Without this the test would pass even if no round left data to compare.
    EXPECT_GT(withData, 0);
}

} // namespace
