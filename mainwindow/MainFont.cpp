/*
 * Lets the user choose the main window's font and carries the choice through. The menu action
 * opens the dialog, and an accepted font goes to FontDialogApply, which sets it on the window,
 * stores its name and size and refills the status bar. ApplyMainFont works from a bare name and
 * size, so it needs no dialog.
 */
#include "mainwindow/MainFont.h"

#include <QAction>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>

#include "foundation/Regk4z.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainStatusBar.h"
#include "siteexplorer/SiteExplorerF.h"

TMainFont::TMainFont(TMainForm &form) : form(form)
{
    FontDialogAction = form.NewAction("FontDialogAction");
    connect(FontDialogAction, &QAction::triggered, this, &TMainFont::FontDialogActionExecute);
    form.MainMenu->ViewMenu->addAction(FontDialogAction);
}

void TMainFont::FontDialogActionExecute()
{
    QFontDialog dialog(form.font(), &form);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (dialog.exec() == QDialog::Accepted)
        FontDialogApply(dialog.selectedFont());
}

void TMainFont::FontDialogApply(const QFont &font)
{
    // A font given in pixels has no point size of its own.
    const int size = font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
    ApplyMainFont(font.family(), size);
    form.Settings->WriteSetting(QStringLiteral("MainFormFontName"), font.family());
    form.Settings->WriteSetting(QStringLiteral("MainFormFontSize"), QString::number(size));
    TMainStatusBar &statusBar = *form.MainStatusBar;
    // Emptied first, so that the refresh below starts from blank panels instead of texts laid out
    // in the former font.
    for (TMainStatusBar::TStatusPanel &panel : statusBar.Panels)
        panel.Text.clear();
    statusBar.TickRefresh();
}

void TMainFont::ApplyMainFont(const QString &name, int size)
{
    guardedStep("Window font", "apply", [&] {
        QFont font = form.font();
        // A size of zero or less keeps the window's present size and changes the family alone.
        if (size > 0)
            font.setPointSize(size);
        font.setFamily(name);
        form.setFont(font);
        // The log tabs, a child of the window, take their height from this font by themselves.
        if (TSiteExplorerForm *explorer = TSiteExplorerForm::Open())
            explorer->ApplyMainWindowLook(form.font());
    });
}
