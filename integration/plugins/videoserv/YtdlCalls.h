#pragma once

#include <QString>

// The answer of a resolve of url with yt-dlp (see VideoServicesIntf.h): plain files come back as links
// for the program's own engine; streamed media are fetched by yt-dlp itself into the request's target.
QString ResolveWithTool(const QString &url, const QString &parameters, const char *const *cancel,
                        const char **status, const QString &ffmpeg);
// The subtitles of url fetched as SRT files into the request's temporary folder.
QString FetchSubtitles(const QString &url, const QString &parameters, const QString &ffmpeg);
