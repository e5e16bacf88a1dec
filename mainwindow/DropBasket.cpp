#include "mainwindow/DropBasket.h"

#include <QAction>
#include <QImage>
#include <QMenu>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/SystemHelpers.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/ListColumns.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/SpeedHistory.h"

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
    view->insertAction(items.value(items.indexOf(form.ListColumns->ColumnsMenuItem->menuAction()) + 1),
                       DropIndicatorAction);
    DropIndicatorActionUpdate();
}

TDropBasket::~TDropBasket() = default;

void TDropBasket::DropIndicatorActionUpdate()
{
    DropIndicatorAction->setChecked(DropBasketForm != nullptr);
    DropIndicatorAction->setProperty("ImageIndex", DropBasketForm ? ShownImage : HiddenImage);
}

void TDropBasket::DropIndicatorActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    if (options.UseAutoShowHideForFloatingWindow) {
        if (form.ShowMessageBox({.Icon = MessageBoxQuestion,
                                 .Caption = form.MainText(13054),
                                 .Text = form.MainText(14250),
                                 .CountdownSeconds = 30,
                                 .Buttons = QStringLiteral("YES NO"),
                                 .DefaultButton = QStringLiteral("YES")}) != MessageBoxYes) {
            DropIndicatorActionUpdate();
            return;
        }
        options.UseAutoShowHideForFloatingWindow = false;
        options.Save();
    }
    if (DropBasketForm) {
        form.Settings->WriteSetting(QStringLiteral("ShowBasket"), QStringLiteral("No"));
        DropBasketForm->Hide();
        // The basket may be what asked for this: it goes once its own event is over.
        FreeDropBasketPending = true;
    } else {
        form.Settings->WriteSetting(QStringLiteral("ShowBasket"), QString());
        DropBasketForm = newWindow ? newWindow(form) : nullptr;
        if (!DropBasketForm) {
            form.PendingCommand(QStringLiteral("TLinkDragDropForm"));
        } else {
            const int scale = form.SpeedIndicator ? form.SpeedIndicator->GetScale() : 0;
            DropBasketForm->PaintIndicator(speedGraph(), scale, DownloadingFiles);
            ForceForegroundWindow(&form);
        }
    }
    DropIndicatorActionUpdate();
}

void TDropBasket::FreePendingBasket()
{
    if (!FreeDropBasketPending)
        return;
    guardedStep("Tick", "free the drop basket", [this] {
        DropBasketForm.reset();
        FreeDropBasketPending = false;
    });
    DropIndicatorActionUpdate();
}

// Empty without an indicator.
QImage TDropBasket::speedGraph() const
{
    int scale = 0;
    const TTimeSpeedIndicator *indicator = form.IndicatorPanel->Indicator.get();
    return indicator ? indicator->GetGraph(scale) : QImage();
}

bool TMainForm::DropBasketShown() const
{
    return DropBasket && DropBasket->DropBasketForm;
}

std::optional<TPausedErrorQueueFileInfoArray> TDropBasket::GetPausedErrorQueueFiles() const
{
    if (!form.DownloadList)
        return std::nullopt;
    TPausedErrorQueueFileInfoArray files;
    files.Count = form.ProgrammOptions && form.ProgrammOptions->MaxNumberSimultaneouslyDownloads >= 6 ? 20 : 10;
    form.DownloadList->FillPausedErrorQueueInfo(files);
    return files;
}
