/*
 * Lets the user pick the section map's scheme from a popup menu. Picking an item stores its index
 * in the options, reloads the bitmaps and saves the options. The stored index is the shared state:
 * the loader reads it, and the check marks are set from it whenever the menu opens.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>

#include "dialogs/SectionMap.h"
#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"

void TMainForm::buildSectionMapMenu()
{
    ProgressFormIndicatorPopupMenu = new QMenu(this);
    ProgressFormIndicatorPopupMenu->setObjectName(QStringLiteral("ProgressFormIndicatorPopupMenu"));
    // Items are added in scheme order with nothing between them, because the popup handler takes
    // an item's position as its scheme.
    for (int scheme = 0; scheme < SectionMapSchemeCount; ++scheme) {
        // The scheme names are the same in every language.
        QAction *item = ProgressFormIndicatorPopupMenu->addAction(QLatin1String(SectionMapSchemeNames()[scheme]));
        item->setObjectName(QStringLiteral("Color%1").arg(scheme));
        item->setCheckable(true);
        // scheme is captured by value, so the third item keeps passing 2 after the loop has moved
        // on.
        connect(item, &QAction::triggered, this, [this, scheme] { Color0Click(scheme); });
    }
    connect(ProgressFormIndicatorPopupMenu, &QMenu::aboutToShow, this,
            &TMainForm::ProgressFormIndicatorPopupMenuPopup);
}

void TMainForm::LoadSectionMapBitmaps(bool refresh)
{
    if (!ProgrammOptions)
        return;
    LoadSectionMapScheme(ProgrammOptions->PFIndicatorResID);
    if (refresh && DownloadList)
        DownloadList->SetProgressWindowsState(0);
}

void TMainForm::Color0Click(int scheme)
{
    if (!ProgrammOptions)
        return;
    // The index must be stored before the reload, which takes it from the options and not from an
    // argument.
    ProgrammOptions->PFIndicatorResID = scheme;
    LoadSectionMapBitmaps(true);
    ProgrammOptions->Save();
}

void TMainForm::ProgressFormIndicatorPopupMenuPopup()
{
    const QList<QAction *> items = ProgressFormIndicatorPopupMenu->actions();
    // A click toggles a checkable item by itself, so the marks are set afresh here. With index 2
    // stored only the third item is checked; without options none is.
    for (qsizetype k = 0; k < items.size(); ++k)
        items[k]->setChecked(ProgrammOptions && k == ProgrammOptions->PFIndicatorResID);
}
