// Downloads one address through the real engine (a download record and the transfer it makes for the
// address: http, https or ftp; no windows) and prints what it cost:
//
//   fetch [--sections N] [--limit BYTES_PER_S] [--change-limit-at SECONDS:BYTES_PER_S]
//         [--max-seconds S] [--hang-seconds S] [--ftps explicit|implicit] [--ca-file PEM] [--resume]
//         [--samples] [--log] URL (TARGET | --dir FOLDER)
//
// The finished file is renamed to TARGET, or inside FOLDER to the name the engine chose, and its path is
// printed as "path <file>"; the clock stops when the transfer reports it complete. With --resume a partial
// file of the target is continued from its table. --ftps makes ftp addresses use FTP over TLS ("AUTH TLS" on
// the usual port, or implicit TLS), and --ca-file trusts the authorities of a PEM file beside the system's.
// At the end it prints "bytes", "wall_s", "cpu_s",
// "peak_rss_kib" and "fetched" (what this run took from the network, headers included) lines; with
// --samples also "sample <ms> <bytes> <rss_kib> <sections> <received>" every 100 ms from the start
// (received: what sections took from their sockets); with --log the
// download's log goes to the standard error. Exit status: 0 complete, 1 stopped with an error, 2 paused or
// stopped by a question (none is answered), 3 interrupted (a signal or
// --max-seconds), 64 bad arguments; the standard error says which.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/ExtFunc.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/DownloadFile.h"
#include "transfer/PartialFileNames.h"
#include "transfer/SpeedLimit.h"

namespace {

constexpr int SampleIntervalMs = 100;
constexpr int ExitError = 1;
constexpr int ExitPaused = 2;
constexpr int ExitInterrupted = 3;
constexpr int ExitUsage = 64;

volatile std::sig_atomic_t interrupted = 0;

struct FetchArguments
{
    qint32 sections = 10;
    qint32 limit = 0; // bytes per second, 0 none
    qint64 changeAtMs = -1;
    qint32 changedLimit = 0;
    qint64 maxMs = -1;
    qint32 hangSeconds = 90;
    bool samples = false;
    bool log = false;
    bool resume = false;
    quint8 ftpsMode = 0; // the options' FTPSSLType: 0 plain, 2 "AUTH TLS", 3 implicit
    QString caFile;
    QString url;
    QString target;
    QString folder;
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
        } else if (argument == QLatin1String("--log")) {
            parsed.log = true;
        } else if (argument == QLatin1String("--resume")) {
            parsed.resume = true;
        } else if (argument == QLatin1String("--ftps") && hasValue) {
            const QString mode = arguments[++i];
            if (mode != QLatin1String("explicit") && mode != QLatin1String("implicit"))
                return std::nullopt;
            parsed.ftpsMode = mode == QLatin1String("explicit") ? 2 : 3;
        } else if (argument == QLatin1String("--ca-file") && hasValue) {
            parsed.caFile = arguments[++i];
        } else if (argument == QLatin1String("--dir") && hasValue) {
            parsed.folder = arguments[++i];
        } else if (argument == QLatin1String("--hang-seconds") && hasValue) {
            parsed.hangSeconds = parseInt32Strict(arguments[++i]).value_or(0);
            if (parsed.hangSeconds < 1)
                return std::nullopt;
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
    if (positional.size() != (parsed.folder.isEmpty() ? 2 : 1))
        return std::nullopt;
    parsed.url = positional[0];
    parsed.target = positional.value(1);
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

// How the run ended, from the state of the record's transfer, or of the record once it let go of its
// transfer; -1 while it goes on.
int endOf(const TDownloadFileData &record, qint64 elapsedMs, qint64 maxMs)
{
    const TDownloadFile *transfer = record.Transfer;
    const quint8 state = transfer ? transfer->GetState() : record.State;
    if (state == TransferStates::Downloaded)
        return 0;
    // A certificate question stops the transfer with an error and waits for an answer that never comes.
    if (state == TransferStates::Error)
        return !transfer || transfer->CertificateQuestion().isEmpty() ? ExitError : ExitPaused;
    if (state == TransferStates::Paused)
        return ExitPaused;
    if (interrupted || (maxMs > 0 && elapsedMs >= maxMs))
        return ExitInterrupted;
    return -1;
}

const char *endText(int code)
{
    switch (code) {
    case 0:
        return "complete";
    case ExitError:
        return "stopped with an error";
    case ExitPaused:
        return "paused, or stopped by a question that is not answered";
    default:
        return "interrupted";
    }
}

// Adds the certificates of a PEM file to the authorities that TLS connections trust.
bool trustAuthorities(const QString &path)
{
    const QList<QSslCertificate> added = QSslCertificate::fromPath(path);
    if (added.isEmpty())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(added);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<FetchArguments> arguments = parseArguments(app.arguments());
    if (!arguments) {
        std::fprintf(stderr, "usage: fetch [--sections N] [--limit BYTES_PER_S] "
                             "[--change-limit-at SECONDS:BYTES_PER_S] [--max-seconds S] [--hang-seconds S] "
                             "[--ftps explicit|implicit] [--ca-file PEM] [--resume] [--samples] [--log] "
                             "URL (TARGET | --dir FOLDER)\n");
        return ExitUsage;
    }
    if (!arguments->caFile.isEmpty() && !trustAuthorities(arguments->caFile)) {
        std::fprintf(stderr, "fetch: no certificate in %s\n", qPrintable(arguments->caFile));
        return ExitUsage;
    }
    InitAppContext(QCoreApplication::applicationFilePath());
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });

