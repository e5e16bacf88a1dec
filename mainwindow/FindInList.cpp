/*
 * Searches the rows of the download or history list for a text and selects what it finds. The find
 * window fills the main window's FindOptions; findNext then calls FindInList, which passes the row
 * texts to FindMatchingRows and returns the row to go to. When nothing lies after the selected
 * row, the user is asked whether to start from the top, and FindFromStart carries that answer into
 * the next pass. The commands work only while the main window is active.
 */
#include "mainwindow/FindInList.h"

#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <algorithm>

#include "dialogs/FindF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/FindStruct.h"
#include "mainwindow/HistoryRows.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "widgets/WindowHelpers.h"

// Looks for text, ignoring case, in the rows after startRow; a negative startRow begins at the
// top. With selectAll it also gathers the matches before and at startRow. With matches in rows 1,
// 2 and 4 and startRow 2, Row is 4 either way, and Matches is 1, 2, 4 with selectAll and empty
// without it.
TFindResult FindMatchingRows(int rowCount, const TFindRowTexts &rowTexts, const QString &text, int startRow,
                             bool selectAll)
{
    TFindResult found;
    // An empty text would be contained in every row, so it is refused here.
    if (text.isEmpty())
        return found;
    const QString wanted = text.toLower();
    bool startPassed = startRow < 0;
    for (int row = 0; row < rowCount; ++row) {
        // Taken before the flag changes, so that the start row itself does not count as coming
        // after the start. Otherwise a repeated search would stay on the same row.
        const bool afterStart = startPassed;
        if (row == startRow)
            startPassed = true;
        if (!afterStart && !selectAll)
            continue;
        const std::optional<QStringList> texts = rowTexts(row);
        // A row with no texts to search, or one that no longer exists, does not match.
        if (!texts || std::none_of(texts->begin(), texts->end(),
                                   [&wanted](const QString &t) { return t.toLower().contains(wanted); }))
            continue;
        if (!selectAll) {
            found.Row = row;
            return found;
        }
        found.Matches.append(row);
        // Only the first match after the start is kept. Row stays -1 when all the matches lie
        // before it.
        if (afterStart && found.Row < 0)
            found.Row = row;
    }
    return found;
}

namespace {

// The find window, made for the one call.
TFindWindowRunner ownFindWindow(TMainForm &form)
{
    return [&form](TFindStruct &options, const QString &nodeName) {
        // The window lives only for this call, so the choices have to be handed back through
        // options.
        TFindForm window(form, &form);
        return window.Execute(options, nodeName);
    };
}

} // namespace

TFindInList::TFindInList(TMainForm &form, TFindWindowRunner findWindow)
    : form(form), findWindow(findWindow ? std::move(findWindow) : ownFindWindow(form))
{
    FindAction = form.NewAction("FindAction");
    FindAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(FindAction, &QAction::triggered, this, &TFindInList::FindActionExecute);
    FindNextAction = form.NewAction("FindNextAction");
    FindNextAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(FindNextAction, &QAction::triggered, this, &TFindInList::FindNextActionExecute);
    // The View menu's opening updates the commands with the window's others.
    QMenu *view = form.MainMenu->ViewMenu;
    view->addSeparator();
    view->addActions({FindAction, FindNextAction});
    // Lets eventFilter see the main window's activation changes.
    form.installEventFilter(this);
}

// The commands follow the window's activation at once rather than at the next tick.
bool TFindInList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        FindActionUpdate();
        FindNextActionUpdate();
    }
    // The event is only watched and goes on to the main window.
    return QObject::eventFilter(watched, event);
}

void TFindInList::FindActionUpdate()
{
    FindAction->setEnabled(form.isActiveWindow());
}

void TFindInList::FindNextActionUpdate()
{
    // Without a text there is nothing to repeat, so the command is off until a search text has
    // been entered.
    FindNextAction->setEnabled(form.isActiveWindow() && !form.FindOptions->SearchText.isEmpty());
}

void TFindInList::FindActionExecute()
{
    if (!form.isActiveWindow())
        return;
    const TMyNode *node = form.CategoryView->SelectedNode();
    // With no category selected the find window gets an empty name.
    const QString nodeName = node ? node->Name : QString();
    const int answer = findWindow(*form.FindOptions, nodeName);
    // The text may have been changed in the window, so the command is updated whatever the answer
    // was.
    FindNextActionUpdate();
    // The window hands the activation back only later, so the search does not ask for it again.
    if (answer == 1 && !form.FindOptions->SearchText.isEmpty())
        findNext();
}

