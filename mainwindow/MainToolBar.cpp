/*
 * Builds the main window's toolbar, fills it with the buttons the user has chosen and paints it
 * with the skin's pictures or leaves it to the desktop's style. CreateToolButtons turns the fixed
 * table into entries tied to the form's commands; RebuildToolBar then reads the saved choice,
 * upgrades it if it is old, inserts the buttons and has ArrangeToolBar set sizes and heights.
 * Painting and clicks start in TSkinToolBar, which passes them to TMainToolBar, where the picture
 * lists in Images decide how a button looks. The limit on simultaneous downloads has its own
 * button, popup menu and number picture, all following the value in the program options.
 */
#include "mainwindow/MainToolBar.h"

#include <QAction>
#include <QActionEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "downloads/DownloadFileList.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "widgets/GuardedStep.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/PluginsMenu.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/Skin.h"
#include "mainwindow/SkinPictures.h"
#include "mainwindow/SpeedModes.h"

namespace {

// The popup menu offers 1 to 10, the same range for which the skin has digit pictures.
constexpr int MaxDownloadsChoices = 10;
// Stored beside the saved buttons; upgradeToolButtons stamps it once a saved value has been
// brought up to date.
const QString CurrentButtonsVersion = QStringLiteral("7");

// The toolbar's entries in index order; a separator has no command.
struct TToolButtonRow
{
    // The object name of the command, matched against the form's action list; null makes a
    // separator.
    const char *Action;
    bool ShownByDefault;
    // The number of the caption's text, 0 for a separator. It does not follow the index: 12320 is
    // skipped.
    int CaptionTextId;
};
// A row's position is its index, and saved settings refer to it: DialAction is 51 and
// PluginsAction 52, the numbers upgradeToolButtons writes. A new row therefore belongs at the end,
// since one put in between would shift the meaning of every saved number after it.
constexpr TToolButtonRow ToolButtonRows[] = {
    {"AddDownloadAction", true, 12300},
    {nullptr, true, 0},
    {"StartAction", true, 12301},
    {"PauseAction", true, 12302},
    {"DeleteAction", true, 12303},
    {"SheduleFileAction", false, 12304},
    {nullptr, false, 0},
    {"CopyURLAction", false, 12305},
    {"MoveUPAction", false, 12306},
    {"MoveDownAction", false, 12307},
    {"MoveToTopAction", false, 12308},
    {"MoveToBottomAction", false, 12309},
    {"OpenFileAction", false, 12310},
    {"OpenFolderAction", false, 12311},
    {"AntiVirusAction", false, 12312},
    {"RedownloadAction", false, 12313},
    {"PropertiesAction", false, 12314},
    {"CopyFileActionTB", false, 12315},
    {"MoveFileActionTB", false, 12316},
    {"ZIPPreviewActionTB", false, 12317},
    {nullptr, true, 0},
    {"StartAllAction", true, 12318},
    {"StopAllAction", true, 12319},
    {"TemporaryStartStopAction", false, 12321},
    {"SpeedModeAction", true, 12322},
    {"MaxNumberSimultaneouslyDownloadsAction", true, 12323},
    {"DeleteAllDownloadedAction", false, 12324},
    {"SortByDateAddedAction", false, 12325},
    {nullptr, true, 0},
    {"OptionsAction", false, 12326},
    {"SiteManagerAction", false, 12327},
    {"ShedulerAction", false, 12328},
    {"FTPExplorerAction", true, 12329},
    {"DropIndicatorAction", false, 12330},
    {nullptr, false, 0},
    {"AutoHangUpAction", false, 12331},
    {"AutoShutDownAction", false, 12332},
    {nullptr, false, 0},
    {"SearchFilesAction", false, 12333},
    {"SearchProgramsAction", false, 12334},
    {"SearchGamesAction", false, 12335},
    {"SearchMusicAction", false, 12336},
    {nullptr, false, 0},
    {"ContentsAction", false, 12337},
    {"HomePageAction", false, 12338},
    {"BugReportAction", false, 12339},
    {"SocialPageAction", true, 12340},
    {nullptr, false, 0},
    {"AboutAction", false, 12341},
    {"ExitAction", false, 12342},
    {nullptr, false, 0},
    {"DialAction", false, 12343},
    {"PluginsAction", false, 12344},
};

// The toolbar that draws itself and its buttons with the skin's pictures. Another toolbar drawn the same
// way brings its own background drawing and leaves its clicks to itself.
class TSkinToolBar final : public QToolBar
{
public:
    // An empty drawBackground marks the main toolbar: its background and the clicks between its
    // buttons go to the owner. A toolbar with its own function still has its buttons drawn by the
    // owner.
    explicit TSkinToolBar(TMainToolBar &owner, QWidget *parent = nullptr,
                          std::function<void(QPainter &, int)> drawBackground = {})
        : QToolBar(parent), owner(owner), drawBackground(std::move(drawBackground))
    {
    }

protected:
    // The buttons take their own clicks: what arrives here hit the toolbar between them.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Accepting the event without calling the base class keeps the double click here; other
        // mouse buttons and other toolbars get the usual handling.
        if (event->button() != Qt::LeftButton || drawBackground)
            return QToolBar::mouseDoubleClickEvent(event);
        event->accept();
        owner.ToolBarDblClick();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // actionAt finds nothing between the buttons, so only a release on bare toolbar reaches
        // the owner.
        if (!actionAt(event->position().toPoint()) && !drawBackground)
            owner.ToolBarMouseUp(event->button(), event->globalPosition().toPoint());
        QToolBar::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        // The style paints first and the skin's background goes over it. The buttons are child
        // widgets that paint after their parent, so they stay on top.
        QToolBar::paintEvent(event);
        QPainter painter(this);
        if (drawBackground)
            drawBackground(painter, width());
        else
            owner.ToolBarCustomDraw(painter, width());
    }
    // Each button's paint comes here first.
    void actionEvent(QActionEvent *event) override
    {
        // The base class creates the button for an added action, so it must run before
        // widgetForAction can find one.
        QToolBar::actionEvent(event);
        if (event->type() == QEvent::ActionAdded)
            if (auto *button = qobject_cast<QToolButton *>(widgetForAction(event->action()))) {
                // With this filter the toolbar sees the button's paint events before the button
                // does. A widget that is not a QToolButton, such as a separator, is left alone.
                button->installEventFilter(this);
                // A side of 0 means no skin size is in force, and the button keeps its natural
                // size.
                if (owner.ButtonSide() > 0)
                    button->setFixedSize(owner.ButtonSide(), owner.ButtonSide());
            }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QToolButton *>(watched);
        if (!button || event->type() != QEvent::Paint)
            return QToolBar::eventFilter(watched, event);
        // True stops the event, so the button does not paint itself over the skin's picture; false
        // lets the style draw it.
        return owner.ToolBarCustomDrawButton(*button);
    }

private:
    // Held by reference and used in every paint, so the owner must outlive the toolbar's last
    // event.
    TMainToolBar &owner;
    std::function<void(QPainter &, int)> drawBackground;
};

