// Downloads one address through the real engine (a download record and its HTTP transfer, no windows)
// and prints what it cost:
//
//   fetch [--sections N] [--limit BYTES_PER_S] [--change-limit-at SECONDS:BYTES_PER_S]
//         [--max-seconds S] [--samples] URL TARGET
//
// The finished file is renamed to TARGET; the clock stops when the transfer reports it complete. At the end
// it prints "bytes", "wall_s", "cpu_s" and "peak_rss_kib" lines; with --samples also "sample <ms> <bytes>
// <rss_kib> <sections>" every 100 ms from the start. Exit status: 0 complete, 1 stopped with an error, 2 bad
// arguments, 3 stopped at --max-seconds.
#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadHTTPFile.h"
#include "transfer/SpeedLimit.h"

namespace {

constexpr int SampleIntervalMs = 100;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;
constexpr int ExitTimedOut = 3;

struct FetchArguments
{
    qint32 sections = 10;
    qint32 limit = 0; // bytes per second, 0 none
    qint64 changeAtMs = -1;
    qint32 changedLimit = 0;
    qint64 maxMs = -1;
    bool samples = false;
    QString url;
    QString target;
};

std::optional<FetchArguments> parseArguments(const QStringList &arguments)
{
    FetchArguments parsed;
    QStringList positional;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--samples")) {
            parsed.samples = true;
        } else if (argument == QLatin1String("--sections") && hasValue) {
            parsed.sections = parseInt32Strict(arguments[++i]).value_or(0);
            if (parsed.sections < 1 || parsed.sections > 10)
                return std::nullopt;
        } else if (argument == QLatin1String("--limit") && hasValue) {
            parsed.limit = parseInt32Strict(arguments[++i]).value_or(-1);
            if (parsed.limit < 0)
                return std::nullopt;
        } else if (argument == QLatin1String("--max-seconds") && hasValue) {
            parsed.maxMs = qint64(arguments[++i].toDouble() * 1000);
            if (parsed.maxMs <= 0)
                return std::nullopt;
        } else if (argument == QLatin1String("--change-limit-at") && hasValue) {
            const QStringList fields = arguments[++i].split(u':');
            if (fields.size() != 2)
                return std::nullopt;
            parsed.changeAtMs = qint64(fields[0].toDouble() * 1000);
            parsed.changedLimit = parseInt32Strict(fields[1]).value_or(-1);
            if (parsed.changeAtMs <= 0 || parsed.changedLimit < 0)
                return std::nullopt;
        } else if (argument.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            positional << argument;
        }
    }
    if (positional.size() != 2)
        return std::nullopt;
    parsed.url = positional[0];
    parsed.target = positional[1];
    return parsed;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

long currentRssKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<FetchArguments> arguments = parseArguments(app.arguments());
    if (!arguments) {
        std::fprintf(stderr, "usage: fetch [--sections N] [--limit BYTES_PER_S] "
                             "[--change-limit-at SECONDS:BYTES_PER_S] [--max-seconds S] [--samples] URL "
                             "TARGET\n");
        return ExitUsage;
    }
    InitAppContext(QCoreApplication::applicationFilePath());
    QFile::remove(arguments->target);
    QFile::remove(arguments->target + QStringLiteral(".QKF"));

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = arguments->sections;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = 90;
    options.MaxNumberRestartAttempt = 5;
    options.AttemptPause = 1;
    TDownloadFileData record(0, nullptr, &options, true);
    record.SetURL(arguments->url);
    record.FileName = arguments->target;

    qint32 limit = arguments->limit;
    SpeedLimiter().SetLimitProvider([&limit] { return limit; });
    TDownloadHTTPFile transfer(&record.AsTransferOwner(), &record);
    transfer.SetSource(TURL(arguments->url), nullptr, arguments->target, 0, {}, {}, 0, true);

    QElapsedTimer wall;
    const double cpuAtStart = processCpuSeconds();
    wall.start();
    transfer.Start();

    if (arguments->changeAtMs > 0)
        QTimer::singleShot(int(arguments->changeAtMs), Qt::PreciseTimer,
                           [&] { limit = arguments->changedLimit; });
    int exitCode = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (arguments->samples)
            std::printf("sample %lld %lld %ld %d\n", static_cast<long long>(wall.elapsed()),
                        static_cast<long long>(transfer.GetDownloaded()), currentRssKiB(),
                        transfer.TDownloadFile::ActiveSections);
        // The file is complete and written; the record's own completion steps (renaming, history)
        // follow on the transfer's next section-manager pass and are not part of the download.
        if (transfer.State == TransferStates::Downloaded)
            app.exit(0);
        else if (transfer.State == TransferStates::Error)
            app.exit(ExitError);
        else if (arguments->maxMs > 0 && wall.elapsed() >= arguments->maxMs)
            app.exit(ExitTimedOut);
    });
    watch.start(SampleIntervalMs);
    exitCode = app.exec();

    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuAtStart;
    const qint64 bytes = transfer.GetDownloaded();
    if (exitCode == 0 && !QFile::rename(arguments->target + QStringLiteral(".QKF"), arguments->target))
        exitCode = ExitError;
    std::printf("bytes %lld\nwall_s %.3f\ncpu_s %.3f\npeak_rss_kib %ld\n", static_cast<long long>(bytes),
                wallSeconds, cpuSeconds, peakRssKiB());
    return exitCode;
}
