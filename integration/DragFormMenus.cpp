/*
 * Builds the drop basket's popup menus and carries out the commands chosen in them. The basket
 * menu mixes the shared tray items with a submenu of display options, the download menu acts on
 * one line of the basket, and the start menu is filled anew when it opens. Items are mostly
 * created without captions: applyMenuTexts supplies the language's texts, and the popup handlers
 * set check marks and per-download captions just before a menu shows. DownloadPopupMenuPopup
 * stores the download's ID in DownloadPopupMenuTag and StartDownloadsPopupMenuPopup keeps its
 * entries in StartMenuInfo, and the click handlers work from these. They ask for the download list
 * at the click, since there may be none.
 */
#include "integration/DragForm.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QVariantAnimation>

#include "downloads/DownloadFileList.h"
#include "downloads/DownloadTypes.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "platform/gui/FloatingDesktop.h"
#include "services/MainWindowServices.h"
#include "widgets/ActionTexts.h"
#include "widgets/IMainForm.h"
#include "widgets/ImageList.h"

namespace {

// ShowBMenuItemClick switches the button column between 0 and this width.
constexpr int ShownButtonColumn = 16;
constexpr qint64 Mebibyte = 1048576;

// On is stored as an empty value and off as "No". The ShowCUPHint setting is read and written by
// the same rule.
QString onOffSetting(bool on)
{
    return on ? QString() : QStringLiteral("No");
}

// QString::number writes a point whatever the locale, so the locale's own decimal sign is put in
// afterwards: 1.5 gives "1.50", or "1,50" where a comma is used.
QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2).replace(u'.', QLocale().decimalPoint());
}

} // namespace

QString StartMenuItemCaption(const TPausedErrorQueueFileInfo &entry, const QString &ofText)
{
    QString caption = entry.FileName + QStringLiteral(" - ") +
                      QString::number(BasketPercent(entry.Size, entry.Downloaded)) + u'%';
    // Without a known size the caption ends after the percentage, which BasketPercent gives as 0.
    if (entry.Size <= 0)
        return caption;
    // The limit itself still uses the smaller unit: 1048576 bytes show as 1024.00 with
    // SizeUnitNames[0], and the larger unit starts one byte above it.
    const QString size = entry.Size <= Mebibyte
                             ? twoDecimals(double(entry.Size) / 1024.0) + u' ' + SizeUnitNames[0]
                             : twoDecimals(double(entry.Size) / double(Mebibyte)) + u' ' + SizeUnitNames[1];
    return caption + u' ' + ofText + u' ' + size;
}

// The order matters: makeBasketMenu also creates the options and translucency submenus, and
// styleMenus needs the menus it styles to exist already.
void TLinkDragDropForm::makeMenus()
{
    makeBasketMenu();
    makeDownloadMenu();
    makeStartMenu();
    ShowUsageHint = form.SettingsStore().ReadSetting(QStringLiteral("ShowCUPHint")).isEmpty();
    styleMenus();
}

// Creates an item without a caption and ties it to a handler that takes no arguments. The caption
// comes later, from applyMenuTexts or from the popup handler.
QAction *TLinkDragDropForm::newItem(QMenu *menu, const char *name, void (TLinkDragDropForm::*click)())
{
    QAction *item = menu->addAction(QString());
    item->setObjectName(QLatin1String(name));
    connect(item, &QAction::triggered, this, click);
    return item;
}

// The tray menu's own items and submenus are shared, not copied: their commands, states and captions are
// the main window's. The options come after the basket's own command.
void TLinkDragDropForm::makeBasketMenu()
{
    BasketPopupMenu = new QMenu(this);
    BasketPopupMenu->setObjectName(QStringLiteral("BasketPopupMenu"));
    // Needs BasketPopupMenu as the parent of the submenu, and must itself run before the submenu
    // is added below.
    makeOptionsMenu();
    const QList<QAction *> trayItems = host.TrayMenuItems();
    const qsizetype command = trayItems.indexOf(host.BasketCommand());
    // With the basket's command at index 1 of five items, split is 2: items 0 and 1, the options
    // submenu, then items 2 to 4. When the command is not among the tray items, the submenu goes
    // to the end.
    const qsizetype split = command < 0 ? trayItems.size() : command + 1;
    BasketPopupMenu->addActions(trayItems.mid(0, split));
    BasketPopupMenu->addMenu(BasketOptionsMenuItem);
    BasketPopupMenu->addActions(trayItems.mid(split));
    connect(BasketPopupMenu, &QMenu::aboutToShow, this, &TLinkDragDropForm::BasketPopupMenuPopup);
}

