#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class TProgrammOptions;
struct TProxySettings;

// The video tool's program; empty when it is not installed.
QString VideoToolPath();
// The format id in a media address's "itag" parameter (";itag=", else "&itag="); 0 when none.
qint32 ItagFromURL(const QString &URL);
// The name of a video's audio stream: "_a" before the extension.
QString WithAudioMark(const QString &name);
// The proxy for an address the video helpers fetch themselves; false for a direct connection.
bool ChooseProxyOutsideDownload(const QString &URL, const TProgrammOptions &Options, TProxySettings &Settings);

// The SRT form of a timed-text file's bytes; empty when it holds no entry.
QByteArray TimedTextToSrtBytes(const QByteArray &timedText);
// Converts a timed-text file to SRT beside it (its last three characters become "srt"; a file already
// there keeps its name and the SRT takes the next free copy number); the SRT's path, empty when the file
// held no entry or could not be written.
QString TimedTextToSrt(const QString &path);
// The address of a manifest's stream FormatID: its first BaseURL after id="FormatID"; empty when none.
QString ExtractDashBaseURL(const QString &FormatID, const QString &Text);
// Whether a HEAD request for URL answers 200.
bool ProbeURLIsOK(const QString &URL, const TProxySettings *Proxy);

// What the video tool's last progress line reports.
struct TYtdlProgress
{
    double Percent = 0;
    qint64 Total = 0; // bytes
};
// The progress of a "[download] <percent>% of [~]<size><K|M|G>iB ..." line; none for any other line.
std::optional<TYtdlProgress> ParseYtdlProgressLine(const QString &line);
// The progress the last line of a progress file reports (only its last 160 bytes are read).
std::optional<TYtdlProgress> ReadYtdlProgressFile(const QString &path);
