#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QString>

#include "foundation/DateTimeValue.h"
#include "foundation/Language.h"
#include "services/MainWindowServices.h"
#include "transfer/PartTable.h"
#include "transfer/TransferHost.h"

// What progress, speed and the hang watchdog need of their transfer, the record and the windows beyond
// the shared host.
class ITransferProgressHost : public virtual ITransferHost
{
public:
    // Bytes of remote-ZIP ranges that the table counts but that are not taken yet.
    virtual qint64 ZipPendingBytes() const = 0;
    // The record's progress: speed, size, downloaded bytes and the time left (a date-time span).
    virtual void ReportProgress(qint32 speed, qint64 size, qint64 downloaded, TDateTime timeLeft) = 0;
    // A speed limiter exists and holds no deferred read.
    virtual bool SpeedLimiterIdle() const = 0;

    // The watchdog runs: its timer is on and the record does not wait for the video tool.
    virtual bool HangCheckAllowed() const = 0;
    virtual bool IsFtp() const = 0;
    virtual bool AwaitingFirstData() const = 0; // nothing arrived since the run began
    virtual bool AwaitingDialUp() const = 0;
    virtual void RestartPart(qint32 part, bool closeSocket) = 0;
    virtual void ShowBalloon(const QString &text) = 0;
    virtual bool MayShowDialogs() const = 0;
    // The box with a do-not-show-again check bound to the option that lets such boxes show.
    virtual void ShowMessageBoxDontAsk(const TMessageBox &box, const QString &checkBoxCaption) = 0;
    virtual QString URLText() const = 0;

    // The media header of MP3 and MPEG downloads.
    virtual QString DisplayFileName() const = 0;
    // The first count bytes of the file as far as they arrived, from disk and the part's buffer.
    virtual QByteArray ReadFileStart(qint32 part, qint64 count) = 0;
    virtual void SetCommentIfEmpty(const QString &comment) = 0;
};

// Per part: the position the last hang check saw, its grace (0 armed, 1 waiting for movement) and since
// when it has not moved (steady-clock milliseconds).
struct THangRecord
{
    qint64 LastPosition = 0;
    qint64 HangGrace = 1;
    qint64 SilentSinceMs = 0;
};

// Downloaded bytes, speed over sliding windows, the throttled report to the record, the hang watchdog
// and the one-time media header read of a transfer. Time comes from Clock().
class TTransferProgress
{
public:
    explicit TTransferProgress(ITransferProgressHost &host);

    // The option AntiFreezeTimerInterval (seconds): the hang time-out, and the hang timer's longest interval
    // in tenths of it (how late movement may be seen).
    void SetAntiFreezeTimerInterval(qint32 seconds);
    qint32 HangTimerIntervalMs() const { return antiFreezeInterval * 100; }

    // count bytes were accounted; 0 recomputes from the part table.
    void UpdateProgress(qint32 count);
    // Once a second: lets the speed fall while nothing arrives.
    void UpdateSpeed();
    // The record hears of the figures at once: a stop may settle between two throttled reports.
    void ReportNow();
    // The speed window starts afresh (the part table was reset).
    void RestartSpeedWindow();

    void OnHangTimer();
    // When the hang timer should look next: when the first part will have been silent a whole period,
    // and at least every tenth of the period (the ticks that notice movement); at least 1 ms.
    qint64 MsToNextHangCheck() const;
    // The part's section begins a connection step: the part is armed, its silence counted from now.
    void GrantHangGrace(qint32 part);
    // Every part waits for movement from its present position.
    void ResetHangRecords();
    // Every part's silence counts from now (the watchdog starts again).
    void RestartHangClocks();

    void CheckMediaHeader();
    bool ReadMediaInfo(qint32 part);

    qint64 Downloaded = 0;
    qint32 Speed = 0;
    TDateTime TimeLeft = 0;
    qint32 IdleSpeedTicks = 0;
    qint64 SpeedWindowBytes = 0;
    qint32 HangTimeout = 0;
    std::array<THangRecord, PartCount> HangRecords;
    bool MediaCheckPending = true;

private:
    double elapsedSeconds() const;
    void recomputeDownloaded();
    void computeSpeed(double elapsed);
    void slideWindow(qint64 windowMs);
    void reportStartupFailure();
    void report(double elapsed);

    ITransferProgressHost &host;
    qint64 SpeedWindowStart = 0;           // steady-clock milliseconds
    std::optional<qint64> NextWindowStart; // none while no following window began
    qint64 NextWindowBytes = 0;
    double LastReportedElapsed = 0;
    qint64 LastReportedDownloaded = 0;
    qint32 antiFreezeInterval = 0;
};
