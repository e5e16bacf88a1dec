#pragma once

#include <QObject>

class QAction;
class QMenu;
class QString;
class TMainForm;

// The list's commands on the portal: an opinion on the selected download's file, the opinions of others and
// the mirror search, in a portal submenu of the Download menu, of the rows' menu and of the history rows'
// menu. On a history row they post the record's address themselves.
class TPortalCommands final : public QObject
{
public:
    explicit TPortalCommands(TMainForm &form);

    QAction *AddCommentToQKTopAction = nullptr;
    QAction *ReadCommentsOnQKTopAction = nullptr;
    QAction *FindMirrorsAction = nullptr;
    QMenu *QKTopCommentsMenuItem = nullptr;          // in the Download menu
    QMenu *QKTopCommentsMenuItemLV = nullptr;        // in the rows' menu
    QMenu *QKTopCommentsHistoryMenuItemLV = nullptr; // in the history rows' menu

    // Each needs exactly one selected row; a history row only counts above MinHistorySize bytes, and the
    // mirror search takes none.
    void UpdateCommands();
    void AddCommentToQKTopActionExecute();
    void ReadCommentsOnQKTopActionExecute();
    void FindMirrorsActionExecute();

    static constexpr qint64 MinHistorySize = 200000;

private:
    // Posts fields + the selected history record's encoded address to url.
    void postHistoryRecord(const QString &url, const QString &fields);

    TMainForm &form;
};
