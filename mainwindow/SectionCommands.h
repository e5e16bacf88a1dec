#pragma once

#include <QObject>

class QAction;
class QMenu;
class TDownloadFileData;
class TMainForm;

// The section commands of the log panel's popup menu, for the focused download while the panel shows
// its log. MaxsectionsMenuItem's items "1" to "8" carry their count as data.
class TSectionCommands final : public QObject
{
public:
    explicit TSectionCommands(TMainForm &form);

    // The captions that the section menus extend when they open.
    void ApplyLanguage();

    QMenu *SectionsPopupMenu = nullptr;
    QMenu *MaxsectionsMenuItem = nullptr;
    QAction *AddNewSectionAction = nullptr;
    QAction *RemoveSectionAction = nullptr;
    QAction *ClearMaxSectionsLimitAction = nullptr;
    void UpdateCommands();
    void AddNewSectionActionUpdate();
    void AddNewSectionActionExecute();
    void RemoveSectionActionUpdate();
    void RemoveSectionActionExecute();
    void SectionsPopupMenuPopup();
    void N110Click(int tag);
    void ClearMaxSectionsLimitActionUpdate();
    void ClearMaxSectionsLimitActionExecute();

private:
    // The focused download while the log panel shows its log; null otherwise.
    TDownloadFileData *logShownDownload() const;

    TMainForm &form;
};
