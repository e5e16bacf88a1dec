/*
 * Empties stored input histories and the boxes that list them, and hands the deletion of a
 * download history range on to the history view. For a history that is named, the file is cleared
 * first and then the box that shows it, if that box exists now.
 */
#include "mainwindow/MainF.h"

#include <QComboBox>

#include "dialogs/FileInfoF.h"
#include "foundation/AppContext.h"
#include "foundation/HistoryFiles.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/QuickSearch.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

// The open box whose list an input history fills; null when it does not exist now.
QComboBox *historyBox(TMainForm &form, TInputHistoryBox box)
{
    TFileInfoForm *addWindow = form.AddWindows().StartUpWindow;
    switch (box) {
    case TInputHistoryBox::AddWindowAddress:
        return addWindow ? addWindow->URLComboBox : nullptr;
    case TInputHistoryBox::AddWindowFolder:
        return addWindow ? addWindow->SaveToComboBox : nullptr;
    case TInputHistoryBox::ExplorerAddress: {
        TSiteExplorerForm *explorer = TSiteExplorerForm::Open();
        return explorer ? explorer->URLComboBox : nullptr;
    }
    case TInputHistoryBox::HistorySearch:
        return form.HistoryView->SearchComboBox;
    // The quick search box keeps its text; its list follows the search history.
    case TInputHistoryBox::QuickSearch:
    case TInputHistoryBox::None:
        break;
    }
    return nullptr;
}

} // namespace

void TMainForm::ClearInputHistories(const QString &names)
{
    const bool all = names == QLatin1String("all");
    for (const TInputHistory &history : InputHistoryNames()) {
        // A name is matched with a space on both sides so that it cannot match inside a longer
        // one. The caller's string therefore needs a space before its first name and after its
        // last.
        if (!all && !names.contains(u' ' + history.Name + u' '))
            continue;
        ClearHistoryFile(AppContext().TempDir, history.Name);
        // historyBox gives null for this history, so its list in memory is emptied and its box
        // refilled here.
        if (history.Box == TInputHistoryBox::QuickSearch) {
            SearchHistory.clear();
            QuickSearch->FillQuickSearchBox();
        }
        if (QComboBox *box = historyBox(*this, history.Box))
            box->clear();
    }
}

bool TMainForm::DeleteHistoryRange(bool all)
{
    return HistoryView->DeleteHistoryRange(all);
}
