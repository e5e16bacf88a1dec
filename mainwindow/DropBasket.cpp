/*
 * Shows, hides and repaints a small floating window that mirrors the speed graph and the running
 * downloads. The pointer DropBasketForm is the state the methods share: null means no basket, and
 * the menu command's check mark follows it. A basket hidden by the command is only marked with
 * FreeDropBasketPending and freed later by FreePendingBasket, while the tick may make, fill, paint
 * or free one by itself when automatic showing is on. Code that replaces the pointer has to call
 * DropIndicatorActionUpdate afterwards.
 */
#include "mainwindow/DropBasket.h"

#include <algorithm>

#include <QAction>
#include <QImage>
#include <QMenu>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "integration/DragForm.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainTick.h"

namespace {

constexpr int ShownImage = 27;
constexpr int HiddenImage = 26;

} // namespace

TDropBasket::TDropBasket(TMainForm &form, TWindowMaker newWindow) : form(form), newWindow(std::move(newWindow))
{
    DropIndicatorAction = form.NewAction("DropIndicatorAction");
    DropIndicatorAction->setCheckable(true);
    connect(DropIndicatorAction, &QAction::triggered, this, &TDropBasket::DropIndicatorActionExecute);
    QMenu *view = form.MainMenu->ViewMenu;
    const QList<QAction *> items = view->actions();
    // The command goes before the entry that follows the columns menu. If the columns menu is
    // last, value() gives null and insertAction appends to the end.
    view->insertAction(items.value(items.indexOf(form.ListColumns->ColumnsMenuItem->menuAction()) + 1),
                       DropIndicatorAction);
    DropIndicatorActionUpdate();
}

TDropBasket::~TDropBasket() = default;

// The check mark tells whether the window exists, not whether it is visible, so it stays set for a
// hidden basket until that one is freed.
void TDropBasket::DropIndicatorActionUpdate()
{
    DropIndicatorAction->setChecked(DropBasketForm != nullptr);
    DropIndicatorAction->setProperty("ImageIndex", DropBasketForm ? ShownImage : HiddenImage);
}

void TDropBasket::DropIndicatorActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // Automatic showing would undo the choice made here: with 2 running downloads TickDropBasket
    // would make a new basket after the hidden one was freed.
    if (options.UseAutoShowHideForFloatingWindow) {
        if (form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                 .Caption = form.MainText(13054),
                                 .Text = form.MainText(14250),
                                 .CountdownSeconds = 30,
                                 .Buttons = QStringLiteral("YES NO"),
                                 .DefaultButton = QStringLiteral("YES")}) != MessageBoxYes) {
            // The click has already flipped the checkable action, so a refusal must set the mark
            // back.
            DropIndicatorActionUpdate();
            return;
        }
        options.UseAutoShowHideForFloatingWindow = false;
        options.Save();
    }
    if (DropBasketForm) {
        // CreateUnlessHidden tests this setting for being empty, so a text here keeps the basket
        // away at start-up and clearing it below brings it back.
        form.Settings->WriteSetting(QStringLiteral("ShowBasket"), QStringLiteral("No"));
        DropBasketForm->Hide();
        // The basket may be what asked for this: it goes once its own event is over.
        FreeDropBasketPending = true;
    } else {
        form.Settings->WriteSetting(QStringLiteral("ShowBasket"), QString());
        createWindow();
        PaintDropBasket();
        ForceForegroundWindow(&form);
    }
    DropIndicatorActionUpdate();
}

// Callers come here with no basket. The check mark is updated here too, because the tick and
// start-up do not do it themselves.
void TDropBasket::createWindow()
{
    DropBasketForm = newWindow ? newWindow(form) : std::make_unique<TLinkDragDropForm>(*this);
    DropBasketForm->Show();
    DropIndicatorActionUpdate();
}

// A basket the user hid waits for the tick to free it and stays hidden.
void TDropBasket::RemakeBasket()
{
    if (!DropBasketForm || FreeDropBasketPending)
        return;
    // Freed first, because the assignment in createWindow would build the new window while the old
    // one is alive.
    DropBasketForm.reset();
    createWindow();
    PaintDropBasket();
    ForceForegroundWindow(&form);
}

void TDropBasket::CreateUnlessHidden()
{
    if (!DropBasketForm && form.Settings->ReadSetting(QStringLiteral("ShowBasket")).isEmpty())
        createWindow();
}

// Without an indicator the basket gets a null image and scale 0, together with the download lines.
void TDropBasket::PaintDropBasket()
{
    if (!DropBasketForm)
        return;
    int scale = 0;
    QImage graph;
    if (const TTimeSpeedIndicator *indicator = form.IndicatorPanel->Indicator.get())
        graph = indicator->GetGraph(scale);
    DropBasketForm->PaintIndicator(graph, scale, &DownloadingFiles);
}

void TDropBasket::TickDropBasket()
{
    const bool automatic = form.ProgrammOptions && form.ProgrammOptions->UseAutoShowHideForFloatingWindow;
    // A reference, so the trimming below also changes the tick's own count.
    int &active = form.Tick->ActiveDownloads;
    if (automatic && active >= 1 && !DropBasketForm)
        createWindow();
    // A hidden basket waits only to be freed.
    if (!DropBasketForm || FreeDropBasketPending || !form.IndicatorPanel->Indicator || !form.DownloadList)
        return;
    guardedStep("Main timer", "drop basket", [&] {
        if (DropBasketForm->ShowsLines() && active >= 1) {
            // With 10 places in Items, 14 active downloads become 10. Count is set before the call
            // that fills the lines.
            active = std::min(active, int(DownloadingFiles.Items.size()));
            DownloadingFiles.Count = active;
            form.DownloadList->FillDownloadingInfo(DownloadingFiles);
        }
        if (automatic && active == 0)
            FreeDropBasket();
        else
            PaintDropBasket();
    });
}

void TDropBasket::FreePendingBasket()
{
    if (!FreeDropBasketPending)
        return;
    guardedStep("Tick", "free the drop basket", [this] {
        DropBasketForm.reset();
        // Cleared only after the window is gone, since TickDropBasket and RemakeBasket leave a
        // basket alone while this is set.
        FreeDropBasketPending = false;
    });
    DropIndicatorActionUpdate();
}

void TDropBasket::DesktopSizeChanged()
{
    if (DropBasketForm && DropBasketForm->IsShown())
        DropBasketForm->KeepPositionOnDesktop();
}

// With 3 lines shown, a count of 3 does nothing and a count of 2 repaints, without graph or list.
void TDropBasket::ActiveCountChanged(int count)
{
    if (DropBasketForm && DropBasketForm->ShownLineCount() != count)
        DropBasketForm->PaintIndicator(QImage(), 0, nullptr);
}

void TDropBasket::FreeDropBasket()
{
    DropBasketForm.reset();
    DropIndicatorActionUpdate();
}

// Also true for a hidden basket that waits to be freed.
bool TMainForm::DropBasketShown() const
{
    return DropBasket && DropBasket->DropBasketForm;
}

std::optional<TPausedErrorQueueFileInfoArray> TDropBasket::GetPausedErrorQueueFiles() const
{
    if (!form.DownloadList)
        return std::nullopt;
    TPausedErrorQueueFileInfoArray files;
    // The condition covers both tests: a limit of 6 gives 20, while 5 or missing options give 10.
    files.Count = form.ProgrammOptions && form.ProgrammOptions->MaxNumberSimultaneouslyDownloads >= 6 ? 20 : 10;
    form.DownloadList->FillPausedErrorQueueInfo(files);
    return files;
}