    TProgrammOptions options;
    options.HTTPVer = QStringLiteral("HTTP/1.1");
    options.MaxNumberSections = arguments->sections;
    options.MinSectionSize = 200000;
    options.AntiFreezeTimerInterval = arguments->hangSeconds;
    // Four attempts in all, as a command-line client gives up: a silent server ends the run within four
    // hang periods and three pauses, under a minute at --hang-seconds 10.
    options.MaxNumberRestartAttempt = 3;
    options.AttemptPause = 1;
    options.UseFTPPASVMode = true; // as the other command-line clients do
    options.FTPSSLType = arguments->ftpsMode;
    TDownloadFileData::TLogHandler logHandler;
    if (arguments->log)
        logHandler = [](const TLogItem &item) {
            std::fprintf(stderr, "%s %d %d %s\n",
                         qPrintable(formatDateTimePattern(QStringLiteral("hh:nn:ss.zzz"), item.Time)), item.Owner,
                         int(item.Kind), qPrintable(item.Text));
        };
    TDownloadFileData record(0, nullptr, &options, true, logHandler);
    if (arguments->log)
        record.LogList.Filter = 0; // every line: the download's own and its sections'
    record.SetURL(arguments->url);
    // In a folder the engine names the file (from the answer, a redirect or the address).
    QString fileName = arguments->target;
    if (!arguments->folder.isEmpty()) {
        record.SaveDir = QDir(arguments->folder).absolutePath() + u'/';
        fileName = record.GetTargetPath();
    } else {
        // The record's completion moves the data to its target path: the one given.
        record.FileName = fileName;
        record.SaveDir = QFileInfo(fileName).absolutePath() + u'/';
        record.SetSaveAs(QFileInfo(fileName).fileName());
    }
    // Nothing that was there before is deleted: a partial file is continued only when asked to, and a
    // target named on the command line is never overwritten.
    if (!arguments->resume) {
        const QString partial = fileName + PartialFileSuffix;
        const QString taken = QFile::exists(partial) ? partial
                              : arguments->folder.isEmpty() && QFile::exists(fileName) ? fileName
                                                                                         : QString();
        if (!taken.isEmpty()) {
            std::fprintf(stderr, "fetch: %s exists (--resume continues a partial file)\n", qPrintable(taken));
            return ExitUsage;
        }
    }

    qint32 limit = arguments->limit;
    SpeedLimiter().SetLimitProvider([&limit] { return limit; });
    TProxySettings *proxy = record.PrepareTransfer(true);
    if (!record.Transfer) {
        std::fprintf(stderr, "fetch: no transfer for %s\n", qPrintable(arguments->url));
        return ExitUsage;
    }
    record.Transfer->SetSource(TURL(arguments->url), proxy, fileName, 0, {}, {}, 0, arguments->resume);
    // A redirect or a mirror of another protocol gives the record a new transfer and frees this one, and a
    // switch that finds no transfer leaves it with none: the figures are read through the record each time.
    qint64 downloaded = 0;
    QString partial = record.Transfer->GetPartialPath();
    const auto readTransfer = [&] {
        const TDownloadFile *transfer = record.Transfer;
        downloaded = transfer ? transfer->GetDownloaded() : record.DownloadedSize;
        if (transfer)
            partial = transfer->GetPartialPath();
    };

    QElapsedTimer wall;
    const double cpuAtStart = processCpuSeconds();
    wall.start();
    record.Transfer->Start();

    if (arguments->changeAtMs > 0)
        QTimer::singleShot(int(arguments->changeAtMs), Qt::PreciseTimer,
                           [&] { limit = arguments->changedLimit; });
    int exitCode = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        readTransfer();
        if (arguments->samples)
            std::printf("sample %lld %lld %ld %d %lld\n", static_cast<long long>(wall.elapsed()),
                        static_cast<long long>(downloaded), currentRssKiB(),
                        record.Transfer ? record.Transfer->GetActiveSections() : 0,
                        static_cast<long long>(SpeedLimiter().TotalBytesRead()));
        std::fflush(stdout); // a reader of a pipe sees each sample as it comes
        // The file is complete and written; the record's own completion steps (renaming, history)
        // follow on the transfer's next section-manager pass and are not part of the download.
        const int end = endOf(record, wall.elapsed(), arguments->maxMs);
        if (end >= 0)
            app.exit(end);
    });
    watch.start(SampleIntervalMs);
    exitCode = app.exec();

    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processCpuSeconds() - cpuAtStart;
    readTransfer();
    QString finalPath = record.FileName.isEmpty() ? fileName : record.FileName;
    if (exitCode == 0) {
        // The record's completion may have moved the file into place already.
        // It leaves the data in the partial file when a file of that name is there: the download then
        // takes the first free numbered name beside it.
        if (QFile::exists(partial)) {
            finalPath = MakeUniqueFileName(finalPath);
            QFile::rename(partial, finalPath);
        }
        if (QFile::exists(finalPath) && !QFile::exists(partial))
            std::printf("path %s\n", qPrintable(QDir::toNativeSeparators(finalPath)));
        else
            exitCode = ExitError;
    }
    std::fprintf(stderr, "fetch: %s\n", endText(exitCode));
    std::printf("bytes %lld\nwall_s %.3f\ncpu_s %.3f\npeak_rss_kib %ld\nfetched %lld\n",
                static_cast<long long>(downloaded), wallSeconds, cpuSeconds, peakRssKiB(),
                static_cast<long long>(SpeedLimiter().TotalBytesRead()));
    return exitCode;
}
