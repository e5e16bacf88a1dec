/*
 * Makes short media files from ffmpeg's built-in test sources, so that tests need no sample files,
 * and reads back with ffprobe which streams a file holds. Each call blocks until its tool ends,
 * for a minute at most. A tool that cannot start or takes too long shows only in the result: empty
 * bytes, false or an empty list.
 */
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "TestBytes.h"

// A second of media made by ffmpeg: the test picture or a tone, in the codec given.
inline QByteArray makeMedia(const QString &source, const QStringList &codec, const QString &extension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("media") + extension);
    QProcess ffmpeg;
    // ffmpeg applies options to the next file named, so the codec has to stand between the source
    // and the output path. The container follows from the path's extension.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                                       QStringLiteral("error"), QStringLiteral("-f"),
                                                       QStringLiteral("lavfi"), QStringLiteral("-i"), source} +
                                               codec + QStringList{path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    // The content is read into memory here because the folder and the file in it go when the
    // function returns.
    return fileContent(path);
}

inline QByteArray videoMp4()
{
    return makeMedia(QStringLiteral("testsrc=duration=1:size=64x48:rate=10"), {QStringLiteral("-c:v"), QStringLiteral("mpeg4")},
                     QStringLiteral(".mp4"));
}

inline QByteArray audioWebm()
{
    return makeMedia(QStringLiteral("sine=frequency=440:duration=1"), {QStringLiteral("-c:a"), QStringLiteral("libopus")},
                     QStringLiteral(".webm"));
}

// An HLS stream made by ffmpeg's hls muxer in folder: "<name>.m3u8" and its segments of a second each.
inline bool makeHls(const QString &folder, const QString &name, int seconds, const QString &size)
{
    QProcess ffmpeg;
    // Segments can only start at a key frame: "-g 10" at 10 frames a second puts one at every
    // second, so 3 seconds give 30 frames and 3 segments. folder has to end with a slash, since
    // name is joined straight to it.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=%1:size=%2:rate=10").arg(seconds).arg(size),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                  QStringLiteral("10"), QStringLiteral("-f"), QStringLiteral("hls"),
                  QStringLiteral("-hls_time"), QStringLiteral("1"), QStringLiteral("-hls_playlist_type"),
                  QStringLiteral("vod"), folder + name + QStringLiteral(".m3u8")});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The kinds of the file's streams as ffprobe reads them ("video", "audio"), sorted.
inline QStringList streamsOf(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_type"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(60000))
        return {};
    // The output has one kind on each line; sorting makes the result independent of the stream
    // order, so "video" then "audio" gives audio, video.
    QStringList kinds = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    kinds.sort();
    return kinds;
}
