/*
 * Turns a fixed table of commands into the site explorer's toolbar. The constructor makes the bar
 * and fills ToolButtons; BuildToolBar then reads the user's choice from the settings, inserts the
 * chosen entries and ends with ApplyToolBarLook, which styles the buttons and fits Panel1 to their
 * height. Pictures take a separate path: image numbers are kept as a property on the actions, and
 * ApplyToolBarImages turns them into icons. It has to run again when the pictures change, and it
 * repeats the look while captions are shown.
 */
#include "siteexplorer/ExplorerToolBar.h"

#include <QAction>
#include <QToolBar>

#include "widgets/FormParts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "widgets/IMainForm.h"
#include "siteexplorer/SiteExplorerF.h"

namespace {

constexpr int entryCount = 20;
// Must equal the position of the row with text 31938 in entryRows: a row inserted before that one
// shifts it, and this number has to follow.
constexpr int aboutEntry = 12;
constexpr int panelMargin = 5;
// The main window's site manager command carries its number under this same name, from which
// ApplyToolBarImages copies it.
constexpr char imageProperty[] = "ImageIndex";

// The entries up to the last one in use; a row without command is a separator, except the main window's
// About command.
struct TEntryRow
{
    QAction *TSiteExplorerForm::*Action;
    bool ShownByDefault;
    int TextID;
};
// A row's position is the entry's Index, the number by which the stored setting names a button, so
// moving rows would change toolbars users have already saved.
constexpr TEntryRow entryRows[] = {
    {&TSiteExplorerForm::AddURLsAction, true, 31929},
    {&TSiteExplorerForm::CopyURLAction, false, 31930},
    {&TSiteExplorerForm::OpenInBrowserAction, false, 31931},
    {nullptr, false, 0},
    {&TSiteExplorerForm::RefreshAction, true, 31932},
    {&TSiteExplorerForm::StopAction, true, 31933},
    {&TSiteExplorerForm::OpenAllSubfoldersAction, false, 31934},
    {nullptr, true, 0},
    {&TSiteExplorerForm::FilterAction, true, 31935},
    {&TSiteExplorerForm::OptionsAction, false, 31936},
    {&TSiteExplorerForm::SiteManagerAction, true, 31937},
    {nullptr, true, 0},
    {nullptr, false, 31938},
    {&TSiteExplorerForm::ExitAction, true, 31939},
};

// The commands' places in the main toolbar's image lists; the site manager's follows the main window's.
struct ExplorerToolBarTCommandImage
{
    QAction *TSiteExplorerForm::*Action;
    int Image;
};
constexpr ExplorerToolBarTCommandImage commandImages[] = {
    {&TSiteExplorerForm::AddURLsAction, 51},           {&TSiteExplorerForm::OpenInBrowserAction, 52},
    {&TSiteExplorerForm::CopyURLAction, 19},           {&TSiteExplorerForm::FilterAction, 56},
    {&TSiteExplorerForm::RefreshAction, 53},           {&TSiteExplorerForm::StopAction, 54},
    {&TSiteExplorerForm::OpenAllSubfoldersAction, 55}, {&TSiteExplorerForm::ExitAction, 35},
    {&TSiteExplorerForm::OptionsAction, 25},
};

} // namespace

TExplorerToolBar::TExplorerToolBar(TSiteExplorerForm &form, IMainForm &mainForm)
    : form(form), mainForm(mainForm)
{
    // The View menu takes this action over, so the toolbar has to be made before the menus.
    ToolBarAdjustAction = NewNamed<QAction>(&form, "ToolBarAdjustAction");
    connect(ToolBarAdjustAction, &QAction::triggered, this, &TExplorerToolBar::ToolBarAdjustActionExecute);
    ToolBar = mainForm.NewSkinnedToolBar(form.Panel1);
    if (!ToolBar)
        ToolBar = new QToolBar(form.Panel1);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    // Unlike NoContextMenu, this policy does not pass the request on to the parent widget.
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The buttons take their own clicks: a double click here hit the toolbar between them.
    new EventHook(ToolBar, QEvent::MouseButtonDblClick, [this](QEvent *) { ToolBarAdjustActionExecute(); });
    for (const ExplorerToolBarTCommandImage &command : commandImages)
        (form.*command.Action)->setProperty(imageProperty, command.Image);
    CreateToolButtonTable();
}