// The image number lives in a dynamic property of the action; -1 stands for an action that has
// none, so 0 stays a valid picture.
int imageIndexOf(const QAction *action)
{
    const QVariant index = action->property("ImageIndex");
    return index.isValid() ? index.toInt() : -1;
}

} // namespace

// The order of the tests is the priority: a disabled button ignores the mouse, and a pressed one
// looks pressed even while hovered. Background cells are 0 for normal and disabled, 1 for hot and
// 2 for pressed. A skin without hot icons still gets the hot background, with the normal icon on
// it.
TToolButtonLook ToolButtonLook(bool enabled, bool pressed, bool hot, bool hotIconsEmpty)
{
    if (!enabled)
        return {0, TToolButtonIcons::Disabled};
    if (pressed)
        return {2, TToolButtonIcons::Actions};
    if (hot)
        return {1, hotIconsEmpty ? TToolButtonIcons::Actions : TToolButtonIcons::Hot};
    return {0, TToolButtonIcons::Actions};
}

// Picks the image numbers that fit the size of the skin's picture list. With 41 images
// MoveToTopAction gets 42 and AutoHangUpAction is left out, so it keeps the number it had; with 39
// MoveToTopAction shares 14 with MoveUPAction. A number may lie past the end of the list, which is
// why the drawing checks it again.
QList<TActionImage> ActionImageNumbers(int imageCount)
{
    struct TRow
    {
        const char *Action;
        int Many; // 42 images or more
        int Some; // 40 or 41; -1 keeps the number
        int Few;  // fewer than 40
    };
    static constexpr TRow rows[] = {
        {"MaxNumberSimultaneouslyDownloadsAction", 37, 37, 22},
        {"SiteManagerAction", 38, 38, 19},
        {"CopyFileActionTB", 39, 39, 20},
        {"MoveFileActionTB", 40, 40, 21},
        {"ZIPPreviewActionTB", 41, 41, 23},
        {"MoveUPAction", 42, 42, 14},
        {"MoveDownAction", 43, 43, 15},
        {"MoveToTopAction", 44, 42, 14},
        {"MoveToBottomAction", 45, 43, 15},
        {"AutoHangUpAction", 46, -1, -1},
        {"AutoShutDownAction", 47, -1, -1},
        {"TemporaryStartStopAction", 48, 43, -1},
    };
    QList<TActionImage> images;
    for (const TRow &row : rows) {
        const int image = imageCount >= 42 ? row.Many : imageCount >= 40 ? row.Some : row.Few;
        if (image >= 0)
            images.append({row.Action, image});
    }
    return images;
}