void TLinkDragDropForm::makeOptionsMenu()
{
    BasketOptionsMenuItem = new QMenu(BasketPopupMenu);
    BasketOptionsMenuItem->setObjectName(QStringLiteral("BasketOptionsMenuItem"));
    AutoSHMenuItem =
        newItem(BasketOptionsMenuItem, "AutoSHMenuItem", &TLinkDragDropForm::AutoSHMenuItemClick);
    BasketOptionsMenuItem->addSeparator();
    HighLightMenuItem =
        newItem(BasketOptionsMenuItem, "HighLightMenuItem", &TLinkDragDropForm::HighLightMenuItemClick);
    HideLinesMenuItem =
        newItem(BasketOptionsMenuItem, "HideLinesMenuItem", &TLinkDragDropForm::HideLinesMenuItemClick);
    ShowBMenuItem = newItem(BasketOptionsMenuItem, "ShowBMenuItem", &TLinkDragDropForm::ShowBMenuItemClick);
    NormalizeSizeMenuItem = newItem(BasketOptionsMenuItem, "NormalizeSizeMenuItem",
                                    &TLinkDragDropForm::NormalizeSizeMenuItemClick);
    // NormalizeSizeMenuItem is left out because it is a plain command with no state to show.
    for (QAction *item : {AutoSHMenuItem, HighLightMenuItem, HideLinesMenuItem, ShowBMenuItem})
        item->setCheckable(true);
    TranslucentMenuItem = BasketOptionsMenuItem->addMenu(QString());
    TranslucentMenuItem->setObjectName(QStringLiteral("TranslucentMenuItem"));
    for (int step = 1; step <= int(TranslucentItems.size()); ++step) {
        // The caption states the translucency while the data holds the opacity N101Click stores:
        // step 3 reads "30%" and carries 70, step 10 reads "100%" and carries 0.
        QAction *item = TranslucentMenuItem->addAction(QStringLiteral("%1%").arg(step * 10));
        // The name is joined from two parts because QString::arg reads up to two digits after the
        // percent sign: in "N%101" it would look for marker 10 instead of 1. Step 3 becomes
        // "N301".
        item->setObjectName(QStringLiteral("N%1").arg(step) + QStringLiteral("01"));
        item->setData(100 - step * 10);
        // The items form no exclusive group, so a click changes only its own check mark.
        // BasketPopupMenuPopup sets the marks again from Opacity at the next opening.
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { N101Click(item); });
        TranslucentItems[size_t(step - 1)] = item;
    }
    TActionTexts::GiveAccessLetters(*TranslucentMenuItem);
}

void TLinkDragDropForm::makeDownloadMenu()
{
    DownloadPopupMenu = new QMenu(this);
    DownloadPopupMenu->setObjectName(QStringLiteral("DownloadPopupMenu"));
    DownloadNameMenuItem =
        newItem(DownloadPopupMenu, "DownloadNameMenuItem", &TLinkDragDropForm::DownloadNameMenuItemClick);
    DownloadPopupMenu->addSeparator();
    PauseMenuItem = newItem(DownloadPopupMenu, "PauseMenuItem", &TLinkDragDropForm::PauseMenuItemClick);
    DeleteMenuItem = DownloadPopupMenu->addAction(QString());
    DeleteMenuItem->setObjectName(QStringLiteral("DeleteMenuItem"));
    // Connected by hand rather than through newItem because the handler needs the modifier keys
    // held at the moment of the click.
    connect(DeleteMenuItem, &QAction::triggered, this,
            [this] { DeleteMenuItemClick(QGuiApplication::keyboardModifiers()); });
    SheduleMenuItem = newItem(DownloadPopupMenu, "SheduleMenuItem", &TLinkDragDropForm::SheduleMenuItemClick);
    SheduleMenuItem->setCheckable(true);
    PreviewMenuItem = newItem(DownloadPopupMenu, "PreviewMenuItem", &TLinkDragDropForm::PreviewMenuItemClick);
    DownloadPopupMenu->addSeparator();
    CopyURLMenuItem = newItem(DownloadPopupMenu, "CopyURLMenuItem", &TLinkDragDropForm::CopyURLMenuItemClick);
    DownloadPopupMenu->addSeparator();
    PropertiesMenuItem =
        newItem(DownloadPopupMenu, "PropertiesMenuItem", &TLinkDragDropForm::PropertiesMenuItemClick);
    PaintBoxPopupMenu = DownloadPopupMenu;
}