TExplorerToolBar::~TExplorerToolBar()
{
    FreeToolButtonTable();
}

void TExplorerToolBar::CreateToolButtonTable()
{
    // Emptied first, so that a repeated call still leaves entry i at position i instead of adding
    // twenty more.
    FreeToolButtonTable();
    QAction *about = mainForm.AboutCommand();
    for (int index = 0; index < entryCount; ++index) {
        // A missing About command gives a free entry, not one with a null action, because a null
        // action marks a separator.
        if (index >= int(std::size(entryRows)) || (index == aboutEntry && !about)) {
            ToolButtons.emplace_back(-1, false, nullptr, 0);
            continue;
        }
        const TEntryRow &row = entryRows[index];
        QAction *action = row.Action ? form.*row.Action : index == aboutEntry ? about : nullptr;
        ToolButtons.emplace_back(index, row.ShownByDefault, action, row.TextID);
    }
}

void TExplorerToolBar::FreeToolButtonTable()
{
    ToolButtons.clear();
}

QString TExplorerToolBar::buttonsValue() const
{
    return form.Options()->Settings().ReadSetting(QStringLiteral("ToolButtonsFTPExp")).trimmed();
}

void TExplorerToolBar::BuildToolBar()
{
    ClearToolButtons(*ToolBar);
    LayOutToolButtons(buttonsValue(), ToolButtons, [this](const TTBButton &entry) { InsertToolButton(*ToolBar, entry); });
    // Last, because the look sizes and measures the buttons that have just been inserted.
    ApplyToolBarLook();
}

bool TExplorerToolBar::ShowToolButtonCaptions() const
{
    return mainForm.ExplorerToolButtonCaptions();
}

int TExplorerToolBar::buttonSide() const
{
    return mainForm.SkinnedButtonSide();
}

void TExplorerToolBar::ApplyToolBarLook()
{
    if (!form.Options())
        return;
    // Zero means that no side was set: it stays so with captions, or without a skin's picture, and
    // the height is then measured from the buttons themselves.
    int height = 0;
    if (ShowToolButtonCaptions()) {
        ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        ApplyToolButtonCaptions();
        SizeToolButtons(*ToolBar, 0);
    } else {
        ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Without a skin's picture the buttons keep the desktop's size.
        height = buttonSide();
        if (height > 0)
            SizeToolButtons(*ToolBar, height);
    }
    if (height == 0)
        height = ToolButtonsHeight(*ToolBar);
    // A side of 32 gives a panel of 37; a panel that already has its height is left alone.
    if (form.Panel1->height() != height + panelMargin)
        form.Panel1->setFixedHeight(height + panelMargin);
}

void TExplorerToolBar::ApplyToolButtonCaptions()
{
    if (ShowToolButtonCaptions())
        SetToolButtonTexts(*ToolBar, ToolButtons, [this](int id) { return form.other(id); });
}

void TExplorerToolBar::ApplyToolBarImages()
{
    const QAction *siteManager = mainForm.SiteManagerCommand();
    if (!siteManager)
        return;
    // Copied before giveIcon reads it below; commandImages has no number for this command.
    form.SiteManagerAction->setProperty(imageProperty, siteManager->property(imageProperty));
    // Captioned buttons are drawn by the style, which takes the commands' icons; the menus keep theirs off.
    const auto giveIcon = [this](QAction *action) {
        action->setIcon(mainForm.SkinnedToolButtonIcon(action->property(imageProperty).toInt()));
        action->setIconVisibleInMenu(false);
    };
    for (const ExplorerToolBarTCommandImage &command : commandImages)
        giveIcon(form.*command.Action);
    giveIcon(form.SiteManagerAction);
    // A captioned button's height includes its picture.
    if (ShowToolButtonCaptions())
        ApplyToolBarLook();
    ToolBar->update();
}

void TExplorerToolBar::ToolBarAdjustActionExecute()
{
    if (mainForm.AdjustToolBar(&form) == 1)
        BuildToolBar();
}
