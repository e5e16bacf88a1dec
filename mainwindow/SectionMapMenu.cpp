/*
 * Lets the user pick a section map scheme from a popup menu, loads its pictures and stores the
 * choice in the program options. The option is the one record of the current scheme: loading reads
 * it, and the menu takes its check mark from it at each opening.
 */
#include "mainwindow/SectionMapMenu.h"

#include <QAction>
#include <QMenu>

#include "dialogs/SectionMap.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/MainF.h"

TSectionMapMenu::TSectionMapMenu(TMainForm &form) : form(form)
{
    ProgressFormIndicatorPopupMenu = new QMenu(&form);
    ProgressFormIndicatorPopupMenu->setObjectName(QStringLiteral("ProgressFormIndicatorPopupMenu"));
    // Items are added in scheme order and nothing else joins the menu, so an item's position is
    // its scheme number; the check marks rely on this.
    for (int scheme = 0; scheme < SectionMapSchemeCount; ++scheme) {
        // The scheme names are the same in every language.
        QAction *item =
            ProgressFormIndicatorPopupMenu->addAction(QLatin1String(SectionMapSchemeNames()[scheme]));
        item->setObjectName(QStringLiteral("Color%1").arg(scheme));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, scheme] { Color0Click(scheme); });
    }
    connect(ProgressFormIndicatorPopupMenu, &QMenu::aboutToShow, this,
            &TSectionMapMenu::ProgressFormIndicatorPopupMenuPopup);
}

void TSectionMapMenu::LoadSectionMapBitmaps(bool refresh)
{
    if (!form.ProgrammOptions)
        return;
    LoadSectionMapScheme(form.ProgrammOptions->PFIndicatorResID);
    if (refresh && form.DownloadList)
        form.DownloadList->SetProgressWindowsState(0);
}

void TSectionMapMenu::Color0Click(int scheme)
{
    if (!form.ProgrammOptions)
        return;
    // Set before loading, because LoadSectionMapBitmaps takes the scheme from the option and not
    // from an argument.
    form.ProgrammOptions->PFIndicatorResID = scheme;
    LoadSectionMapBitmaps(true);
    form.ProgrammOptions->Save();
}

void TSectionMapMenu::ProgressFormIndicatorPopupMenuPopup()
{
    const QList<QAction *> items = ProgressFormIndicatorPopupMenu->actions();
    // Also restores the mark that a click on the already checked item has toggled off.
    for (qsizetype k = 0; k < items.size(); ++k)
        items[k]->setChecked(form.ProgrammOptions && k == form.ProgrammOptions->PFIndicatorResID);
}