// The digits for 1 to 10 are the last ten pictures of the list. With 40 images a limit of 1 gives
// 30 and a limit of 10 gives 39, the last one.
int MaxDownloadsImageIndex(int imageCount, int maxDownloads)
{
    return imageCount + maxDownloads - 11;
}

// Searches depth first, going into an item's submenu before looking at the item itself. A match
// without an image inside a submenu counts as not found and the search goes on, while one at the
// current level ends it with -1.
int FindMenuImageIndex(const QAction *action, const QWidget *menu)
{
    for (const QAction *item : menu->actions()) {
        if (const QMenu *submenu = item->menu()) {
            if (const int found = FindMenuImageIndex(action, submenu); found >= 0)
                return found;
        }
        if (item == action)
            return imageIndexOf(item);
    }
    return -1;
}

// The form's MainMenu must exist already, because the adjust command is added to its View menu
// here. The toolbar stays empty until CreateToolButtons and RebuildToolBar have run.
TMainToolBar::TMainToolBar(TMainForm &form) : form(form)
{
    ToolBar = new TSkinToolBar(*this);
    form.addToolBar(ToolBar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    // A right click brings the toolbar's own menu, not the window's list of toolbars.
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBarAdjustAction = form.NewAction("ToolBarAdjustAction");
    connect(ToolBarAdjustAction, &QAction::triggered, this, &TMainToolBar::ToolBarAdjustActionExecute);
    form.MainMenu->ViewMenu->addAction(ToolBarAdjustAction);
    ToolbarPopupMenu = new QMenu(&form);
    ToolbarPopupMenu->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    ToolbarPopupMenu->addAction(ToolBarAdjustAction);

    MaxNumberSimultaneouslyDownloadsAction = form.NewAction("MaxNumberSimultaneouslyDownloadsAction");
    connect(MaxNumberSimultaneouslyDownloadsAction, &QAction::triggered, this,
            &TMainToolBar::MaxNumberSimultaneouslyDownloadsActionExecute);
    MaxDownloadsPopupMenu = new QMenu(&form);
    MaxDownloadsPopupMenu->setObjectName(QStringLiteral("MaxDownloadsPopupMenu"));
    for (int value = 1; value <= MaxDownloadsChoices; ++value) {
        // The item's text is its value: the click reads the number back from it, and the tick is
        // set by comparing it.
        QAction *item = MaxDownloadsPopupMenu->addAction(QString::number(value));
        item->setObjectName(QStringLiteral("MaxDownloadsMenuItem%1").arg(value));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { MaxDownloadsMenuItem1Click(item); });
    }
    // The ticks are set afresh at each opening, so a limit changed elsewhere shows correctly.
    connect(MaxDownloadsPopupMenu, &QMenu::aboutToShow, this, &TMainToolBar::MaxDownloadsPopupMenuPopup);
}

