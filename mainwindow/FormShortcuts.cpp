/*
 * Gives certain keys of the main window a meaning that depends on the view shown, the focus and
 * the modifiers held. An application-wide event filter sees each key twice: at the shortcut check
 * ShortcutFor picks a command and the filter remembers it with its key, and at the key press that
 * follows run carries it out. The claim is the only state kept between the two events. Keys that
 * get None pass through untouched to the commands' own shortcuts.
 */
#include "mainwindow/FormShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "integration/ExternalDownloads.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/DownloadRows.h"
#include "mainwindow/FindInList.h"
#include "mainwindow/HelpCommands.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/WebPanel.h"

namespace {

// Passed as the category, -1 makes the web-search window keep its last query and category.
constexpr int AnyCategory = -1;

// Built from the form's own key test, one flag per modifier; other modifiers, such as the keypad
// flag, never appear in the result.
Qt::KeyboardModifiers heldNow(const TMainForm &form)
{
    Qt::KeyboardModifiers held;
    held.setFlag(Qt::ControlModifier, form.IsModifierKeyDown(TModifierKey::Ctrl));
    held.setFlag(Qt::ShiftModifier, form.IsModifierKeyDown(TModifierKey::Shift));
    held.setFlag(Qt::AltModifier, form.IsModifierKeyDown(TModifierKey::Alt));
    return held;
}

} // namespace

TFormShortcuts::TFormShortcuts(TMainForm &form) : form(form)
{
    // The lambda refers to the form itself, not to the constructor's parameter, so it stays valid
    // as long as the form lives. Being a public function object, it can be replaced to supply
    // other modifiers.
    KeyboardState = [&form] { return heldNow(form); };
    // Installed on the application, the filter sees events of all its objects, which is why
    // inMainWindow has to narrow them down.
    qApp->installEventFilter(this);
}

TFormShortcuts::~TFormShortcuts() = default;

// The focus must be in the list and a row selected. History needs exactly one selected row. In the
// download list the selected record must exist and not lie in the trash, and an external download
// must be selected alone: three selected rows pass for an ordinary download but not for an
// external one.
bool TFormShortcuts::propertiesAllowed() const
{
    const TDownloadListView &list = *form.DownloadView;
    if (QApplication::focusWidget() != list.ListView || list.SelectedRow() < 0)
        return false;
    if (form.CategoryView->IsHistoryView())
        return list.SelectedRowCount() == 1;
    const qint32 id = list.SelectedDownloadID();
    const TDownloadFileData *download = form.DownloadList && id > 0 ? form.DownloadList->FindByID(id) : nullptr;
    return download && download->NodeID != TReservedNodeID::Trash &&
           (!IsExternalDownload(*download) || list.SelectedRowCount() == 1);
}

// Changes nothing, so it can be asked at any time. Modifiers that a case does not test are
// ignored: Ctrl+Shift+N adds a download just as Ctrl+N does.
TFormShortcut TFormShortcuts::ShortcutFor(int key) const
{
    const Qt::KeyboardModifiers held = KeyboardState();
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool web = form.CategoryView->IsWebView();
    const bool history = form.CategoryView->IsHistoryView();
    switch (key) {
    case Qt::Key_F3:
        return ctrl || web ? TFormShortcut::WebSearch : TFormShortcut::FindNext;
    case Qt::Key_N:
        return ctrl ? TFormShortcut::AddDownload : TFormShortcut::None;
    case Qt::Key_F4:
        // The web view is tested before history, so it wins if both should apply. F4 without Ctrl
        // is left alone.
        if (ctrl && web)
            return TFormShortcut::CloseWebPanel;
        return ctrl && history ? TFormShortcut::CloseHistory : TFormShortcut::None;
    case Qt::Key_Return:
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter; both act alike.
    case Qt::Key_Enter:
        if (!held.testFlag(Qt::AltModifier))
            return TFormShortcut::None;
        if (propertiesAllowed())
            return TFormShortcut::Properties;
        // When properties are not possible, the same keys edit the node, provided the focus is in
        // the category tree.
        return QApplication::focusWidget() == form.CategoryView->TreeView ? TFormShortcut::EditNode
                                                                          : TFormShortcut::None;
    case Qt::Key_F:
        // Plain Ctrl+F outside the web view yields None, which leaves it to the command that finds
        // in the list.
        return ctrl && (held.testFlag(Qt::ShiftModifier) || web) ? TFormShortcut::WebSearch : TFormShortcut::None;
    default:
        return TFormShortcut::None;
    }
}

// The switch has no default, so a compiler can warn when a new enumerator is added without a case
// here.
void TFormShortcuts::run(TFormShortcut command)
{
    switch (command) {
    case TFormShortcut::None:
        return;
    case TFormShortcut::WebSearch:
        form.HelpCommands->SearchActionExecute(AnyCategory);
        return;
    case TFormShortcut::FindNext:
        form.ListFind->FindNextActionExecute();
        return;
    case TFormShortcut::AddDownload:
        form.ListCommands->AddDownloadActionExecute();
        return;
    case TFormShortcut::CloseWebPanel:
        form.WebPanel->WebPanelCloseClick();
        return;
    case TFormShortcut::CloseHistory:
        form.HistoryView->CloseHistoryBitBtnClick();
        return;
    case TFormShortcut::Properties:
        form.ListCommands->PropertiesActionExecute();
        return;
    case TFormShortcut::EditNode:
        form.CategoryView->EditNodeActionExecute();
        return;
    }
}

// Objects that are not widgets fail the cast. A dialog is its own window even when the form is its
// parent, so keys typed there are not taken.
bool TFormShortcuts::inMainWindow(const QObject *watched) const
{
    const auto *widget = qobject_cast<const QWidget *>(watched);
    return widget && widget->window() == &form;
}

// The shortcut check comes before any command's shortcut: a key taken there is claimed, so that Qt hands its
// press to the focus, where it runs the window's command instead of reaching the control.
bool TFormShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !inMainWindow(watched))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Set at every check, also to None, so a claim whose press never arrived is replaced by
        // the next key's result.
        claimed = ShortcutFor(key->key());
        claimedKey = key->key();
        if (claimed == TFormShortcut::None)
            return false;
        key->accept();
        return true;
    }
    // Only the press of the claimed key runs the command: after F3 was claimed, a press with
    // another key code goes on to its control.
    if (claimed == TFormShortcut::None || key->key() != claimedKey)
        return false;
    // The claim is cleared before the command starts, so a command that opens a window and
    // processes further keys does not find it still set.
    run(std::exchange(claimed, TFormShortcut::None));
    return true;
}
