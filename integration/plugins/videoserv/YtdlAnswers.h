#pragma once

#include <QJsonObject>
#include <QString>

#include "YtdlRequest.h"

// What yt-dlp's description of a page (its "-J" output) chose for the request.
struct TChosenMedia
{
    QString VideoURL;  // the video, or the single file
    QString AudioURL;  // a separate audio stream
    QString Name;      // the title and extension as a file name
    QString Cookies;
    QString SubtitleURL;
    bool Streamed = false; // a chosen format is not a plain http(s) file
};

TChosenMedia ChooseMedia(const QJsonObject &info, const TYtdlRequest &request);
// The tag string that hands plain files to the program.
QString LinksAnswer(const TChosenMedia &media);
QString ErrorAnswer(const QString &text);
// "caption|format id" for each format entry in a page's text, one a line.
QString FormatListFromPage(const QString &pageText);
