// Downloads one address through the real engine: http_download <url> <target path>. Ten sections; a
// partial file beside the target is resumed. Prints "downloaded <bytes>" as the download advances, the
// download's log on the standard error, and exits with 0 once the file is complete, 1 when the download
// stopped with an error.
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadHTTPFile.h"

namespace {

void report(qint64 downloaded)
{
    std::printf("downloaded %lld\n", static_cast<long long>(downloaded));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    InitAppContext(QCoreApplication::applicationFilePath());
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = 10;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberRestartAttempt = 5;
    options.AttemptPause = 1;
    // The download's log goes to the standard error, for the test to show when something fails.
    TDownloadFileData record(0, nullptr, &options, true, [](const TLogItem &item) {
        std::fprintf(stderr, "%d %d %s\n", item.Owner, int(item.Kind), qPrintable(item.Text));
    });
    record.SetURL(url);
    record.FileName = target;
    TDownloadHTTPFile transfer(&record.AsTransferOwner(), &record);
    transfer.SetSource(TURL(url), nullptr, target, 0, {}, {}, 0, true);
    report(transfer.GetDownloaded());
    transfer.Start();

    qint64 reported = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (transfer.GetDownloaded() != reported)
            report(reported = transfer.GetDownloaded());
        if (transfer.State == TransferStates::Downloaded && !transfer.CompletionPending)
            app.exit(0);
        else if (transfer.State == TransferStates::Error)
            app.exit(1);
    });
    watch.start(50);
    return app.exec();
}
