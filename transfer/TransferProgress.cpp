/*
 * Keeps a transfer's running figures and looks for parts that stopped receiving. An accounted
 * block enters through UpdateProgress, which renews Downloaded, Speed and TimeLeft and reports
 * them to the host at a limited pace; UpdateSpeed, ticked once a second, takes over when blocks
 * stop coming. Both measure from one base, SpeedWindowStart with SpeedWindowBytes, which
 * slideWindow moves forward in two stages. The hang check compares the parts' positions with
 * HangRecords, which ResetHangRecords fills from the part table, so the table must be laid out
 * first.
 */
#include "transfer/TransferProgress.h"

#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Numbers.h"
#include "foundation/URL.h"
#include "transfer/MpegAudioHeader.h"
#include "transfer/ShownReasons.h"

namespace {

constexpr qint64 ProgressWindowMs = 20000;
constexpr qint64 IdleWindowMs = 10000;
constexpr qint32 IdleTicksBeforeZero = 5;
constexpr double ReportStepSeconds = 0.1;
constexpr double NearTheEnd = 0.97;
constexpr qint32 ShortestNearEndTimeout = 15;
constexpr qint64 TransferProgressMediaHeaderBytes = 10000;

// "h:nn:ss" from an hour on, else "n:ss".
QString durationText(qint64 seconds)
{
    const QString rest = QStringLiteral("%1").arg(seconds % 60, 2, 10, QChar(u'0'));
    if (seconds < 3600)
        return QString::number(seconds / 60) + u':' + rest;
    return QString::number(seconds / 3600) + u':' +
           QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QChar(u'0')) + u':' + rest;
}

} // namespace

TTransferProgress::TTransferProgress(ITransferProgressHost &host) : host(host)
{
    SpeedWindowStart = Clock().MonotonicMs();
}

void TTransferProgress::SetAntiFreezeTimerInterval(qint32 seconds)
{
    // HangTimeout goes back to the full interval as well, which undoes the shortening that
    // OnHangTimer applies near the end of a file.
    antiFreezeInterval = seconds;
    HangTimeout = seconds;
}

double TTransferProgress::elapsedSeconds() const
{
    return double(Clock().MonotonicMs() - SpeedWindowStart) / 1000.0;
}

void TTransferProgress::recomputeDownloaded()
{
    qint64 sum = 0;
    for (qint32 i = 0; i < PartCount; ++i)
        sum += host.PartAt(i).Position - host.PartAt(i).Start;
    // The table counts ZIP ranges that are still to be fetched as if they had arrived, so they are
    // taken off again.
    Downloaded = sum - host.ZipPendingBytes();
    const qint64 size = host.GetSize();
    // An overshoot is shown as one byte short, so that it cannot pass for completion: with a size
    // of 1000 and a sum of 1010 the result is 999.
    if (size > 0 && Downloaded > size)
        Downloaded = size - 1;
}

void TTransferProgress::computeSpeed(double elapsed)
{
    // During the first second of a window the former speed stands, since a tiny or zero divisor
    // would give a meaningless figure.
    if (elapsed > 1.0)
        Speed = qint32(roundHalfEven(double(Downloaded - SpeedWindowBytes) / elapsed));
    const qint64 size = host.GetSize();
    // The time left is a fraction of a day: 8,640,000 bytes to go at 1000 bytes per second are
    // 8640 seconds, stored as 0.1. An unknown size or a zero speed gives 0.
    TimeLeft = size > 0 && Speed > 0 ? double(size - Downloaded) / Speed / 86400.0 : 0;
}

// First a candidate start is noted once the window is older than windowMs, then it becomes the
// base after another windowMs. With 20 seconds the speed is thus averaged over roughly the last 20
// to 40 seconds and does not jump to an empty window.
void TTransferProgress::slideWindow(qint64 windowMs)
{
    const qint64 now = Clock().MonotonicMs();
    if (!NextWindowStart) {
        if (now - SpeedWindowStart > windowMs) {
            NextWindowStart = now;
            NextWindowBytes = Downloaded;
        }
        return;
    }
    if (now - *NextWindowStart <= windowMs)
        return;
    SpeedWindowStart = *NextWindowStart;
    // A window that saw nothing new moves only halfway, so the speed falls gradually.
    if (NextWindowBytes == Downloaded)
        SpeedWindowBytes += roundHalfEven(double(Downloaded - SpeedWindowBytes) / 2);
    else
        SpeedWindowBytes = NextWindowBytes;
    NextWindowStart.reset();
    NextWindowBytes = 0;
}

