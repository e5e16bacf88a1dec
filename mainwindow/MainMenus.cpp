#include "mainwindow/MainF.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

#include "dialogs/FormParts.h"
#include "mainwindow/ArchiveCommands.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/CopyMoveSortCommands.h"
#include "mainwindow/OpenCommands.h"
#include "mainwindow/SectionCommands.h"
#include "mainwindow/DownloadListView.h"

namespace {

// Texts that commands switch between at run time.
constexpr int KeptTextIds[] = {11021, 11121, 11099, 11199, 11038, 11297, 11298, 12301,
                               11041, 11042, 11141, 11142, 11296, 11043};

} // namespace

void TMainForm::SetActionHint(QAction *action, const QString &hint)
{
    action->setToolTip(hint);
    action->setStatusTip(hint);
}

QAction *TMainForm::NewAction(const char *name)
{
    return newAction(name, nullptr);
}

QAction *TMainForm::newAction(const char *name, void (TMainForm::*execute)())
{
    QAction *action = NewNamedAction(this, name, execute);
    MainActionList.append(action);
    return action;
}

void TMainForm::buildMenus()
{
    AddDownloadAction = newAction("AddDownloadAction", &TMainForm::AddDownloadActionExecute);
    StartAction = newAction("StartAction", &TMainForm::StartActionExecute);
    PauseAction = newAction("PauseAction", &TMainForm::PauseActionExecute);
    StartAllAction = newAction("StartAllAction", &TMainForm::StartAllActionExecute);
    StopAllAction = newAction("StopAllAction", &TMainForm::StopAllActionExecute);
    DeleteAction = newAction("DeleteAction", nullptr);
    connect(DeleteAction, &QAction::triggered, this, [this] { DeleteActionExecute(DeleteAction); });
    PropertiesAction = newAction("PropertiesAction", &TMainForm::PropertiesActionExecute);
    CopyURLAction = newAction("CopyURLAction", nullptr);
    connect(CopyURLAction, &QAction::triggered, this, [this] { CopyURLActionExecute(CopyURLAction); });
    RedownloadAction = newAction("RedownloadAction", &TMainForm::RedownloadActionExecute);
    RedownloadAction->setData(0);
    DeleteAllDownloadedAction = newAction("DeleteAllDownloadedAction", &TMainForm::DeleteAllDownloadedActionExecute);
    DownloadScreenAction = newAction("DownloadScreenAction", &TMainForm::DownloadScreenActionExecute);
    NewDListAction = newAction("NewDListAction", &TMainForm::NewDListActionExecute);
    SaveListAsAction = newAction("SaveListAsAction", &TMainForm::SaveListAsActionExecute);
    LoadListAction = newAction("LoadListAction", &TMainForm::LoadListActionExecute);
    // TODO: open the settings window once it exists; until then the command stays disabled.
    OptionsAction = newAction("OptionsAction", nullptr);
    OptionsAction->setEnabled(false);
    ExitAction = newAction("ExitAction", &TMainForm::ExitActionExecute);

    // The delete keys act only where the downloads have the focus; Shift and Ctrl delete the files too.
    DeleteAction->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                                QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    DeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DownloadView->ListView->addAction(DeleteAction);
    PropertiesAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    PropertiesAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DownloadView->ListView->addAction(PropertiesAction);

    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    FileMenu = menuBar()->addMenu(QString());
    FileMenu->setObjectName(QStringLiteral("FileMenuItem"));
    FileMenu->addAction(AddDownloadAction);
    DListMenu = FileMenu->addMenu(QString());
    DListMenu->setObjectName(QStringLiteral("DListMenuItem"));
    DListMenu->addActions({NewDListAction, LoadListAction, SaveListAsAction});
    FileMenu->addSeparator();
    FileMenu->addAction(ExitAction);

    DownloadMenu = menuBar()->addMenu(QString());
    DownloadMenu->setObjectName(QStringLiteral("DownloadMenuItem"));
    DownloadMenu->addActions({StartAction, PauseAction, DeleteAction});
    DownloadMenu->addSeparator();
    DownloadMenu->addActions({CopyURLAction, RedownloadAction});
    DownloadMenu->addSeparator();
    DownloadMenu->addAction(PropertiesAction);

    ActionMenu = menuBar()->addMenu(QString());
    ActionMenu->setObjectName(QStringLiteral("ActionMenuItem"));
    ActionMenu->addActions({StartAllAction, StopAllAction, DeleteAllDownloadedAction});
    ActionMenu->addSeparator();
    ActionMenu->addAction(OptionsAction);
    for (QMenu *menu : {FileMenu, DownloadMenu, ActionMenu})
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateListCommands);

    // TODO: the configurable toolbar with its button captions and skin images.
    ToolBar = addToolBar(QString());
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->addAction(AddDownloadAction);
    ToolBar->addSeparator();
    ToolBar->addActions({StartAction, PauseAction, DeleteAction});
    ToolBar->addSeparator();
    ToolBar->addActions({StartAllAction, StopAllAction});

    CopyMoveSort = std::make_unique<TCopyMoveSortCommands>(*this);
    SectionCommands = std::make_unique<TSectionCommands>(*this);
    OpenCommands = std::make_unique<TOpenCommands>(*this);

    // The rows' context menu; the history view has none yet.
    ListViewPopupMenu = new QMenu(this);
    ListViewPopupMenu->setObjectName(QStringLiteral("ListViewPopupMenu"));
    ListViewPopupMenu->addActions({StartAction, PauseAction, DeleteAction});
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addActions({CopyURLAction, RedownloadAction});
    ListViewPopupMenu->addSeparator();
    ListViewPopupMenu->addAction(PropertiesAction);
    DownloadView->ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DownloadView->ListView, &QWidget::customContextMenuRequested, this, &TMainForm::ListViewContextPopup);

    Archives = std::make_unique<TArchiveCommands>(*this);
    buildMaxDownloadsButton();
}

