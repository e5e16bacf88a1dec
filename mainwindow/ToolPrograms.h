#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TMainForm;

// The programs some downloads need (ffmpeg, yt-dlp, aria2c) come from the system's packages or from a path
// the user set; none is downloaded. A missing one is named to the user with the package that brings it,
// and the downloads waiting for modules are queued again once a program they missed is there.
class TToolPrograms final
{
public:
    explicit TToolPrograms(TMainForm &form);

    // The notice that name is missing, once per run, without waiting for it.
    void ReportMissingProgram(const QString &name);
    // The notice whenever ffmpeg is missing; the address of a download is not used.
    void FetchFfmpeg(const QString &url);
    // Whether the downloads may wait for yt-dlp: true while it is there and for 60 ticks after each call;
    // otherwise false, after the notice when ask. An address of a download is not used.
    bool FetchVideoTool(bool ask, const QString &url);
    // As FetchVideoTool for aria2c, except that a notice closed without OK may come again at the next call.
    bool FetchExternalDownloaderTool(bool ask, const QString &url);
    // The main timer's check, every 60 ticks, whether a program that downloads waited for has appeared.
    void CheckAwaitedTools();

    // The ticks (plus 1) of the last calls for each program; 0 for never.
    qint64 LastVideoToolFetch = 0;
    qint64 LastExternalToolFetch = 0;

private:
    bool fetchTool(const QString &name, bool ask, qint64 &lastFetch, bool declinedAsksAgain);
    int showMissingNotice(const QString &name, bool modeless);

    TMainForm &form;
    QStringList reported; // told once per run
    QStringList awaited;  // asked for; their appearance queues the waiting downloads again
};