void TFindInList::FindNextActionExecute()
{
    if (!form.isActiveWindow())
        return;
    // With no text yet, the repeat command acts as the find command and opens the window.
    if (form.FindOptions->SearchText.isEmpty())
        FindActionExecute();
    else
        findNext();
}

// With row 7 selected and the only match in row 3, the first pass gives -1; after a Yes the second
// pass starts at the top and finds row 3. If no row matches at all, the question returns after
// each Yes, until another answer ends the loop.
void TFindInList::findNext()
{
    const TFindStruct &options = *form.FindOptions;
    for (;;) {
        const int row = FindInList();
        // The start from the top holds for one pass; the next search goes on from the selected
        // row.
        FindFromStart = false;
        if (row >= 0) {
            // The last argument is false when all matches are to be selected, as FindInList has by
            // then selected them.
            form.DownloadView->SelectDownloadRow(row, false, !options.SelectSearchResult);
            form.DownloadView->ListView->setFocus();
            return;
        }
        const TMessageBox question{.Icon = MessageBoxQuestion,
                                   .Caption = form.MainText(13054),
                                   .Text = FormatTemplate(form.MainText(14215), options.SearchText),
                                   .CountdownSeconds = 30,
                                   .Buttons = QStringLiteral("YES NO"),
                                   .DefaultButton = QStringLiteral("NO")};
        if (form.ShowMessageBox(question) != MessageBoxYes)
            return;
        FindFromStart = true;
    }
}

// The result can be -1 even though matches were selected, when they all lie at or before the start
// row.
int TFindInList::FindInList()
{
    const TFindStruct &options = *form.FindOptions;
    TDownloadListView &view = *form.DownloadView;
    const WaitCursor hourglass;
    // Read before selectRows changes the selection, since the search has to start from the row the
    // user was on.
    const int startRow = FindFromStart ? -1 : view.SelectedRow();
    const TFindResult found = FindMatchingRows(
        view.DownloadRows->rowCount(), [this](int row) { return rowTexts(row); }, options.SearchText,
        startRow, options.SelectSearchResult);
    // With no matches the user's selection is left as it was.
    if (!found.Matches.isEmpty())
        selectRows(found.Matches);
    return found.Row;
}

std::optional<QStringList> TFindInList::rowTexts(int row) const
{
    const TFindStruct &options = *form.FindOptions;
    TDownloadListView &view = *form.DownloadView;
    QString fileName, url, folder, description;
    if (form.CategoryView->IsHistoryView()) {
        // Gives no texts for a row beyond the records, and the search passes over it.
        if (row >= view.HistoryRows.size())
            return std::nullopt;
        const THistoryFileData &record = view.HistoryRows[row];
        fileName = HistoryCellText(record, HistoryColumnFileName, false, QLocale());
        url = record.URL;
        // For a history record the folder search runs over its FileName; a download uses its
        // SaveDir.
        folder = record.FileName;
        description = record.Description;
    } else {
        const TDownloadFileData *download =
            form.DownloadList ? form.DownloadList->FindByID(view.DownloadRows->RowDownloadID(row)) : nullptr;
        if (!download)
            return std::nullopt;
        fileName = download->GetFileName();
        url = download->URL;
        folder = download->SaveDir;
        description = download->Comment;
    }
    QStringList texts;
    const auto add = [&texts](bool switchedOn, const QString &text) {
        // Only the fields switched on in the options are searched. With all four off the list is
        // empty and the row cannot match.
        if (switchedOn)
            texts.append(text);
    };
    add(options.UseFileNameForFind, fileName);
    add(options.UseURLForFind, url);
    add(options.UseFolderForFind, folder);
    add(options.UseDescriptionForFind, description);
    return texts;
}

void TFindInList::selectRows(const QList<int> &rows)
{
    TDownloadListModel &model = *form.DownloadView->DownloadRows;
    QItemSelection selection;
    // Each range runs from the first to the last column, so the whole row is selected.
    for (const int row : rows)
        selection.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
    // Applied in one call, because clearing and selecting row by row would leave only the last
    // match selected.
    form.DownloadView->ListView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                                         QItemSelectionModel::Rows);
}
