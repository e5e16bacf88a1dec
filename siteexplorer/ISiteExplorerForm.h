#pragma once

#include <QString>

class QFont;
class QWidget;

// What the main window uses of the site explorer's window: it makes the window through a factory and
// reaches it only here, so a recording fake can stand in for it.
class ISiteExplorerForm
{
public:
    virtual ~ISiteExplorerForm() = default;
    // Shows the window (restored, raised); with a URL, the window browses it with the given login.
    virtual void OpenURL(const QString &url, const QString &user, const QString &password) = 0;
    virtual void ApplyLanguage() = 0;
    // Its lists take the main window's font and grid lines.
    virtual void ApplyMainWindowLook(const QFont &font) = 0;
    virtual void ApplySkin(bool keepLayout) = 0;
    // Empties the address box's list and its stored history.
    virtual void ClearURLHistoryListActionExecute() = 0;
    // The list of the shown folder's files, which other windows take links from.
    virtual const QWidget *FileList() const = 0;
    // Adds the selected files as downloads.
    virtual void AddURLsActionExecute() = 0;
};