TMainToolBar::~TMainToolBar() = default;

// Needs the commands to be in the form's action list already: an entry whose command is not found
// there gets a null action, just as a separator does.
void TMainToolBar::CreateToolButtons()
{
    // Emptying the list first makes its size start from 0, and that size is the index given to
    // each entry below.
    FreeToolButtons();
    for (const TToolButtonRow &row : ToolButtonRows) {
        QAction *action = nullptr;
        if (row.Action) {
            for (QAction *command : std::as_const(form.MainActionList))
                if (command->objectName() == QLatin1String(row.Action))
                    action = command;
        }
        ToolButtons.emplace_back(int(ToolButtons.size()), row.ShownByDefault, action, row.CaptionTextId);
    }
}

void TMainToolBar::FreeToolButtons()
{
    ToolButtons.clear();
}

// Runs after CreateToolButtons, whose entries it lays out, and again whenever the adjust dialog
// was confirmed.
void TMainToolBar::RebuildToolBar()
{
    clearButtons();
    TK4ZRegistry &settings = *form.Settings;
    const QString value = upgradeToolButtons(settings, settings.ReadSetting(QStringLiteral("ToolButtons")),
                                             settings.ReadSetting(QStringLiteral("ToolButtonsVersion")));
    LayOutToolButtons(value, ToolButtons, [this](const TTBButton &entry) { insertButton(entry); });
    // Comes last because the panel's height is taken from the buttons just inserted.
    ArrangeToolBar();
}

// Returns the list of button numbers to lay out, each followed by a space, and writes back
// whatever it changed. An old "2 3 " of version 5 becomes "52 51 2 3 ", and of version 6 "52 2 3
// ".
QString TMainToolBar::upgradeToolButtons(TK4ZRegistry &settings, QString value, const QString &version)
{
    const QString versionName = QStringLiteral("ToolButtonsVersion");
    if (value.isEmpty()) {
        // Without this stamp, buttons saved later beside an empty version would count as outdated
        // and be thrown away below.
        if (version.isEmpty())
            settings.WriteSetting(versionName, CurrentButtonsVersion);
        return value;
    }
    if (version == u"6" || version == u"5") {
        // The plug-ins button, and before version 6 the dial-up one, came later: both at the end, hidden.
        if (!value.contains(QStringLiteral("52 ")))
            value.prepend(version == u"6" ? QStringLiteral("52 ") : QStringLiteral("52 51 "));
        // The value is stored before its version. If the program ends in between, the upgrade runs
        // again, and the test for "52 " keeps the numbers from being added twice.
        settings.WriteSetting(QStringLiteral("ToolButtons"), value);
    } else if (version.isEmpty() || version == u"2" || version == u"3" || version == u"4") {
        // Lists of version 4 and earlier, or without a version, are not converted: the user is
        // told, and the saved choice is emptied.
        form.ShowMessageBox({.Icon = MessageBoxInformation,
                             .Caption = form.MainText(13051),
                             .Text = form.MainText(14251),
                             .CountdownSeconds = 30});
        value.clear();
        settings.WriteSetting(QStringLiteral("ToolButtons"), value);
    } else {
        // The current version, and any version not named above, passes through with nothing
        // written.
        return value;
    }
    settings.WriteSetting(versionName, CurrentButtonsVersion);
    return value;
}

void TMainToolBar::clearButtons()
{
    ClearToolButtons(*ToolBar);
}