void TLinkDragDropForm::makeStartMenu()
{
    // The menu stays empty here. Its items are made in the aboutToShow handler, so they reflect
    // the downloads at that opening.
    StartDownloadsPopupMenu = new QMenu(this);
    StartDownloadsPopupMenu->setObjectName(QStringLiteral("StartDownloadsPopupMenu"));
    connect(StartDownloadsPopupMenu, &QMenu::aboutToShow, this,
            &TLinkDragDropForm::StartDownloadsPopupMenuPopup);
}

// The start menu's items carry the downloads' state pictures, which the skin's menu look does not draw.
void TLinkDragDropForm::styleMenus()
{
    for (QMenu *menu : {BasketPopupMenu, BasketOptionsMenuItem, TranslucentMenuItem, DownloadPopupMenu})
        host.StyleMenu(*menu);
}

// The download menu repeats the captions and pictures of the main window's commands.
void TLinkDragDropForm::applyMenuTexts()
{
    const auto other = [this](int id) { return form.LanguageText(TLanguageSection::OtherForms, id); };
    BasketOptionsMenuItem->setTitle(other(31210));
    HideLinesMenuItem->setText(other(31211));
    NormalizeSizeMenuItem->setText(other(31212));
    TranslucentMenuItem->setTitle(other(31213));
    ShowBMenuItem->setText(other(31217));
    AutoSHMenuItem->setText(other(31218));
    HighLightMenuItem->setText(other(31219));
    // The host must fill in all five commands, since each pointer is dereferenced in the loop.
    // DownloadNameMenuItem and PreviewMenuItem are not set here: their captions depend on the
    // download and come from DownloadPopupMenuPopup.
    const TBasketDownloadCommands commands = host.DownloadCommands();
    for (const auto &[item, command] :
         {std::pair{PauseMenuItem, commands.Pause}, std::pair{DeleteMenuItem, commands.Delete},
          std::pair{SheduleMenuItem, commands.Schedule}, std::pair{CopyURLMenuItem, commands.CopyURL},
          std::pair{PropertiesMenuItem, commands.Properties}}) {
        item->setText(TActionTexts::ActionCaption(command));
        item->setProperty("ImageIndex", command->property("ImageIndex"));
    }
}

// Brings the check marks and enabled states in line with the current fields before the menu shows,
// so the click handlers can change a field without keeping its item up to date.
void TLinkDragDropForm::BasketPopupMenuPopup()
{
    HideLinesMenuItem->setChecked(ShowLines);
    ShowBMenuItem->setChecked(ButtonColumnWidth > 10);
    HighLightMenuItem->setChecked(HighlightOnHover);
    AutoSHMenuItem->setChecked(form.Options().UseAutoShowHideForFloatingWindow);
    TranslucentMenuItem->menuAction()->setVisible(WindowOpacityAvailable());
    // Compares opacity with opacity, so an Opacity of 70 checks the item captioned "30%". A value
    // that is no multiple of ten leaves them all unchecked.
    for (QAction *item : TranslucentItems)
        item->setChecked(item->data().toInt() == Opacity);
    NormalizeSizeMenuItem->setEnabled(GraphHeight != DefaultGraphHeight ||
                                      ClientSize().width() != DefaultClientWidth);
    // The shared temporary-stop submenu is brought up to date as the tray's menu does it.
    host.UpdateTrayMenuItems();
}

// Flips the field rather than reading the item's check mark, so the field stays the one source of
// the state. The new value is then written to the settings.
void TLinkDragDropForm::HideLinesMenuItemClick()
{
    ShowLines = !ShowLines;
    UpdateLineCount(false);
    form.SettingsStore().WriteSetting(QStringLiteral("USBLines"), onOffSetting(ShowLines));
}

void TLinkDragDropForm::ShowBMenuItemClick()
{
    ButtonColumnWidth = ButtonColumnWidth == 0 ? ShownButtonColumn : 0;
    // The limits are renewed before the width is compared, because the least width is taken from
    // the layout with the new column.
    applySizeLimits();
    const int least = Layout().MinimumWindowSize().width();
    // The window is only ever widened here. Hiding the buttons leaves its width alone.
    if (width() < least)
        setClientSize(least - 2 * TBasketLayout::FrameWidth, ClientSize().height());
    // The least width includes the sizing frame on both sides while setClientSize takes the client
    // width, so 2 * 3 = 6 pixels come off: a least width of 100 gives a client width of 94.
    UpdateLineCount(false);
    form.SettingsStore().WriteSetting(QStringLiteral("USBButtons"), onOffSetting(ButtonColumnWidth > 0));
    ShowBMenuItem->setChecked(ButtonColumnWidth > 0);
    PaintBox->update();
}

