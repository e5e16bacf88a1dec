/*
 * Builds the toolbar button that sets how many downloads run at once, with a popup of the choices
 * 1 to 10, and applies the choice. A click goes through MaxDownloadsMenuItem1Click to
 * ChangeMaxDownloads, which saves the option, adjusts the list and refreshes the button. The ticks
 * are not kept as state of their own: they are worked out from the option when the menu opens and
 * again after a click.
 */
#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/GuardedStep.h"

namespace {

constexpr int MaxDownloadsChoices = 10;

} // namespace

void TMainForm::buildMaxDownloadsButton()
{
    MaxNumberSimultaneouslyDownloadsAction = newAction("MaxNumberSimultaneouslyDownloadsAction",
                                                       &TMainForm::MaxNumberSimultaneouslyDownloadsActionExecute);
    MaxDownloadsPopupMenu = new QMenu(this);
    MaxDownloadsPopupMenu->setObjectName(QStringLiteral("MaxDownloadsPopupMenu"));
    for (int value = 1; value <= MaxDownloadsChoices; ++value) {
        QAction *item = MaxDownloadsPopupMenu->addAction(QString::number(value));
        item->setObjectName(QStringLiteral("MaxDownloadsMenuItem%1").arg(value));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { MaxDownloadsMenuItem1Click(item); });
    }
    connect(MaxDownloadsPopupMenu, &QMenu::aboutToShow, this, &TMainForm::MaxDownloadsPopupMenuPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(MaxNumberSimultaneouslyDownloadsAction);
}

void TMainForm::MaxNumberSimultaneouslyDownloadsActionUpdate()
{
    const QString value = QString::number(ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    SetActionHint(MaxNumberSimultaneouslyDownloadsAction,
                  MaxNumberSimultaneouslyDownloadsAction->text() + u' ' + value);
    // The button says what its number is until the skin brings its digit images.
    MaxNumberSimultaneouslyDownloadsAction->setIconText(MainText(12323) + QStringLiteral(": ") + value);
}

void TMainForm::MaxNumberSimultaneouslyDownloadsActionExecute()
{
    QWidget *button = ToolBar->widgetForAction(MaxNumberSimultaneouslyDownloadsAction);
    // The popup hangs below the button, so without a visible one there is no place for it.
    if (!button || !button->isVisible())
        return;
    const QRect face = button->geometry();
    MaxDownloadsPopupMenu->popup(ToolBar->mapToGlobal(QPoint(face.left() + 3, face.bottom())));
}

void TMainForm::MaxDownloadsPopupMenuPopup()
{
    const QString current = QString::number(ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    // A limit without an item, such as 15, leaves the whole menu unticked.
    for (QAction *item : MaxDownloadsPopupMenu->actions())
        item->setChecked(item->text() == current);
}

void TMainForm::MaxDownloadsMenuItem1Click(QAction *item)
{
    guardedStep("Archive commands", "maximum downloads", [&] { ChangeMaxDownloads(item->text().toInt()); });
    // Qt flips a checkable item's tick on a click, so picking the current limit again would leave
    // it unticked without this.
    MaxDownloadsPopupMenuPopup();
}

void TMainForm::ChangeMaxDownloads(qint32 limit)
{
    const qint32 previous = ProgrammOptions->MaxNumberSimultaneouslyDownloads;
    if (limit == previous)
        return;
    ProgrammOptions->MaxNumberSimultaneouslyDownloads = limit;
    ProgrammOptions->Save();
    // Going from 5 to 3 has the list enforce the lower limit; going from 3 to 5 runs the
    // scheduling instead. The option is set beforehand, so both work with the new limit.
    if (DownloadList) {
        if (limit < previous)
            DownloadList->EnforceMaxDownloads();
        else
            DownloadList->Schedule(false, NoPreferredID);
    }
    MaxNumberSimultaneouslyDownloadsActionUpdate();
}
