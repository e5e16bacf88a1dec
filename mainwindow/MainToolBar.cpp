#include "mainwindow/MainToolBar.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/GuardedStep.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainF.h"

namespace {

constexpr int MaxDownloadsChoices = 10;

} // namespace

TMainToolBar::TMainToolBar(TMainForm &form) : form(form)
{
    const TListCommands &list = *form.ListCommands;
    ToolBar = form.addToolBar(QString());
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->addAction(list.AddDownloadAction);
    ToolBar->addSeparator();
    ToolBar->addActions({list.StartAction, list.PauseAction, list.DeleteAction});
    ToolBar->addSeparator();
    ToolBar->addActions({list.StartAllAction, list.StopAllAction});

    MaxNumberSimultaneouslyDownloadsAction = form.NewAction("MaxNumberSimultaneouslyDownloadsAction");
    connect(MaxNumberSimultaneouslyDownloadsAction, &QAction::triggered, this,
            &TMainToolBar::MaxNumberSimultaneouslyDownloadsActionExecute);
    MaxDownloadsPopupMenu = new QMenu(&form);
    MaxDownloadsPopupMenu->setObjectName(QStringLiteral("MaxDownloadsPopupMenu"));
    for (int value = 1; value <= MaxDownloadsChoices; ++value) {
        QAction *item = MaxDownloadsPopupMenu->addAction(QString::number(value));
        item->setObjectName(QStringLiteral("MaxDownloadsMenuItem%1").arg(value));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { MaxDownloadsMenuItem1Click(item); });
    }
    connect(MaxDownloadsPopupMenu, &QMenu::aboutToShow, this, &TMainToolBar::MaxDownloadsPopupMenuPopup);
    ToolBar->addSeparator();
    ToolBar->addAction(MaxNumberSimultaneouslyDownloadsAction);
}

void TMainToolBar::ApplyLanguage()
{
    MaxNumberSimultaneouslyDownloadsAction->setText(form.MainText(15103));
}

void TMainToolBar::MaxNumberSimultaneouslyDownloadsActionUpdate()
{
    const QString value = QString::number(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    TMainForm::SetActionHint(MaxNumberSimultaneouslyDownloadsAction,
                             MaxNumberSimultaneouslyDownloadsAction->text() + u' ' + value);
    // The button says what its number is until the skin brings its digit images.
    MaxNumberSimultaneouslyDownloadsAction->setIconText(form.MainText(12323) + QStringLiteral(": ") + value);
}

void TMainToolBar::MaxNumberSimultaneouslyDownloadsActionExecute()
{
    QWidget *button = ToolBar->widgetForAction(MaxNumberSimultaneouslyDownloadsAction);
    if (!button || !button->isVisible())
        return;
    const QRect face = button->geometry();
    MaxDownloadsPopupMenu->popup(ToolBar->mapToGlobal(QPoint(face.left() + 3, face.bottom())));
}

void TMainToolBar::MaxDownloadsPopupMenuPopup()
{
    const QString current = QString::number(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    for (QAction *item : MaxDownloadsPopupMenu->actions())
        item->setChecked(item->text() == current);
}

void TMainToolBar::MaxDownloadsMenuItem1Click(QAction *item)
{
    guardedStep("Toolbar", "maximum downloads", [&] { ChangeMaxDownloads(item->text().toInt()); });
    MaxDownloadsPopupMenuPopup();
}

void TMainToolBar::ChangeMaxDownloads(qint32 limit)
{
    const qint32 previous = form.ProgrammOptions->MaxNumberSimultaneouslyDownloads;
    if (limit == previous)
        return;
    form.ProgrammOptions->MaxNumberSimultaneouslyDownloads = limit;
    form.ProgrammOptions->Save();
    if (form.DownloadList) {
        if (limit < previous)
            form.DownloadList->EnforceMaxDownloads();
        else
            form.DownloadList->Schedule(false, NoPreferredID);
    }
    MaxNumberSimultaneouslyDownloadsActionUpdate();
}
