/*
 * Builds the popup menu that adds or removes a download's sections and limits their number, and
 * carries out its commands. Each command first asks logShownDownload which download is meant and
 * does nothing when there is none. No download is remembered between opening the menu and a click:
 * aboutToShow runs UpdateCommands, which renews captions, check marks and enabled states, and the
 * handlers look the download up again. The limit is kept in the download's MaxSections, where 0
 * stands for no limit.
 */
#include "mainwindow/SectionCommands.h"

#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTreeView>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadListView.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/LogPanel.h"
#include "mainwindow/MainF.h"
#include "transfer/DownloadFile.h"

namespace {

constexpr int MostSections = 8;

} // namespace

TSectionCommands::TSectionCommands(TMainForm &form) : form(form)
{
    AddNewSectionAction = form.NewAction("AddNewSectionAction");
    connect(AddNewSectionAction, &QAction::triggered, this, &TSectionCommands::AddNewSectionActionExecute);
    RemoveSectionAction = form.NewAction("RemoveSectionAction");
    connect(RemoveSectionAction, &QAction::triggered, this, &TSectionCommands::RemoveSectionActionExecute);
    ClearMaxSectionsLimitAction = form.NewAction("ClearMaxSectionsLimitAction");
    connect(ClearMaxSectionsLimitAction, &QAction::triggered, this,
            &TSectionCommands::ClearMaxSectionsLimitActionExecute);
    ClearMaxSectionsLimitAction->setCheckable(true);
    SectionsPopupMenu = new QMenu(&form);
    SectionsPopupMenu->setObjectName(QStringLiteral("SectionsPopupMenu"));
    SectionsPopupMenu->addActions({AddNewSectionAction, RemoveSectionAction});
    // The title stays empty until ApplyLanguage or the first opening of the menu fills it in.
    MaxsectionsMenuItem = SectionsPopupMenu->addMenu(QString());
    MaxsectionsMenuItem->setObjectName(QStringLiteral("MaxsectionsMenuItem"));
    for (int tag = 1; tag <= MostSections; ++tag) {
        QAction *item = MaxsectionsMenuItem->addAction(QString::number(tag));
        item->setCheckable(true);
        item->setData(tag);
        // The tag is captured by value, since the loop variable is gone when an item is clicked.
        connect(item, &QAction::triggered, this, [this, tag] { N110Click(tag); });
    }
    MaxsectionsMenuItem->addSeparator();
    MaxsectionsMenuItem->addAction(ClearMaxSectionsLimitAction);
    connect(SectionsPopupMenu, &QMenu::aboutToShow, this, &TSectionCommands::UpdateCommands);
}

void TSectionCommands::UpdateCommands()
{
    AddNewSectionActionUpdate();
    RemoveSectionActionUpdate();
    ClearMaxSectionsLimitActionUpdate();
    SectionsPopupMenuPopup();
}

// Sets the plain captions. RemoveSectionActionUpdate and SectionsPopupMenuPopup start again from
// the same texts, so a number is never appended to an older one.
void TSectionCommands::ApplyLanguage()
{
    RemoveSectionAction->setText(form.KeptTexts[12137]);
    MaxsectionsMenuItem->setTitle(form.KeptTexts[12135]);
}

TDownloadFileData *TSectionCommands::logShownDownload() const
{
    // Tested first because the lookup below dereferences the list view and the download list.
    if (!form.DownloadView->ListView || form.CategoryView->IsHistoryView() || !form.DownloadList ||
        !form.LogPanel->ShownLog)
        return nullptr;
    const QModelIndex focused = form.DownloadView->ListView->currentIndex();
    TDownloadFileData *download =
        focused.isValid()
            ? form.DownloadList->FindByID(form.DownloadView->DownloadRows->RowDownloadID(focused.row()))
            : nullptr;
    // The focused row alone is not enough: the panel may show a different log, so the addresses of
    // the two logs are compared.
    return download && &download->LogList == form.LogPanel->ShownLog ? download : nullptr;
}

void TSectionCommands::AddNewSectionActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    AddNewSectionAction->setEnabled(download && download->CanAddSection());
}

void TSectionCommands::AddNewSectionActionExecute()
{
    if (TDownloadFileData *download = logShownDownload())
        download->AddSection();
}

// The first tab shows every section: the command names the newest one there.
void TSectionCommands::RemoveSectionActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    const int tab = form.LogPanel->LogTabControl->currentIndex();
    // Tab 3 gives " #3". On tab 0 a tab count of 4 gives " #4", and without a download the 0
    // leaves the plain caption.
    const int section = tab > 0 ? tab : (download ? download->LogList.GetTabCount() : 0);
    RemoveSectionAction->setText(section > 0
                                     ? form.KeptTexts[12137] + QStringLiteral(" #") + QString::number(section)
                                     : form.KeptTexts[12137]);
    RemoveSectionAction->setEnabled(download && download->CanRemoveSection());
}

// On the first tab the transfer chooses the section (-1).
void TSectionCommands::RemoveSectionActionExecute()
{
    // The tabs after the first count from 1, the argument from 0: tab 3 passes 2.
    if (TDownloadFileData *download = logShownDownload())
        download->RemoveSection(form.LogPanel->LogTabControl->currentIndex() - 1);
}

void TSectionCommands::SectionsPopupMenuPopup()
{
    const TDownloadFileData *download = logShownDownload();
    const bool enabled = download && download->ResumeMode == ResumeSupported;
    MaxsectionsMenuItem->setTitle(form.KeptTexts[12135]);
    MaxsectionsMenuItem->setEnabled(enabled);
    // With a limit of 4 the title ends in ": 4"; at 0 it stays plain.
    if (enabled && download->MaxSections > 0)
        MaxsectionsMenuItem->setTitle(form.KeptTexts[12135] + QStringLiteral(": ") +
                                      QString::number(download->MaxSections));
    // The clear command carries no data, which would read as 0 and match a download without a
    // limit, so it is skipped like the separator.
    for (QAction *item : MaxsectionsMenuItem->actions())
        if (item != ClearMaxSectionsLimitAction && !item->isSeparator())
            item->setChecked(download && item->data().toInt() == download->MaxSections);
    // A click toggles a checkable action by itself, so the mark is taken off again at each
    // opening.
    ClearMaxSectionsLimitAction->setChecked(false);
}

void TSectionCommands::N110Click(int tag)
{
    guardedStep("Sections", "maximum sections", [&] {
        TDownloadFileData *download = logShownDownload();
        // Tested again here, as the item's enabled state dates from the last refresh.
        if (!download || download->ResumeMode != ResumeSupported)
            return;
        download->MaxSections = tag;
        // Without a transfer the limit is just stored in the download.
        if (download->Transfer)
            download->Transfer->ApplySectionLimit(-1);
    });
}

void TSectionCommands::ClearMaxSectionsLimitActionUpdate()
{
    const TDownloadFileData *download = logShownDownload();
    ClearMaxSectionsLimitAction->setEnabled(download && download->MaxSections > 0);
}

void TSectionCommands::ClearMaxSectionsLimitActionExecute()
{
    // At 0 the next refresh drops the number from the title, unchecks the counts and disables this
    // command.
    if (TDownloadFileData *download = logShownDownload())
        download->MaxSections = 0;
}