void TLinkDragDropForm::HighLightMenuItemClick()
{
    HighlightOnHover = !HighlightOnHover;
    form.SettingsStore().WriteSetting(QStringLiteral("USBHighlight"), onOffSetting(HighlightOnHover));
}

void TLinkDragDropForm::NormalizeSizeMenuItemClick()
{
    // The lines are dropped first, so that the default height below is that of a basket without
    // lines.
    LineCount = 0;
    applySizeLimits();
    // The extra pixel matches TBasketLayout::ClientHeight, which is GraphHeight + 1 when there are
    // no lines.
    setClientSize(DefaultClientWidth, DefaultGraphHeight + 1);
    UpdateLineCount(true);
}

void TLinkDragDropForm::N101Click(const QAction *item)
{
    Opacity = item->data().toInt();
    // A fade still running would go on changing the alpha and overwrite the value set below.
    Fade->stop();
    // Both fields take the resting value, so the alpha in use and the one last shown agree before
    // the next fade.
    AlphaBlendValue = shownAlpha = BasketRestingAlpha(Opacity);
    SetWindowAlpha(*this, AlphaBlendValue);
    form.SettingsStore().WriteSetting(QStringLiteral("BAlphaBlend"), QString::number(Opacity));
}

void TLinkDragDropForm::AutoSHMenuItemClick()
{
    TProgrammOptions &options = form.Options();
    // Qt toggles a checkable action before it emits triggered, so the item already holds the new
    // value here. This option is kept in the program options, not in the basket's own settings.
    options.UseAutoShowHideForFloatingWindow = AutoSHMenuItem->isChecked();
    options.Save();
}

// Chooses the menu to open and returns it to the caller: the download menu when MenuLine names a
// shown line with known data, otherwise the basket menu.
QMenu *TLinkDragDropForm::DownloadPopupMenuPopup()
{
    QMenu *shown = BasketPopupMenu;
    if (DownloadingInfo && MenuLine >= 0 && MenuLine < LineCount) {
        const TDownloadingFileInfo &entry = DownloadingInfo->Items[size_t(MenuLine)];
        // The ID is kept rather than the line number, because lines may move to other downloads
        // while the menu is open.
        DownloadPopupMenuTag = entry.ID;
        DownloadNameMenuItem->setText(QString::number(MenuLine + 1) + QStringLiteral(". ") + entry.FileName +
                                      QStringLiteral(" - ") +
                                      QString::number(BasketPercent(entry.Size, entry.Downloaded)) + u'%');
        SheduleMenuItem->setChecked(entry.Sheduled != 0);
        QString player;
        PreviewMenuItem->setEnabled(form.PreviewDownload(entry.ID, player, true));
        // The player's name is the item's caption, so without one the item is hidden rather than
        // shown blank.
        PreviewMenuItem->setVisible(!player.isEmpty());
        PreviewMenuItem->setText(player);
        shown = DownloadPopupMenu;
    }
    // Once a menu has been asked for, the hint has served its purpose. Writing "No" keeps it off
    // in later runs as well.
    if (ShowUsageHint) {
        form.SettingsStore().WriteSetting(QStringLiteral("ShowCUPHint"), QStringLiteral("No"));
        ShowUsageHint = false;
    }
    return shown;
}

// Gives the ID followed by a space, the form in which the list's ID commands are called here, such
// as "7 ". An empty result means there is no list, and PauseMenuItemClick relies on that before it
// uses the list pointer.
QString TLinkDragDropForm::menuDownloadIDs() const
{
    return form.DownloadFileList() ? QString::number(DownloadPopupMenuTag) + u' ' : QString();
}

void TLinkDragDropForm::PauseMenuItemClick()
{
    if (const QString ids = menuDownloadIDs(); !ids.isEmpty())
        form.DownloadFileList()->StopByIDs(ids);
}

void TLinkDragDropForm::SheduleMenuItemClick()
{
    if (TDownloadFileList *list = form.DownloadFileList())
        list->ToggleScheduled(DownloadPopupMenuTag);
}

void TLinkDragDropForm::PropertiesMenuItemClick()
{
    if (form.DownloadFileList())
        host.ShowProperties(DownloadPopupMenuTag);
}

