#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QAction;
class TDownloadFileData;
class TMainForm;

// Why the converter is looked up or started.
enum TConverterMode : int
{
    ConverterLookOnly = 0,
    ConverterByUser = 1,
    ConverterForAddWindow = 2,
    ConverterOrOwnFfmpeg = 3, // ffmpeg itself serves (merging video with its sound)
    ConverterAfterDownload = 4
};

// The hand-off to the separate video converter: finding it (or ffmpeg), starting it on a file, and the
// convert command of the download list. The converter announces itself in a settings store of its own;
// it is never offered for installation.
class TConverterHandOff final : public QObject
{
public:
    // Puts the convert command into the rows' context menu and the Download menu, before Properties.
    explicit TConverterHandOff(TMainForm &form);

    QAction *MorvexaAction = nullptr;
    // Set once the converter was missed while offers were on.
    bool ConverterAsked = false;
    // How long the report of a converter that ended without it is waited for.
    int HandedOnWaitMs = HandedOnConversionMs;

    // On entry path holds the arguments the caller means to pass, on success the program to run: the
    // registered converter, else for modes 2 and 3 ffmpeg. Mode 3 asks whether to show how to get ffmpeg.
    bool FindConverter(QString &path, int mode);
    // Starts the converter on fileName; false when it is missing or does not start. With a download id
    // its report goes to TakeReport, or, when its program ended without one, the end of the wait for it,
    // at once when the program failed.
    bool RunConverter(const QString &fileName, const QString &extraArguments, int quality, int mode,
                      int downloadId);
    // A download found waiting for the converter when its list was loaded: its report is waited for as
    // long as that of a converter that handed its job on.
    void AwaitReport(qint32 downloadId);
    // The converter's word on a download: the file it left in the settings ("conv_for_" and the id)
    // replaces the download's; the note goes once read. Nothing for a download the list does not hold.
    void TakeReport(qint32 downloadId);
    // Shown only for one selected finished video whose file is there, while a converter is registered.
    void MorvexaActionUpdate();
    void MorvexaActionExecute();

private:
    // A started program may hand the job to a converter already running and end at once, so its end is
    // no report: the conversion of a long video may go on for minutes, and the end of all downloads
    // (with the action chosen for it) waits for the report until then. Its failure is no hand-off.
    static constexpr int HandedOnConversionMs = 10 * 60 * 1000;

    TDownloadFileData *convertibleSelection() const;
    void converterEnded(qint32 downloadId, quint64 run, bool endedWell);

    TMainForm &form;
    // The converter run each download waits for; an earlier run's end is no longer its business.
    QHash<qint32, quint64> awaitedRuns;
    quint64 lastRun = 0;
};
