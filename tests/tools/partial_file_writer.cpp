// Writes a partial file without end: partial_file_writer <path>. Three parts receive blocks of varying
// size whose every byte is PatternByte of its offset, flushing often; a finished file starts over.
// Prints "ready" once the file holds a trailer, so a test can kill it at any moment after.
#include <cstdio>
#include <random>

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "../transfer/FakePartialFileHost.h"
#include "../transfer/PartialFileCrash.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    FakePartialFileHost host;
    host.size = CrashFileSize;
    TPartialFile partial(host);
    partial.SetPartialPath(path);
    std::mt19937 random{unsigned(getpid())};
    bool announced = false;
    for (;;) {
        partial.ResetFile();
        host.parts = CrashFileLayout();
        partial.SetFileSize(host.size);
        partial.CreateOnFirstData();
        bool finished = false;
        while (!finished) {
            finished = true;
            for (qint32 i = 0; i < PartCount; ++i) {
                const TPart &part = host.parts[i];
                if (part.End <= 0 || part.IsFinished())
                    continue;
                finished = false;
                partial.WriteData(i, PatternBytes(part.Position, qint64(random() % 65536) + 1), 0, false);
            }
            if (random() % 8 == 0)
                partial.FlushAll();
            if (!announced && QFileInfo(path).size() > 0) {
                std::puts("ready");
                std::fflush(stdout);
                announced = true;
            }
        }
    }
}
