#pragma once

#include <QObject>
#include <QString>

class QAction;
class TDownloadFileData;
class TFastUpdateForm;
class TMainForm;

// When the update service is asked: the user's check-for-updates command, the schedule's checks and
// the checks the video functions ask for to learn of module updates. No check runs while no https
// address of the service is set; the command is then disabled.
class TUpdateCheck final : public QObject
{
public:
    // Puts the command into the Action menu.
    explicit TUpdateCheck(TMainForm &form);

    QAction *FastUpdateAction = nullptr;
    // The checking window, made by the program beside the main window; null before and after.
    TFastUpdateForm *Window = nullptr;
    // The main timer's tick of the last module-check request; 0 for never.
    qint64 LastModuleCheckTick = 0;

    void FastUpdateActionExecute();
    void FastUpdateActionUpdate();
    // The scheduled check, when one is pending.
    void RunPendingUpdateCheck();
    // A check carrying the module information, at most once per 300 ticks.
    void RequestModuleCheck();
    // The video plug-in's version without dots, and the request for the tool programs' sizes when
    // either tool is there.
    void GetModuleCheckInfo(QString &info, QString &need) const;
    // The download of the checking window; null without the window.
    TDownloadFileData *ReplyDownload() const;

private:
    bool serviceConfigured() const;

    TMainForm &form;
};