// Also runs for entries that yield no button; those need no filter.
void TMainToolBar::insertButton(const TTBButton &entry)
{
    QWidget *button = InsertToolButton(*ToolBar, entry);
    if (!button)
        return;
    const QString name = entry.Action->objectName();
    // These two commands react to which mouse button was released, which QAction::triggered does
    // not tell. This filter comes on top of the toolbar's own, which handles painting.
    if (name == u"SpeedModeAction" || name == u"PluginsAction")
        button->installEventFilter(this);
}

bool TMainToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        if (const auto *button = qobject_cast<QToolButton *>(watched); button && button->defaultAction()) {
            const Qt::MouseButton mouse = static_cast<QMouseEvent *>(event)->button();
            if (button->defaultAction() == form.PluginsMenu->PluginsAction)
                form.PluginsMenu->PluginsToolButtonMouseUp(mouse);
            else if (button->defaultAction() == form.SpeedModes->SpeedModeAction)
                form.SpeedModes->SpeedModeToolButtonMouseUp(mouse);
        }
    // The release is only observed and not consumed, so the button still completes its ordinary
    // click.
    return QObject::eventFilter(watched, event);
}

// The style draws a captioned button whatever the skin: the skin's square pictures have no room for a caption.
bool TMainToolBar::UseToolButtonCaptions() const
{
    return form.ProgrammOptions && form.ProgrammOptions->UseToolButtonCaption;
}

// Does nothing until the options are loaded, since they decide between captions and bare icons. An
// empty toolbar skips the styling but still gets its height.
void TMainToolBar::ArrangeToolBar()
{
    if (!form.ProgrammOptions)
        return;
    if (!ToolBar->actions().isEmpty()) {
        if (UseToolButtonCaptions()) {
            ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            SetToolButtonCaptions();
            fitButtonsToCaptions();
        } else {
            ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
            // Without a skin's picture the buttons keep the desktop's size.
            if (const int side = Images.ToolbarBackground.height(); side > 0)
                SetButtonSize(side);
        }
    }
    // The buttons get 5 pixels of room: a side of 32 gives a panel of 37. The indicator panel
    // takes the same height so that the two line up.
    const int panelHeight = buttonHeight() + 5;
    ToolBar->setFixedHeight(panelHeight);
    form.IndicatorPanel->SetPanelHeight(panelHeight);
    form.QuickSearch->LayoutSearchPanel();
    form.QuickSearch->FillQuickSearchBox();
}

void TMainToolBar::SetToolButtonCaptions()
{
    if (UseToolButtonCaptions())
        SetToolButtonTexts(*ToolBar, ToolButtons, [this](int id) { return form.MainText(id); });
}

void TMainToolBar::fitButtonsToCaptions()
{
    // Clearing the square side makes buttonHeight measure the captioned buttons instead of
    // returning the skin's old size.
    buttonSide = 0;
    SizeToolButtons(*ToolBar, 0);
}

int TMainToolBar::buttonHeight() const
{
    return buttonSide > 0 ? buttonSide : ToolButtonsHeight(*ToolBar);
}

void TMainToolBar::ToolBarAdjustActionExecute()
{
    // Any result but 1 leaves the toolbar as it was.
    if (TToolBarAdjustForm::Execute(&form) == 1)
        RebuildToolBar();
}

void TMainToolBar::ToolBarDblClick()
{
    ToolBarAdjustActionExecute();
}