void TMainForm::ListViewContextPopup(const QPoint &pos)
{
    if (CategoryView->IsHistoryView())
        return;
    UpdateListCommands();
    ListViewPopupMenu->popup(DownloadView->ListView->viewport()->mapToGlobal(pos));
}

QString TMainForm::KeptText(int id) const
{
    const auto found = keptTexts.find(id);
    return found == keptTexts.end() ? QString() : found->second;
}

void TMainForm::applyCommandLanguage()
{
    for (const int id : KeptTextIds)
        keptTexts[id] = MainText(id);
    const auto caption = [this](QAction *action, int id) { action->setText(MainText(id)); };

    FileMenu->setTitle(MainText(11020));
    caption(AddDownloadAction, 11011);
    SetActionHint(AddDownloadAction, AddDownloadAction->text());
    DListMenu->setTitle(MainText(11012));
    caption(NewDListAction, 11013);
    caption(LoadListAction, 11014);
    caption(SaveListAsAction, 11015);
    caption(ExitAction, 11016);

    DownloadMenu->setTitle(MainText(11270));
    caption(StartAction, 11021);
    SetActionHint(StartAction, MainText(11121));
    caption(PauseAction, 11022);
    SetActionHint(PauseAction, MainText(11122));
    caption(DeleteAction, 11023);
    SetActionHint(DeleteAction, MainText(11123) + QStringLiteral(" (Del)\n") + MainText(11264));
    caption(CopyURLAction, 11025);
    caption(RedownloadAction, 11029);
    caption(PropertiesAction, 11030);
    SetActionHint(PropertiesAction, MainText(11030) + QStringLiteral(" (Alt-Enter)"));

    ActionMenu->setTitle(MainText(11040));
    SetActionHint(StartAllAction, MainText(11141));
    SetActionHint(StopAllAction, MainText(11142));
    caption(DeleteAllDownloadedAction, 11043);
    SetActionHint(DeleteAllDownloadedAction, MainText(11143));
    caption(OptionsAction, 11046);

    Archives->ApplyLanguage();
    MaxNumberSimultaneouslyDownloadsAction->setText(MainText(15103));

    // A hint taken from a caption stays in the language it was taken in.
    for (QAction *action : MainActionList)
        if (action->statusTip().isEmpty())
            SetActionHint(action, action->text());
    CopyMoveSort->ApplyLanguage();
    SectionCommands->ApplyLanguage();
    OpenCommands->ApplyLanguage();
    // The captions that depend on the selection and the counts.
    UpdateListCommands();
}