void TTransferProgress::RestartSpeedWindow()
{
    // A byte base of 0 makes the next UpdateProgress take the then downloaded bytes as its base,
    // so what the new table already holds is not counted as speed.
    SpeedWindowStart = Clock().MonotonicMs();
    NextWindowStart.reset();
    SpeedWindowBytes = 0;
    NextWindowBytes = 0;
    Speed = 0;
}

void TTransferProgress::UpdateProgress(qint32 count)
{
    // While nothing has arrived since the base, the clock is held at the present, so a wait before
    // the data does not lower the speed.
    if (SpeedWindowBytes == Downloaded)
        SpeedWindowStart = Clock().MonotonicMs();
    const qint64 size = host.GetSize();
    if (count <= 0) {
        recomputeDownloaded();
    } else {
        Downloaded += count;
        if (size > 0 && Downloaded > size)
            recomputeDownloaded();
    }
    // The first nonzero figure becomes the base; on a resumed file, bytes fetched earlier would
    // otherwise look like a burst of speed.
    if (Downloaded > 0 && SpeedWindowBytes == 0)
        SpeedWindowBytes = Downloaded;
    const double elapsed = elapsedSeconds();
    // The speed comes before the slide, because elapsed was measured from the old window start and
    // must be paired with that window's byte base.
    computeSpeed(elapsed);
    slideWindow(ProgressWindowMs);
    IdleSpeedTicks = 0;
    // Every block calls this; the record hears of it once per tenth of a second, and always of the end.
    const bool complete = size > 0 && Downloaded >= size;
    // The absolute difference is needed because elapsed falls when the window moves: from 40
    // seconds to 20, say, which counts as a step and is reported.
    if (std::abs(elapsed - LastReportedElapsed) <= ReportStepSeconds && !complete)
        return;
    report(elapsed);
}

void TTransferProgress::ReportNow()
{
    report(elapsedSeconds());
}

void TTransferProgress::report(double elapsed)
{
    host.ReportProgress(Speed, host.GetSize(), Downloaded, TimeLeft);
    LastReportedElapsed = elapsed;
    LastReportedDownloaded = Downloaded;
}

void TTransferProgress::UpdateSpeed()
{
    // UpdateProgress sets the tick count to 0, so the first tick after a block only counts and the
    // falling begins with the second.
    if (Speed > 0 && IdleSpeedTicks > 0) {
        // From the seventh tick without a block the base is set to Downloaded, which makes the
        // next computed speed 0. A limiter that is holding back a read prevents this, as the pause
        // is then its own doing.
        if (IdleSpeedTicks > IdleTicksBeforeZero && host.SpeedLimiterIdle())
            SpeedWindowBytes = Downloaded;
        const double elapsed = elapsedSeconds();
        if (elapsed > 1.0) {
            computeSpeed(elapsed);
            // A speed falling while nothing arrives says nothing of when the rest comes.
            TimeLeft = 0;
            host.ReportProgress(Speed, host.GetSize(), Downloaded, TimeLeft);
            LastReportedDownloaded = Downloaded;
        }
        slideWindow(IdleWindowMs);
    }
    // The last bytes before the flow stopped may have come within the throttle's step.
    if (Downloaded != LastReportedDownloaded)
        ReportNow();
    ++IdleSpeedTicks;
}

// The hang watchdog

void TTransferProgress::GrantHangGrace(qint32 part)
{
    // The connection step's own time counts towards the hang period: a restart costs one period.
    HangRecords[part].HangGrace = 0;
    HangRecords[part].SilentSinceMs = Clock().MonotonicMs();
}

// A grace of 1 means that a part is not restarted for silence until it has moved once or
// GrantHangGrace has armed it.
void TTransferProgress::ResetHangRecords()
{
    const qint64 now = Clock().MonotonicMs();
    for (qint32 i = 0; i < PartCount; ++i)
        HangRecords[i] = {host.PartAt(i).Position, 1, now};
}

void TTransferProgress::RestartHangClocks()
{
    const qint64 now = Clock().MonotonicMs();
    for (THangRecord &record : HangRecords)
        record.SilentSinceMs = now;
}

void TTransferProgress::reportStartupFailure()
{
    const QString text = host.LanguageText(TLanguageSection::DownloadMessages, 20071);
    const QString caption = host.LanguageText(TLanguageSection::DownloadMessages, 20050);
    host.AddLog(0, TLogKind::Error, caption + QStringLiteral(". ") + text);
    host.ShowReason({20071, {}});
    host.ShowBalloon(text);
    // The stop is requested before the question of dialogs, so it takes place with or without a
    // box.
    host.StopWithError(true);
    if (!host.MayShowDialogs())
        return;
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = caption;
    box.Text = text + QStringLiteral("\r\n") + URLAsShown(host.URLText());
    box.CountdownSeconds = 20;
    host.ShowMessageBoxDontAsk(box, host.LanguageText(TLanguageSection::OtherForms, 30013));
}

