#pragma once

#include <QObject>
#include <QtGlobal>

class QAction;
class QMenu;
class QToolBar;
class TMainForm;

// The toolbar: the download list's commands and the button of the maximum number of simultaneous
// downloads with its popup menu of 1 to 10.
class TMainToolBar final : public QObject
{
public:
    // Builds the toolbar from the list commands, which exist already.
    explicit TMainToolBar(TMainForm &form);

    void ApplyLanguage();

    // TODO: the configurable toolbar with its button captions and skin images.
    QToolBar *ToolBar = nullptr;
    QAction *MaxNumberSimultaneouslyDownloadsAction = nullptr;
    QMenu *MaxDownloadsPopupMenu = nullptr;
    void MaxNumberSimultaneouslyDownloadsActionUpdate();
    void MaxNumberSimultaneouslyDownloadsActionExecute();
    void MaxDownloadsPopupMenuPopup();
    void MaxDownloadsMenuItem1Click(QAction *item);
    // A new limit of simultaneous downloads: saved, then running downloads give way or waiting ones start.
    void ChangeMaxDownloads(qint32 limit);

private:
    TMainForm &form;
};
