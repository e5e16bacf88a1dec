/*
 * Offers the speed modes as checkable commands and keeps images, check marks and hints in step
 * with the mode held in the program options. One set of mode actions is shared by three menus, so
 * a state set once shows in all of them. The mode commands lead to ChooseSpeedMode, which stores
 * and saves the mode, shows or hides the track bar and calls UpdateCommands, which reads the mode
 * back from the options. While there are no options, choosing a mode changes nothing and the
 * unlimited mode is shown as checked.
 */
#include "mainwindow/SpeedModes.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

#include "foundation/AppContext.h"
#include "widgets/FormParts.h"
#include "foundation/CoreState.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/UserActivity.h"

namespace {

// Modes are numbered from 0 to 4. The number is also the index into ModeActions and the distance
// from FirstModeImage, so a new mode touches all of these.
constexpr int ModeCount = 5;
// The images of the unlimited, average, slow and smart modes; the manual mode's depend on the skin.
constexpr int FirstModeImage = 14;
constexpr int ManualButtonImage = 36;
constexpr int ManualMenuImage = 31;
constexpr char SpeedModesImageProperty[] = "ImageIndex";
const QString NoticeSetting = QStringLiteral("SpeedHotKeyInfo");

void setImage(QObject *item, int image)
{
    // Icons follow this property, so an unchanged number is not written again. A property never
    // set is an invalid QVariant, which differs from the number, so the first call writes it.
    if (item->property(SpeedModesImageProperty) != image)
        item->setProperty(SpeedModesImageProperty, image);
}

} // namespace

TSpeedModes::TSpeedModes(TMainForm &form) : form(form)
{
    SpeedModeAction = form.NewAction("SpeedModeAction");
    connect(SpeedModeAction, &QAction::triggered, this, &TSpeedModes::SpeedModeActionExecute);
    ModeGroup = new QActionGroup(this);
    ModeGroup->setExclusive(true);
    UnlimitedSMAction = newModeAction("UnlimitedSMAction", &TSpeedModes::UnlimitedSMActionExecute);
    AverageSMAction = newModeAction("AverageSMAction", &TSpeedModes::AverageSMActionExecute);
    SlowSMAction = newModeAction("SlowSMAction", &TSpeedModes::SlowSMActionExecute);
    SmartSMAction = newModeAction("SmartSMAction", &TSpeedModes::SmartSMActionExecute);
    ManualSMAction = newModeAction("ManualSMAction", &TSpeedModes::ManualSMActionExecute);
    // The order must be that of the mode numbers, because UnlimitedSMActionUpdate and
    // SpeedModeActionHint use the mode as the index.
    ModeActions = {UnlimitedSMAction, AverageSMAction, SlowSMAction, SmartSMAction, ManualSMAction};
    connect(UnlimitedSMAction, &QAction::hovered, this, &TSpeedModes::UnlimitedSMActionHint);

    SpeedModePopupMenu = NewNamed<QMenu>(&form, "SpeedModePopupMenu");
    SpeedModeActionMenuItem = NewNamed<QMenu>(&form, "SpeedModeActionMenuItem");
    SpeedLimitMenuItem = NewNamed<QMenu>(&form, "SpeedLimitMenuItem");
    for (QMenu *menu : {SpeedModePopupMenu, SpeedModeActionMenuItem, SpeedLimitMenuItem})
        for (QAction *action : ModeActions)
            menu->addAction(action);
    // The two submenus stand for the speed button's command and follow its caption.
    connect(SpeedModeAction, &QAction::changed, this, [this] {
        const QString caption = TMainForm::ActionCaption(SpeedModeAction);
        SpeedModeActionMenuItem->setTitle(caption);
        SpeedLimitMenuItem->setTitle(caption);
    });
    QMenu &actionMenu = *form.MainMenu->ActionMenu;
    // With the site manager's item at index 3 the submenu goes before item 4. If that item is the
    // last one, value() gives null and insertMenu appends; if it is not in the menu, indexOf gives
    // -1 and the submenu comes first.
    const QList<QAction *> items = actionMenu.actions();
    actionMenu.insertMenu(items.value(items.indexOf(form.MainMenu->SiteManagerAction) + 1),
                          SpeedModeActionMenuItem);
}