// Runs at least every tenth of the hang period and when a part's period ends (MsToNextHangCheck): a part is
// hanging once a whole period passed since it was last seen moving (or since its section began a connection
// step).
void TTransferProgress::OnHangTimer()
{
    // Time the check is not allowed (a run of the video tool or its pause) is no silence of the server.
    if (!host.HangCheckAllowed()) {
        RestartHangClocks();
        return;
    }
    const qint64 size = host.GetSize();
    // Near the end a silent part is given up sooner: an interval of 80 seconds becomes 20, or 40
    // over FTP, and one of 40 becomes the minimum of 15. The comparison with antiFreezeInterval
    // keeps an already shortened time-out from being worked out again.
    if (size > 0 && Downloaded > 0 && double(Downloaded) / double(size) >= NearTheEnd &&
        HangTimeout == antiFreezeInterval) {
        const qint64 shorter = roundHalfEven(double(antiFreezeInterval) / (host.IsFtp() ? 2 : 4));
        HangTimeout = qint32(qMax<qint64>(shorter, ShortestNearEndTimeout));
    }
    const qint64 now = Clock().MonotonicMs();
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = host.PartAt(i);
        THangRecord &record = HangRecords[i];
        if (part.Position != record.LastPosition) {
            // Movement arms the part again, so a later silence can lead to another restart.
            record = {part.Position, 0, now};
            continue;
        }
        if (part.End <= 0 || part.IsFinished() || now - record.SilentSinceMs < qint64(HangTimeout) * 1000)
            continue;
        // The silence is counted anew even when nothing is done below, so a part is looked at
        // again only after a further whole period.
        record.SilentSinceMs = now;
        // An open-ended part with no data at all means the download never got going, which is
        // reported as a failed start; a dial-up still in progress is waited for.
        if (host.AwaitingFirstData() && part.End == OpenEnd) {
            if (!host.AwaitingDialUp())
                reportStartupFailure();
        } else if (record.HangGrace == 0) {
            // The grace is spent before RestartPart is called, so that a GrantHangGrace made
            // during the restart is not overwritten.
            record.HangGrace = 1;
            if (host.PartHasSection(i)) {
                // The reason the download shows while it waits to try again.
                host.AddLog(0, TLogKind::Error, QStringLiteral("No data for %1 s").arg(HangTimeout));
                host.ShowReason({ShownReasonText::NoDataFor, {QString::number(HangTimeout)}});
                host.AddLog(
                    0, TLogKind::Information,
                    QStringLiteral("Section hanging. Close socket, after which section should restart"));
                host.RestartPart(i, true);
            }
        }
    }
}

// With a time-out of 90 seconds, a part silent for 85 gives 5000 ms, which is below the regular
// 9000 ms tick. An overdue part would give zero or less and is raised to 1.
qint64 TTransferProgress::MsToNextHangCheck() const
{
    const qint64 now = Clock().MonotonicMs();
    qint64 next = HangTimerIntervalMs();
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = host.PartAt(i);
        if (part.End > 0 && !part.IsFinished())
            next = qMin(next, HangRecords[i].SilentSinceMs + qint64(HangTimeout) * 1000 - now);
    }
    return qMax<qint64>(next, 1);
}

// The media header

void TTransferProgress::CheckMediaHeader()
{
    if (!MediaCheckPending)
        return;
    const QString name = host.DisplayFileName().toLower();
    if (!name.endsWith(u".mp3") && !name.endsWith(u".mpg") && !name.endsWith(u".mpeg")) {
        MediaCheckPending = false;
        return;
    }
    for (qint32 i = 0; i < PartCount; ++i) {
        const TPart &part = host.PartAt(i);
        // The part that starts the file must have passed the whole header block, so the reader
        // gets contiguous bytes from offset 0.
        if (part.Start == 0 && part.End > 0 && part.Position > TransferProgressMediaHeaderBytes) {
            // The flag falls before the read, so an unreadable header is not tried again with each
            // later call.
            MediaCheckPending = false;
            ReadMediaInfo(i);
            return;
        }
    }
}

bool TTransferProgress::ReadMediaInfo(qint32 part)
{
    const TMpegAudioInfo info =
        ReadMpegAudioHeader(host.ReadFileStart(part, TransferProgressMediaHeaderBytes), host.GetSize());
    if (!info.Valid)
        return false;
    host.SetCommentIfEmpty(
        FormatTemplate(host.LanguageText(TLanguageSection::MainForm, 12150), info.Format,
                       info.BitRate < 1 ? QStringLiteral("- ") : QString::number(info.BitRate),
                       durationText(info.DurationSeconds), QString::number(info.SampleRate)));
    return true;
}