// To be called once the skin's pictures are loaded, as all the numbers depend on the sizes of the
// lists.
void TMainToolBar::ApplyActionImages()
{
    for (const TActionImage &image : ActionImageNumbers(int(Images.ActionsImageList.size())))
        for (QAction *action : std::as_const(form.MainActionList))
            if (action->objectName() == QLatin1String(image.Action))
                action->setProperty("ImageIndex", image.Image);
    // Image 30 is the highest one used, so the list needs at least 31. Smaller lists fall back to
    // image 16 for both states, and the text prefix then marks the external entries.
    const bool stateImages = Images.StatesImageList.size() >= 31;
    form.ExternalStateImage = stateImages ? 29 : 16;
    form.ExternalSeedingImage = stateImages ? 30 : 16;
    form.ExternalStatePrefix = stateImages ? QString() : QStringLiteral("[t] ");
    // Read after the loop above, which has just set this number. Copying the normal picture into
    // the disabled list makes the button look the same when disabled; both lists are checked
    // because they may differ in length.
    const int image = MaxNumberSimultaneouslyDownloadsAction->property("ImageIndex").toInt();
    if (image >= 0 && image < Images.ActionsImageList.size() && image < Images.DisabledActionsImageList.size())
        Images.DisabledActionsImageList[image] = Images.ActionsImageList[image];
    // The drawing picks the digit image again.
    MaxNumberSimultaneouslyDownloadsAction->setProperty("Tag", 0);
    ToolBar->update();
}

// The new toolbar keeps a reference to this object and has its buttons drawn here, so it must not
// outlive it. With an empty drawBackground it would also send its clicks here, as the main toolbar
// does.
QToolBar *TMainToolBar::NewSkinnedToolBar(QWidget *parent, std::function<void(QPainter &, int)> drawBackground)
{
    return new TSkinToolBar(*this, parent, std::move(drawBackground));
}

void TMainToolBar::SetButtonSize(int side)
{
    // Kept because buttonHeight uses it for the height of the whole panel.
    buttonSide = side;
    ToolBar->setIconSize(QSize(side, side));
    SizeToolButtons(*ToolBar, side);
}

// Needs the program options. The number goes into both the hint and the button's caption, so it
// must run after each change of the limit.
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
    PopupUnderButton(MaxNumberSimultaneouslyDownloadsAction, MaxDownloadsPopupMenu);
}

void TMainToolBar::PopupUnderButton(QAction *action, QMenu *menu)
{
    QWidget *button = ToolBar->widgetForAction(action);
    // The command may have no button on the toolbar, or one that is hidden for lack of room; then
    // there is no place to open the menu and nothing happens.
    if (!button || !button->isVisible())
        return;
    const QRect face = button->geometry();
    // The button's geometry is in toolbar coordinates, so the toolbar does the mapping to the
    // screen.
    menu->popup(ToolBar->mapToGlobal(QPoint(face.left() + 3, face.bottom())));
}

void TMainToolBar::ToolBarMouseUp(Qt::MouseButton button, const QPoint &globalPos)
{
    if (button == Qt::RightButton)
        ToolbarPopupMenu->popup(globalPos);
}

// A limit above 10 matches no item, and the menu then opens without a tick.
void TMainToolBar::MaxDownloadsPopupMenuPopup()
{
    const QString current = QString::number(form.ProgrammOptions->MaxNumberSimultaneouslyDownloads);
    for (QAction *item : MaxDownloadsPopupMenu->actions())
        item->setChecked(item->text() == current);
}

void TMainToolBar::MaxDownloadsMenuItem1Click(QAction *item)
{
    guardedStep("Toolbar", "maximum downloads", [&] { ChangeMaxDownloads(item->text().toInt()); });
    // Clicking a checkable item toggles it, so choosing the current limit again would remove its
    // tick, and choosing another would leave two. Setting all ticks from the option corrects both.
    MaxDownloadsPopupMenuPopup();
}

// The new limit is stored and saved before the download list acts on it. Going from 5 to 3 calls
// EnforceMaxDownloads, while going from 3 to 5 runs a scheduling pass. Choosing the same limit
// neither saves nor schedules.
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