QAction *TSpeedModes::newModeAction(const char *name, void (TSpeedModes::*execute)())
{
    QAction *action = form.NewAction(name);
    action->setCheckable(true);
    ModeGroup->addAction(action);
    connect(action, &QAction::triggered, this, execute);
    return action;
}

// The mode is not checked here: callers pass a constant, a number within range or a remainder. It
// must be in the options before UpdateCommands runs, which takes it from there.
void TSpeedModes::ChooseSpeedMode(int mode)
{
    if (!form.ProgrammOptions)
        return;
    form.ProgrammOptions->SpeedMode = mode;
    form.ProgrammOptions->Save();
    form.ShowSpeedTrackBar(mode == SpeedModeManual);
    UpdateCommands();
}

void TSpeedModes::UnlimitedSMActionExecute()
{
    ChooseSpeedMode(SpeedModeUnlimited);
    if (!form.Settings || !form.Settings->ReadSetting(NoticeSetting).isEmpty())
        return;
    // Written before the box opens, so choosing the mode again while the box is up does not bring
    // a second one.
    form.Settings->WriteSetting(NoticeSetting, QStringLiteral("1"));
    form.ShowMessageBox({.Icon = MessageBoxInformation,
                         .Caption = form.MainText(13051),
                         .Text = form.MainText(14273).replace(QStringLiteral("%1"), AppContext().ApplicationTitle),
                         .CountdownSeconds = 60});
}

void TSpeedModes::ExecuteModeAction(int mode)
{
    // The unlimited mode goes through its own handler so that its one-time notice appears on this
    // path too. Numbers outside 0 to 4 do nothing.
    if (mode == SpeedModeUnlimited)
        UnlimitedSMActionExecute();
    else if (mode > SpeedModeUnlimited && mode < ModeCount)
        ChooseSpeedMode(mode);
}

void TSpeedModes::SpeedModeActionExecute()
{
    form.MainToolBar->PopupUnderButton(SpeedModeAction, SpeedModePopupMenu);
}

void TSpeedModes::SpeedModeToolButtonMouseUp(Qt::MouseButton button)
{
    // After the last mode the step wraps round: (4 + 1) % 5 is 0. This calls ChooseSpeedMode
    // directly, so reaching the unlimited mode by right clicks does not show the hot key notice.
    if (button == Qt::RightButton && form.ProgrammOptions)
        ChooseSpeedMode((form.ProgrammOptions->SpeedMode + 1) % ModeCount);
}

// A short strip has no pictures of the manual mode: it shows the unlimited mode's.
int TSpeedModes::modeImage(int mode, int manualImage) const
{
    // The smart mode, 3, gives image 17.
    if (mode != SpeedModeManual)
        return FirstModeImage + mode;
    // The test uses the button's image even when a menu asks for 31, so button and menus change
    // over together. A strip of 36 pictures ends at index 35 and therefore gives 14 for both.
    return form.MainToolBar->Images.ActionsImageList.size() > ManualButtonImage ? manualImage
                                                                                : FirstModeImage;
}

void TSpeedModes::SpeedModeActionUpdate()
{
    if (!form.ProgrammOptions)
        return;
    const int mode = form.ProgrammOptions->SpeedMode;
    setImage(SpeedModeAction, modeImage(mode, ManualButtonImage));
    // A submenu shows its picture through menuAction(), the action that stands for it in the
    // parent menu.
    setImage(SpeedModeActionMenuItem->menuAction(), modeImage(mode, ManualMenuImage));
    setImage(SpeedLimitMenuItem->menuAction(), modeImage(mode, ManualMenuImage));
}

void TSpeedModes::UnlimitedSMActionUpdate()
{
    const int mode = form.ProgrammOptions ? form.ProgrammOptions->SpeedMode : SpeedModeUnlimited;
    for (int i = 0; i < ModeCount; ++i) {
        setImage(ModeActions[size_t(i)], modeImage(i, ManualMenuImage));
        // setChecked does not emit triggered, so marking the mode does not choose it again.
        ModeActions[size_t(i)]->setChecked(i == mode);
    }
}