void TLinkDragDropForm::DownloadNameMenuItemClick()
{
    if (form.DownloadFileList())
        host.ShowProgressWindow(DownloadPopupMenuTag, false);
}

void TLinkDragDropForm::CopyURLMenuItemClick()
{
    if (form.DownloadFileList())
        host.CopyUrl(DownloadPopupMenuTag);
}

void TLinkDragDropForm::PreviewMenuItemClick()
{
    QString player;
    if (form.DownloadFileList())
        form.PreviewDownload(DownloadPopupMenuTag, player, false);
}

void TLinkDragDropForm::DeleteMenuItemClick(Qt::KeyboardModifiers modifiers)
{
    // Taken before the question is shown, so the answer applies to the download it was asked about
    // even if the tag changes meanwhile.
    const QString ids = menuDownloadIDs();
    // testFlags wants both keys: Ctrl and Alt together cancel the command, while either alone does
    // not.
    if (ids.isEmpty() || modifiers.testFlags(Qt::ControlModifier | Qt::AltModifier))
        return;
    // Ctrl or Shift deletes the file along with the entry, and the question's text changes to
    // match.
    const bool withFile = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::ShiftModifier);
    TProgrammOptions &options = form.Options();
    if (options.IAskWhenDelete) {
        const TMessageBox box{.Icon = MessageBoxQuestion,
                              .Caption = form.MainText(13054),
                              .Text = form.MainText(withFile ? 14091 : 14080),
                              .CountdownSeconds = 30,
                              .Buttons = QStringLiteral("YES NO"),
                              .DefaultButton = QStringLiteral("YES")};
        if (mainWindow.ShowMessageBoxDontAsk(box, form.MainText(14082), options.IAskWhenDelete, true) !=
            MessageBoxYes)
            return;
    }
    // The question may have run while the list went away.
    if (TDownloadFileList *list = form.DownloadFileList())
        list->DeleteByIDs(ids, false, withFile);
}

void TLinkDragDropForm::StartDownloadsPopupMenuPopup()
{
    // QMenu::clear deletes the actions the menu owns, so the items of the last opening do not pile
    // up.
    StartDownloadsPopupMenu->clear();
    // Kept until the next opening, because StartDownloadsItemClick looks up the clicked download's
    // state in it.
    StartMenuInfo = host.GetPausedErrorQueueFiles();
    if (!StartMenuInfo)
        return;
    QAction *header = StartDownloadsPopupMenu->addAction(StartMenuHeader);
    StartDownloadsPopupMenu->setDefaultAction(header);
    QAction *separator = StartDownloadsPopupMenu->addSeparator();
    const TImageList &states = host.StateImages();
    const bool append = form.Options().IAddItemToBegin;
    for (int index = 0; index < StartMenuInfo->Count; ++index) {
        const TPausedErrorQueueFileInfo &entry = StartMenuInfo->Items[size_t(index)];
        auto *item = new QAction(StartMenuItemCaption(entry, OfText), StartDownloadsPopupMenu);
        item->setData(entry.ID);
        // The state serves as an index into the pictures, and one beyond the list leaves the item
        // without an icon.
        if (entry.State < states.size())
            item->setIcon(QIcon(states[entry.State]));
        connect(item, &QAction::triggered, this, [this, item] { StartDownloadsItemClick(item); });
        if (append) {
            StartDownloadsPopupMenu->addAction(item);
        } else {
            // Each goes directly below the separator, which turns the order round.
            const QList<QAction *> items = StartDownloadsPopupMenu->actions();
            // While the separator is still the last action, value gives null and insertAction
            // appends. Entries A, B, C end up as C, B, A.
            StartDownloadsPopupMenu->insertAction(items.value(items.indexOf(separator) + 1), item);
        }
    }
}

// Stops a download that was running or queued when the menu opened and starts one in another
// state. The decision rests on the entries kept at that opening, not on the state at the click.
void TLinkDragDropForm::StartDownloadsItemClick(const QAction *item)
{
    TDownloadFileList *list = form.DownloadFileList();
    if (!list || !StartMenuInfo)
        return;
    const qint32 id = item->data().toInt();
    const QString ids = QString::number(id) + u' ';
    for (int index = 0; index < StartMenuInfo->Count; ++index) {
        const TPausedErrorQueueFileInfo &entry = StartMenuInfo->Items[size_t(index)];
        if (entry.ID != id)
            continue;
        if (entry.State == StateDownloading || entry.State == StateQueued)
            list->StopByIDs(ids);
        else
            list->StartByIDs(ids, false, false);
        return;
    }
}
