// What the drop basket asks of the main window: each entry hands the call to the area that owns it.
#include "mainwindow/DropBasket.h"

#include <QMenu>
#include <QWidget>

#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MenuStyle.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"

// Form and Window return the same main window, seen through two interfaces.
IMainForm &TDropBasket::Form()
{
    return form;
}

IMainWindowServices &TDropBasket::Window()
{
    return form;
}

// The main window keeps ownership; the result is null while it holds no settings.
TK4ZRegistry *TDropBasket::LoadedSettings()
{
    return form.Settings.get();
}

QSize TDropBasket::IndicatorSize() const
{
    return form.IndicatorPanel->IndicatorPaintBox->size();
}

int TDropBasket::IndicatorScaleUnit() const
{
    return TIndicatorPanel::ScaleUnit;
}

// Reads the count that TickDropBasket may have trimmed to the number of lines; 0 while the tick
// object does not exist.
int TDropBasket::ActiveDownloads() const
{
    return form.Tick ? form.Tick->ActiveDownloads : 0;
}

QString TDropBasket::SpeedTemplate() const
{
    return form.KeptTexts[12035];
}

QString TDropBasket::UnpackedSkinFolder() const
{
    return form.SkinDir;
}

// A reference into the tool bar's images, so it is valid only as long as the tool bar.
const TImageList &TDropBasket::StateImages() const
{
    return form.MainToolBar->Images.StatesImageList;
}

// Leaves the menu as it is when there is no skin or the skin has no menu style.
void TDropBasket::StyleMenu(QMenu &menu)
{
    if (form.Skin && form.Skin->MenuStyle)
        form.Skin->MenuStyle->Attach(menu);
}

// The actions belong to the tray menu and are lent, not copied. Their state is brought up to date
// by UpdateTrayMenuItems, not here.
QList<QAction *> TDropBasket::TrayMenuItems()
{
    return form.Tray->TrayMenu().actions();
}

// Runs the handler of the tray menu's opening by hand, then the one for the temporary stop menu,
// since the basket can show these actions without the tray menu being opened.
void TDropBasket::UpdateTrayMenuItems()
{
    form.Tray->TrayIconPopupMenuPopup();
    form.TemporaryStop->TimeTemporaryStartStopMenuClick();
}

// Gathers the main window's own actions, so a change to their enabled state or text is seen in the
// basket as well.
TBasketDownloadCommands TDropBasket::DownloadCommands()
{
    const TListCommands &commands = *form.ListCommands;
    return {.Pause = commands.PauseAction,
            .Delete = commands.DeleteAction,
            .Schedule = form.Scheduler->SheduleFileAction,
            .CopyURL = commands.CopyURLAction,
            .Properties = commands.PropertiesAction};
}

void TDropBasket::ShowProgressWindow(qint32 id, bool toggle)
{
    form.ListCommands->ShowProgressWindowById(id, toggle);
}

void TDropBasket::ShowProperties(qint32 id)
{
    form.ListCommands->ShowPropertiesById(id);
}

void TDropBasket::CopyUrl(qint32 id)
{
    form.ListCommands->CopyUrlById(id);
}

void TDropBasket::AddDownload()
{
    form.ListCommands->AddDownloadActionExecute();
}

// Only the address and the comment are filled in; the other texts go in empty.
void TDropBasket::OpenAddWindow(const QString &url, const QString &comment)
{
    form.OpenAddDownloadWindow(nullptr, url, QString(), QString(), true, 0, comment, QString(), QString(),
                               QString(), QString(), QString(), 0);
}

// Calls the speed button's mouse handler as if the right button had been released on it.
void TDropBasket::NextSpeedMode()
{
    form.SpeedModes->SpeedModeToolButtonMouseUp(Qt::RightButton);
}

void TDropBasket::TemporaryStartStop()
{
    form.TemporaryStop->TemporaryStartStopActionExecute(TStartStopCaller::User);
}

// A main window that is not shown is left alone; this does not bring it back.
void TDropBasket::RaiseMainWindow()
{
    if (form.MainWindowShown())
        form.raise();
}

void TDropBasket::ShowOrMinimizeMainWindow()
{
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
}

// Each call replaces the text kept before, so only the last one remains.
void TDropBasket::SetPendingDroppedText(const QString &text)
{
    form.PendingDroppedText = text;
}

void TDropBasket::SetPendingPlainText(const QString &text)
{
    form.PendingPlainText = text;
}

bool TDropBasket::IsSiteExplorerList(const QWidget *view) const
{
    return form.Explorer->IsSiteExplorerList(view);
}

// Does nothing while no site explorer window has been made.
void TDropBasket::AddSiteExplorerUrls()
{
    form.Explorer->SiteExplorerAddUrls();
}