QString TSpeedModes::limitsText() const
{
    const TProgrammOptions &options = *form.ProgrammOptions;
    // The caller has made sure that the options exist. A limit of 1536 is shown as 1.5 in the
    // user's number format; dividing by a floating-point 1024 keeps the fraction.
    const qint32 limit = options.GetSpeedLimit();
    const QString limitText =
        limit == UnlimitedSpeed ? form.KeptTexts[12053]
                                : FormatDecimals(limit / 1024.0, 1, QLocale()) + u' ' + form.KeptTexts[12052];
    return form.KeptTexts[12050] + u' ' + limitText + QStringLiteral("  ") + form.KeptTexts[12051] + u' ' +
           QString::number(options.GetMaxSections(false));
}

// The status bar shows a hint on one line: its sentences stand apart by their stops.
QString TSpeedModes::smartModeHint() const
{
    const auto sentences = [](const QString &first, const QString &second) {
        return first + QStringLiteral(". ") + second + u'.';
    };
    // With a SmartType other than 0 the text depends on whether the user is browsing. With 0 it
    // depends on network activity, and it names the program using the network when one is known.
    if (form.ProgrammOptions->SmartType != 0)
        return CoreState().UserIsBrowsing ? sentences(form.KeptTexts[15077], form.KeptTexts[15078])
                                          : form.KeptTexts[15077];
    if (!form.NetworkActivityAvailable())
        return form.KeptTexts[15073];
    const QString program = form.UserActivity->NetworkUsingProgram;
    return program.isEmpty()
               ? form.KeptTexts[15068]
               : sentences(form.KeptTexts[15068], QString(form.KeptTexts[15072]).replace(QStringLiteral("%1"), program));
}

QString TSpeedModes::SpeedModeActionHint()
{
    if (!form.ProgrammOptions)
        return {};
    const int mode = form.ProgrammOptions->SpeedMode;
    QString hint;
    // The range test below guards the index into ModeActions; a mode outside 0 to 4 gives an empty
    // hint, which is still set.
    if (mode == SpeedModeSmart)
        hint = smartModeHint();
    else if (mode >= SpeedModeUnlimited && mode < ModeCount)
        hint = TMainForm::ActionCaption(SpeedModeAction) + QStringLiteral(": ") +
               TMainForm::ActionCaption(ModeActions[size_t(mode)]).toLower() + QStringLiteral(".  ") +
               limitsText();
    TMainForm::SetActionHint(SpeedModeAction, hint);
    return hint;
}

// Extends the command's own hint by the limits without piling them up on repeated calls. With the
// own hint "Full speed", the first call finds a tip that differs from the empty built hint, keeps
// it as own and builds "Full speed.  ..." from it. The next call finds the built hint in place and
// builds from the kept one again. This relies on SetActionHint leaving the text unchanged as the
// status tip.
QString TSpeedModes::UnlimitedSMActionHint()
{
    if (!form.ProgrammOptions)
        return {};
    // A hint the language gave since the last build is the new own hint.
    if (const QString current = UnlimitedSMAction->statusTip(); current != unlimitedBuiltHint)
        unlimitedOwnHint = current;
    unlimitedBuiltHint = unlimitedOwnHint + QStringLiteral(".  ") + form.KeptTexts[12050] + u' ' +
                         form.KeptTexts[12053] + QStringLiteral("  ") + form.KeptTexts[12051] + u' ' +
                         QString::number(form.ProgrammOptions->GetMaxSections(false));
    TMainForm::SetActionHint(UnlimitedSMAction, unlimitedBuiltHint);
    return unlimitedBuiltHint;
}

// Nothing in this class watches the options, so code that changes the mode or its limits there has
// to call this for the display to follow.
void TSpeedModes::UpdateCommands()
{
    SpeedModeActionUpdate();
    UnlimitedSMActionUpdate();
    SpeedModeActionHint();
}
