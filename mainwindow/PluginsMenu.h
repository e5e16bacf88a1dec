#pragma once

#include <QObject>
#include <Qt>

class QAction;
class QMenu;
class TMainForm;

// The plug-ins button's menu: the plug-ins page of the options, then each enabled plug-in, whose own
// options its item opens. Rebuilding it also settles whether the external downloader is active and
// whether the program it drives is missing.
class TPluginsMenu final : public QObject
{
public:
    // The options window's plug-ins page.
    static constexpr int PluginsOptionsPage = 21;

    explicit TPluginsMenu(TMainForm &form);

    QAction *PluginsAction = nullptr;
    // The Action menu's command of the plug-ins page.
    QAction *PluginsMainMenuAction = nullptr;
    void PluginsMainMenuActionExecute();
    QMenu *PluginsPopupMenu = nullptr;

    void BuildPluginsMenu();
    // Opens the menu under the toolbar's plug-ins button; nothing without one.
    void PluginsActionExecute();
    // An item's Tag: -1 for the plug-ins page, else the plug-in's index in the manager.
    void PluginMenuClick(const QAction *item);
    // The right button opens the plug-ins page; the left one runs the command as any button does.
    void PluginsToolButtonMouseUp(Qt::MouseButton button);

private:
    QAction *addItem(const QString &caption, int tag);
    void updateExternalDownloader();

    TMainForm &form;
};
