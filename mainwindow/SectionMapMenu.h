#pragma once

#include <QObject>

class QMenu;
class TMainForm;

// The colour schemes of the progress windows' section maps: the popup menu Color0 to Color17 that the
// progress windows show, and the scheme of option PFIndicatorResID.
class TSectionMapMenu final : public QObject
{
public:
    explicit TSectionMapMenu(TMainForm &form);

    QMenu *ProgressFormIndicatorPopupMenu = nullptr;
    // refresh repaints the maps of the visible progress windows.
    void LoadSectionMapBitmaps(bool refresh);
    void Color0Click(int scheme);
    void ProgressFormIndicatorPopupMenuPopup();

private:
    TMainForm &form;
};