void TMainToolBar::ToolBarCustomDraw(QPainter &painter, int width)
{
    const QPixmap &background = Images.ToolbarBackground;
    if (!Images.NonUniformBackground || background.isNull() || Images.ToolBarBgrnImageList.isEmpty())
        return;
    // The skin cuts its button backgrounds from the same picture, so their width is the picture's step.
    const int step = std::max(1, int(Images.ToolBarBgrnImageList.first().width()));
    // The extra copy covers the remainder at the right edge: a width of 100 with a step of 32
    // gives 4 copies, at 0, 32, 64 and 96.
    const int copies = width / step + 1;
    for (int copy = 0; copy < copies; ++copy)
        painter.drawPixmap(copy * step, 0, background);
}

// Returns true when the button has been painted completely and false when the style is to do it.
// The number picture is brought up to date before the false returns that follow, because the
// style's drawing needs it too.
bool TMainToolBar::ToolBarCustomDrawButton(QToolButton &button)
{
    QAction *action = button.defaultAction();
    if (!action)
        return false;
    // The digit is the button's picture in either drawing, captioned or not.
    if (action == MaxNumberSimultaneouslyDownloadsAction && form.ProgrammOptions) {
        const int limit = form.ProgrammOptions->MaxNumberSimultaneouslyDownloads;
        // Tag holds the limit last pictured, so the picture is prepared only when the limit
        // changed and not at every paint.
        if (action->property("Tag").toInt() != limit)
            showMaxDownloadsPicture(limit);
    }
    // The skin's pictures would hide the captions, which come only with the desktop's own drawing.
    const auto *toolBar = qobject_cast<const QToolBar *>(button.parentWidget());
    if (!toolBar || toolBar->toolButtonStyle() != Qt::ToolButtonIconOnly)
        return false;
    const QList<QPixmap> &backgrounds = Images.ToolBarBgrnImageList;
    // ToolButtonLook can ask for cells 0 to 2, so fewer than three backgrounds cannot serve.
    if (backgrounds.size() < 3 || Images.ActionsImageList.isEmpty())
        return false;
    // A checked button counts as pressed, which keeps a switched-on command visibly down.
    const TToolButtonLook look = ToolButtonLook(button.isEnabled(), button.isDown() || button.isChecked(),
                                                button.underMouse(), Images.HotActionsImageList.isEmpty());
    const QList<QPixmap> &icons = look.Icons == TToolButtonIcons::Disabled ? Images.DisabledActionsImageList
                                  : look.Icons == TToolButtonIcons::Hot    ? Images.HotActionsImageList
                                                                           : Images.ActionsImageList;
    QPainter painter(&button);
    painter.drawPixmap(0, 0, backgrounds[look.BackgroundCell]);
    const int index = imageIndexOf(action);
    // Centres the icon: a background 32 high with an icon 24 high gives 4, used both across and
    // down, which suits square pictures.
    const int offset = (backgrounds.first().height() - Images.ActionsImageList.first().height()) / 2;
    // A picture of the action's own goes before the skin's, whatever the button's state. Without
    // one, a number outside the chosen list leaves the bare background.
    if (const QVariant own = action->property(OwnPictureProperty); own.isValid())
        painter.drawPixmap(offset, offset, own.value<QPixmap>());
    else if (index >= 0 && index < icons.size())
        painter.drawPixmap(offset, offset, icons[index]);
    return true;
}

void TMainToolBar::showMaxDownloadsPicture(int limit)
{
    QAction *action = MaxNumberSimultaneouslyDownloadsAction;
    // The skin brings digits for 1 to 10 only; other numbers get a picture drawn alike.
    const bool digit = limit >= 1 && limit <= 10;
    // Setting an invalid QVariant removes a dynamic property. Going from 25 back to 4 thus drops
    // the drawn picture, and the skin's digit shows again.
    QVariant picture;
    if (!digit)
        picture = QPixmap::fromImage(form.Skin->MaxDownloadsPicture(Images.ActionsImageList, limit));
    action->setProperty(OwnPictureProperty, picture);
    if (digit)
        action->setProperty("ImageIndex", MaxDownloadsImageIndex(int(Images.ActionsImageList.size()), limit));
    // Set last, so that a failure while making the picture leaves the old mark and the next paint
    // tries again.
    action->setProperty("Tag", limit);
}
