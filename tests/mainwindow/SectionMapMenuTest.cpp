/*
 * Checks that a section map scheme chosen in the popup menu takes effect at once in the running
 * options, the stored setting, the loaded images and an open progress window. The test starts with
 * scheme 5 stored, triggers the item of scheme 17 and compares the window's picture before and
 * after. The loaded scheme is state shared beyond this one main window.
 */
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "dialogs/DownloadProgressF.h"
#include "dialogs/SectionMap.h"
#include "mainwindow/SectionMapMenu.h"

namespace {

// Finds the item by its object name, such as Color17; a number without an item gives null, which
// the callers do not expect.
QAction *schemeItem(TMainForm &form, int scheme)
{
    return form.SectionMaps->ProgressFormIndicatorPopupMenu->findChild<QAction *>(QStringLiteral("Color%1").arg(scheme));
}

} // namespace

TEST(SectionMapMenu, AChosenSchemeIsStoredLoadedAndShownAtOnceInTheOpenProgressWindows)
{
    // Stored options of an earlier run, so that the factory values do not replace them.
    CreatedForm created(Settings{{"MaxNumberSections", "5"}, {"ConnectionType", "1"}, {"PFIndicatorResID", "5"}});
    TMainForm &form = created.form();
    EXPECT_EQ(SectionMapImages().Scheme, 5) << "the stored scheme is loaded at start";
    ASSERT_EQ(form.SectionMaps->ProgressFormIndicatorPopupMenu->actions().size(), SectionMapSchemeCount);
    EXPECT_EQ(schemeItem(form, 17)->text(), "Spectrum");

    TDownloadFileData &download = addDownload(form);
    download.Size = 1000000;
    download.DownloadedSize = 400000;
    download.ShowProgressWindow(false);
    auto *window = dynamic_cast<TDownloadProgressForm *>(download.ProgressForm.get());
    ASSERT_TRUE(window && window->isVisible());
    // A QImage copy keeps its pixels when the window paints its own canvas again, so the two can
    // be compared later.
    const QImage before = window->MapCanvas;

    schemeItem(form, 17)->trigger();
    EXPECT_EQ(form.ProgrammOptions->PFIndicatorResID, 17);
    EXPECT_EQ(created.setting(QStringLiteral("PFIndicatorResID")), "17");
    EXPECT_EQ(SectionMapImages().Scheme, 17);
    EXPECT_NE(window->MapCanvas, before) << "the open window shows the new scheme without waiting";

    // Sent by hand because the menu is not popped up here; exactly one item may be checked
    // afterwards.
    emit form.SectionMaps->ProgressFormIndicatorPopupMenu->aboutToShow();
    for (int scheme = 0; scheme < SectionMapSchemeCount; ++scheme)
        EXPECT_EQ(schemeItem(form, scheme)->isChecked(), scheme == 17) << scheme;
    download.ShowProgressWindow(true);
    // Puts the shared scheme back, so that 17 does not stay loaded for tests that run later in
    // this process.
    LoadSectionMapScheme(0);
}
