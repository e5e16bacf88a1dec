/*
 * Builds the section commands and keeps them in step with the download they act on. When the popup
 * menu is about to open, the update methods set texts, enabled states and check marks. The execute
 * methods look the download up again instead of keeping a pointer from that moment. Both go
 * through logShownDownload, which gives null unless the focused row's download is also the one
 * whose log is shown. The chosen limit lives in the download's MaxSections, where 0 means that
 * none is set.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/GuardedStep.h"
#include "transfer/DownloadFile.h"

// The section commands of the log panel's popup menu act on the download whose log the panel shows.

namespace {

// The limit menu offers the numbers from 1 up to this one.
constexpr int MostSections = 8;

} // namespace

// TODO: attach the popup menu to the log panel once it exists; until then ShownLog stays null and every
// section command stays disabled.
void TMainForm::buildSectionCommands()
{
    AddNewSectionAction = newAction("AddNewSectionAction", &TMainForm::AddNewSectionActionExecute);
    RemoveSectionAction = newAction("RemoveSectionAction", &TMainForm::RemoveSectionActionExecute);
    ClearMaxSectionsLimitAction =
        newAction("ClearMaxSectionsLimitAction", &TMainForm::ClearMaxSectionsLimitActionExecute);
    ClearMaxSectionsLimitAction->setCheckable(true);
    SectionsPopupMenu = new QMenu(this);
    SectionsPopupMenu->setObjectName(QStringLiteral("SectionsPopupMenu"));
    SectionsPopupMenu->addActions({AddNewSectionAction, RemoveSectionAction});
    // The submenu starts without a title; applySectionCommandLanguage and the popup handler supply
    // it.
    MaxsectionsMenuItem = SectionsPopupMenu->addMenu(QString());
    MaxsectionsMenuItem->setObjectName(QStringLiteral("MaxsectionsMenuItem"));
    for (int tag = 1; tag <= MostSections; ++tag) {
        QAction *item = MaxsectionsMenuItem->addAction(QString::number(tag));
        item->setCheckable(true);
        // The number is stored as data too, so the popup handler can compare it with the limit
        // without reading the item's text.
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { N110Click(tag); });
    }
    MaxsectionsMenuItem->addSeparator();
    MaxsectionsMenuItem->addAction(ClearMaxSectionsLimitAction);
    // aboutToShow comes before the menu appears, so the user sees states that match the download
    // focused at that moment.
    connect(SectionsPopupMenu, &QMenu::aboutToShow, this, [this] {
        AddNewSectionActionUpdate();
        RemoveSectionActionUpdate();
        ClearMaxSectionsLimitActionUpdate();
        SectionsPopupMenuPopup();
    });
}

// Needs buildSectionCommands to have run, since the actions and the submenu are used without a
// test.
void TMainForm::applySectionCommandLanguage()
{
    AddNewSectionAction->setText(MainText(12136));
    RemoveSectionAction->setText(MainText(12137));
    MaxsectionsMenuItem->setTitle(MainText(12135));
    ClearMaxSectionsLimitAction->setText(MainText(12138));
}

// Finds the download by way of the focused row: row to id, id to list entry, then a check against
// the shown log. Callers must expect null.
TDownloadFileData *TMainForm::logShownDownload() const
{
    if (!DownloadView->ListView || IsHistoryView() || !DownloadList || !ShownLog)
        return nullptr;
    const QModelIndex focused = DownloadView->ListView->currentIndex();
    TDownloadFileData *download =
        focused.isValid() ? DownloadList->FindByID(DownloadView->DownloadRows->RowDownloadID(focused.row())) : nullptr;
    // The logs are compared by address, not by content. If the log of download 5 is shown while
    // the focus is on download 7, the addresses differ and the result is null, so no command
    // reaches a download whose log is not on view.
    return download && &download->LogList == ShownLog ? download : nullptr;
}

bool TMainForm::LogShowsFocusedDownload() const
{
    return logShownDownload() != nullptr;
}

void TMainForm::AddNewSectionActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    AddNewSectionAction->setEnabled(download && download->CanAddSection());
}

void TMainForm::AddNewSectionActionExecute()
{
    // Looked up again at the click, because the focus or the list may have changed since the
    // action was last updated.
    if (TDownloadFileData *download = logShownDownload())
        download->AddSection();
}

// TODO: name the section of the log panel's active tab (the last one on the first tab) once the tabs exist.
void TMainForm::RemoveSectionActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    RemoveSectionAction->setText(MainText(12137));
    RemoveSectionAction->setEnabled(download && download->CanRemoveSection());
}

// TODO: close the section of the log panel's active tab once the tabs exist; -1 lets the transfer choose.
void TMainForm::RemoveSectionActionExecute()
{
    if (TDownloadFileData *download = logShownDownload())
        download->RemoveSection(-1);
}

void TMainForm::SectionsPopupMenuPopup()
{
    const TDownloadFileData *download = logShownDownload();
    // A limit can be chosen only while the download is known to support resuming; N110Click makes
    // the same test.
    const bool enabled = download && download->ResumeMode == ResumeSupported;
    // The plain title is restored first, so that a number from an earlier download does not
    // linger. With a limit of 4 the title then becomes the text followed by a colon and 4.
    MaxsectionsMenuItem->setTitle(MainText(12135));
    MaxsectionsMenuItem->setEnabled(enabled);
    if (enabled && download->MaxSections > 0)
        MaxsectionsMenuItem->setTitle(MainText(12135) + QStringLiteral(": ") +
                                      QString::number(download->MaxSections));
    // The clear action and the separator carry no number and are passed over. With MaxSections at
    // 0 no number is checked, as the items start at 1.
    for (QAction *item : MaxsectionsMenuItem->actions())
        if (item != ClearMaxSectionsLimitAction && !item->isSeparator())
            item->setChecked(download && item->data().toInt() == download->MaxSections);
    // The action is checkable, so triggering it sets its mark; this takes the mark off before the
    // menu is shown again.
    ClearMaxSectionsLimitAction->setChecked(false);
}

void TMainForm::N110Click(int tag)
{
    guardedStep("Sections", "maximum sections", [&] {
        TDownloadFileData *download = logShownDownload();
        // The conditions are tested again because the download may have changed since the menu
        // opened. The return leaves only this step.
        if (!download || download->ResumeMode != ResumeSupported)
            return;
        // The limit is stored before the transfer is told, since the call below passes -1 and not
        // the new number. Without a transfer the stored value is all that changes.
        download->MaxSections = tag;
        if (download->Transfer)
            download->Transfer->ApplySectionLimit(-1);
    });
}

void TMainForm::ClearMaxSectionsLimitActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    // Offered only while a limit is set, and unlike the numbers it does not depend on resume
    // support.
    ClearMaxSectionsLimitAction->setEnabled(download && download->MaxSections > 0);
}

void TMainForm::ClearMaxSectionsLimitActionExecute()
{
    // With 0 stored, the next opening of the menu shows the title without a number and leaves this
    // action disabled.
    if (TDownloadFileData *download = logShownDownload())
        download->MaxSections = 0;
}
