/*
 * Chooses speed modes by menu, hot key, button and track bar and checks that the option, the saved
 * setting, the process's limiter, the images and the hints agree. Where a test writes an option
 * directly, it calls UpdateListCommands to let the window follow. Further tests cover the speed
 * graph's panel and the notices that go out over the session bus and to the listed toolbars when
 * options are saved or the window goes. CoreState, the limiter and the default locale are shared
 * by the process, so a value left there reaches later tests.
 */
#include <QActionGroup>
#include <QDBusConnection>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "LoopbackConnection.h"
#include "ModalScript.h"
#include "PrivateSessionBus.h"
#include "integration/NetActivity.h"
#include "mainwindow/IndicatorPanel.h"
#include "mainwindow/MainStatusBar.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/ProgramNotices.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/SpeedModes.h"
#include "mainwindow/UserActivity.h"
#include "platform/MessageBroadcast.h"
#include "transfer/SpeedLimit.h"

namespace {

class SpeedModes : public ::testing::Test
{
protected:
    // Each test starts in average mode, written straight to the options, so nothing is saved and
    // no notice is raised by it.
    SpeedModes() { options().SpeedMode = SpeedModeAverage; }
    // The flag belongs to the process and not to the form, so it is put back for the next test.
    ~SpeedModes() override { CoreState().UserIsBrowsing = false; }

    TMainForm &form() const { return created.form(); }
    TSpeedModes &modes() const { return *form().SpeedModes; }
    TProgrammOptions &options() const { return *form().ProgrammOptions; }
    // The track bar has no flag of its own here: its status bar panel has a width of zero while it
    // is hidden.
    bool trackBarShown() const { return form().MainStatusBar->Panels[2].Width > 0; }
    QString notice() const { return form().MainText(14273).replace("%1", "Tarvelo"); }
    QToolButton *speedButton() const
    {
        // The toolbar makes the button for the action itself. The result is null when the action
        // is not on the toolbar, so a caller checks it first.
        return qobject_cast<QToolButton *>(
            form().MainToolBar->ToolBar->widgetForAction(modes().SpeedModeAction));
    }

    CreatedForm created;
};

} // namespace

TEST_F(SpeedModes, EachModeIsSavedWithTheTrackBarOnlyInManualAndTheUnlimitedNoticeComesOnce)
{
    ModalScript script;
    // Unlimited comes twice in a row at the end: the first choice brings the notice and the second
    // must not repeat it.
    const struct
    {
        QAction *action;
        int mode;
    } cases[] = {{modes().ManualSMAction, 4}, {modes().AverageSMAction, 1},   {modes().SlowSMAction, 2},
                 {modes().SmartSMAction, 3},  {modes().UnlimitedSMAction, 0}, {modes().UnlimitedSMAction, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(modes().SpeedModePopupMenu->actions().contains(c.action));
        c.action->trigger();
        EXPECT_EQ(options().SpeedMode, c.mode);
        EXPECT_EQ(created.setting("SpeedMode"), QString::number(c.mode));
        EXPECT_EQ(trackBarShown(), c.mode == SpeedModeManual);
        EXPECT_EQ(modes().ModeGroup->checkedAction(), c.action);
    }
    // One box for all six choices. The saved flag records that the notice has been shown.
    EXPECT_EQ(script.Boxes, QStringList{notice()});
    EXPECT_EQ(created.setting("SpeedHotKeyInfo"), "1");
}

TEST_F(SpeedModes, HotKeysThreeToSevenChooseTheModesAndThreeBringsTheNotice)
{
    ModalScript script;
    // Indexed by 7 - id: key 7 gives manual (4), 6 smart (3), 5 slow (2) and 4 average (1). Key 3,
    // pressed below, gives unlimited (0), so the mode is the key's number less 3.
    const int modesByKey[] = {4, 3, 2, 1};
    for (int id = 7; id >= 4; --id) {
        form().WMHotKey(id);
        EXPECT_EQ(options().SpeedMode, modesByKey[7 - id]) << id;
    }
    EXPECT_TRUE(script.Boxes.isEmpty());
    // Pressed twice so that the notice would show up twice if it were not remembered.
    form().WMHotKey(3);
    form().WMHotKey(3);
    EXPECT_EQ(options().SpeedMode, SpeedModeUnlimited);
    EXPECT_EQ(script.Boxes, QStringList{notice()});
}

// The downloads read under the process's limiter, which asks the main window's options at every read.
TEST_F(SpeedModes, EveryWayOfChoosingAModeOrLimitSetsTheLimitTheDownloadsReadUnderAtOnce)
{
    ModalScript script;
    // Three different limits, so the value the limiter reports tells which option it was taken
    // from: Par10 for average, Par20 for slow and the third for manual.
    options().SpeedModePar10 = 614400;
    options().SpeedModePar20 = 153600;
    options().ManualSpeedLimit = 307200;
    // The order of the cases matters. The hot key for manual comes before the track bar is moved,
    // and the right click starts from that manual mode, whose next step is unlimited.
    const struct
    {
        const char *name;
        std::function<void()> choose;
        qint32 limit;
    } cases[] = {
        {"slow from the menu", [&] { modes().SlowSMAction->trigger(); }, 153600},
        {"average by its hot key", [&] { form().WMHotKey(4); }, 614400},
        {"manual by its hot key", [&] { form().WMHotKey(7); }, 307200},
        {"the track bar moved",
         [&] {
             // The position is worked out from the wanted limit, and moving the bar there must
             // give back exactly 204800.
             form().MainStatusBar->SpeedTrackBar->setValue(
                 form().MainStatusBar->SpeedTrackBarPosition(204800));
         },
         204800},
        {"unlimited by a right click on the button",
         [&] { modes().SpeedModeToolButtonMouseUp(Qt::RightButton); }, TSpeedLimit::NoLimit},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.choose();
        EXPECT_EQ(SpeedLimiter().IsLimiting(), c.limit != TSpeedLimit::NoLimit);
        EXPECT_EQ(SpeedLimiter().Limit(), c.limit);
    }
    // The cases ended in unlimited, where the limiter is idle anyway. A limiting mode is chosen
    // again so that the check after the window has gone can tell a difference.
    modes().SlowSMAction->trigger();
    ASSERT_TRUE(SpeedLimiter().IsLimiting());
    created.windows.reset();
    EXPECT_FALSE(SpeedLimiter().IsLimiting()) << "the options are gone with the window";
}

TEST_F(SpeedModes, ARightClickStepsToTheNextModeAndALeftClickOpensTheMenuUnderTheButton)
{
    ModalScript script;
    form().show();
    modes().ManualSMAction->trigger();
    ASSERT_TRUE(trackBarShown());
    QToolButton *button = speedButton();
    ASSERT_NE(button, nullptr);

    // A real click on the widget and not a call of the handler, so the test also covers the
    // button's right click reaching the handler and not the toolbar's own menu.
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(options().SpeedMode, SpeedModeUnlimited) << "manual wraps to unlimited";
    EXPECT_FALSE(trackBarShown());
    EXPECT_EQ(created.setting("SpeedMode"), "0");
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(options().SpeedMode, SpeedModeAverage);
    EXPECT_FALSE(modes().SpeedModePopupMenu->isVisible());
    EXPECT_FALSE(form().MainToolBar->ToolbarPopupMenu->isVisible()) << "the button keeps its clicks";
    EXPECT_TRUE(script.Boxes.isEmpty()) << "stepping into unlimited brings no notice";
    // The images for modes 0 to 3 start at 14, so average, mode 1, has 15. No UpdateListCommands
    // is called here: the step itself must refresh the image.
    EXPECT_EQ(modes().SpeedModeAction->property("ImageIndex").toInt(), 15) << "the image follows at once";

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(options().SpeedMode, SpeedModeAverage);
    ASSERT_TRUE(modes().SpeedModePopupMenu->isVisible());
    const QRect face = button->geometry();
    // The menu opens 3 pixels in from the button's left edge, at its bottom line. The button's
    // geometry is relative to the toolbar, so the toolbar does the mapping to the screen.
    EXPECT_EQ(modes().SpeedModePopupMenu->pos(),
              form().MainToolBar->ToolBar->mapToGlobal(QPoint(face.left() + 3, face.bottom())));
    // The click returned with the menu still open, so it is closed by hand before the fixture
    // goes.
    modes().SpeedModePopupMenu->hide();
}

TEST_F(SpeedModes, ARightClickOnTheToolbarOutsideItsButtonsOpensTheToolbarMenu)
{
    form().show();
    QToolBar &toolBar = *form().MainToolBar->ToolBar;
    QPoint free(-1, -1);
    // Walks from the right edge to the left at half height until a point has neither an action nor
    // a child widget under it. Without such a point free.x() stays -1 and the ASSERT below ends
    // the test.
    for (int x = toolBar.width() - 1; x > 0 && free.x() < 0; --x)
        if (const QPoint at(x, toolBar.height() / 2); !toolBar.actionAt(at) && !toolBar.childAt(at))
            free = at;
    ASSERT_GE(free.x(), 0) << "no room between the buttons";

    // The left click goes first, while the menu is still closed, to show that it does not open it.
    QTest::mouseClick(&toolBar, Qt::LeftButton, {}, free);
    EXPECT_FALSE(form().MainToolBar->ToolbarPopupMenu->isVisible());
    QTest::mouseClick(&toolBar, Qt::RightButton, {}, free);
    ASSERT_TRUE(form().MainToolBar->ToolbarPopupMenu->isVisible());
    EXPECT_TRUE(
        form().MainToolBar->ToolbarPopupMenu->actions().contains(form().MainToolBar->ToolBarAdjustAction));
    form().MainToolBar->ToolbarPopupMenu->hide();
}

TEST_F(SpeedModes, TheImagesFollowTheModeAndTheSkinsNumberOfImages)
{
    // Modes 0 to 3 use image 14 + mode. Manual has images of its own, 36 on the button and 31 in
    // the menus, if the skin has enough; otherwise 14 is used. With 36 images number 31 exists but
    // is still not taken, so the size of the list decides and not the single index.
    const struct
    {
        int mode;
        int images;
        int button;
        int menuItems;
        int manualCommand;
    } cases[] = {{0, 40, 14, 14, 31},
                 {3, 40, 17, 17, 31},
                 {4, 40, 36, 31, 31},
                 {4, 36, 14, 14, 14},
                 {2, 30, 16, 16, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1, %2 images").arg(c.mode).arg(c.images).toStdString());
        // The pictures are all alike, as only their number matters here.
        form().MainToolBar->Images.ActionsImageList = TImageList(QList<QPixmap>(c.images, QPixmap(16, 16)));
        options().SpeedMode = c.mode;
        form().UpdateListCommands();
        EXPECT_EQ(modes().SpeedModeAction->property("ImageIndex").toInt(), c.button);
        EXPECT_EQ(modes().SpeedModeActionMenuItem->menuAction()->property("ImageIndex").toInt(), c.menuItems);
        EXPECT_EQ(modes().SpeedLimitMenuItem->menuAction()->property("ImageIndex").toInt(), c.menuItems);
        EXPECT_EQ(modes().ManualSMAction->property("ImageIndex").toInt(), c.manualCommand);
        // ModeActions is indexed by the mode's number, so its order must match the numbering of
        // the modes.
        EXPECT_EQ(modes().ModeGroup->checkedAction(), modes().ModeActions[size_t(c.mode)]);
    }
}

TEST_F(SpeedModes, TheHintsTellTheModeItsLimitAndItsSections)
{
    // Unlimited takes its sections from MaxNumberSections, 8, while average uses its own pair:
    // 51200 bytes are 50.0 KB/s, with 4 sections.
    options().MaxNumberSections = 8;
    options().SpeedModePar10 = 51200;
    options().SpeedModePar11 = 4;
    // The hint writes the number in the default locale, so the expected text takes the same
    // decimal point.
    const QString point = QLocale().decimalPoint();
    const struct
    {
        int mode;
        int smartType;
        bool browsing;
        QString hint;
    } cases[] = {
        {0, 0, false, "Speed mode: unlimited.  Limit: unlimited  Sections: 8"},
        {1, 0, false, "Speed mode: average.  Limit: 50" + point + "0 KB/s  Sections: 4"},
        {3, 1, true, form().MainText(15077) + ". " + form().MainText(15078) + "."},
        {3, 1, false, form().MainText(15077)},
        {3, 0, false, form().MainText(15073)},
    };
    // Reads the connections from a path that does not exist, so the traffic of the machine running
    // the test cannot find its way into the hints.
    form().NetworkActivity = std::make_unique<TNetworkActivity>(TTcpConnections(QStringLiteral("/nonexistent")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hint.toStdString());
        options().SpeedMode = c.mode;
        options().SmartType = c.smartType;
        CoreState().UserIsBrowsing = c.browsing;
        form().UpdateListCommands();
        EXPECT_EQ(modes().SpeedModeAction->toolTip(), c.hint);
    }

    options().SpeedMode = SpeedModeUnlimited;
    // Hovered twice, because a tip built on the one before would grow with each hover.
    for (int hover = 0; hover < 2; ++hover) {
        modes().UnlimitedSMAction->hover();
        EXPECT_EQ(modes().UnlimitedSMAction->statusTip(), "Unlimited.  Limit: unlimited  Sections: 8");
    }

    const QLocale userLocale;
    // The hint is written during UpdateListCommands, so the German locale is needed just for that
    // call. It is put back before the check, which then holds for the stored text: 50,0 with a
    // comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    options().SpeedMode = SpeedModeAverage;
    form().UpdateListCommands();
    QLocale::setDefault(userLocale);
    EXPECT_EQ(modes().SpeedModeAction->toolTip(), "Speed mode: average.  Limit: 50,0 KB/s  Sections: 4");
}

TEST_F(SpeedModes, TheSmartModeByProgramsNamesTheProgramTheWatcherFindsOnTheRealSystem)
{
    // Gives this very process an open connection, so the watcher has something real to find on the
    // system.
    LoopbackConnection connection;
    ASSERT_TRUE(connection.connected());
    const QString self = LoopbackConnection::programName();
    options().SpeedMode = SpeedModeSmart;
    options().SmartType = 0;
    // The programs are separated by spaces. The first one does not run, so the hint must name the
    // second, which is this test program.
    options().SmartPrograms = QStringLiteral("no-such-browser ") + self;

    // Sets UserIsBrowsing from the connections found; the commands are updated afterwards because
    // the hint reads its result.
    form().UserActivity->UpdateBrowsingState();
    form().UpdateListCommands();
    EXPECT_TRUE(CoreState().UserIsBrowsing);
    EXPECT_EQ(modes().SpeedModeAction->toolTip(),
              form().MainText(15068) + ". " + form().MainText(15072).replace("%1", self) + ".");
}

TEST(IndicatorPanel, TheConstructionDrawsTheIndicatorOnItsBoxBetweenTheButtonsAndTheSearchBox)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TIndicatorPanel &panel = *form.IndicatorPanel;
    ASSERT_NE(panel.Indicator, nullptr);
    EXPECT_EQ(form.SpeedIndicator, panel.Indicator.get());
    EXPECT_EQ(panel.IndicatorPaintBox->size(), QSize(120, 40)) << "no skin gives it another height";
    EXPECT_EQ(panel.Indicator->SampleCount(), 114);

    form.show();
    // Left to right: the buttons, the graph, the search box.
    EXPECT_GE(panel.IndicatorToolBar->x(), form.MainToolBar->ToolBar->geometry().right());
    EXPECT_LT(panel.IndicatorToolBar->x(), form.QuickSearch->SearchToolBar->x());
    // Adds a bar first and then compares what the box paints with the indicator's own image, at
    // three points inside its 120 by 40 pixels.
    panel.Indicator->AddSample(3000, 1, false);
    const QImage shown = panel.IndicatorPaintBox->grab().toImage();
    const QImage &image = panel.Indicator->GetImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(3, 37), QPoint(60, 20)})
        EXPECT_EQ(shown.pixel(at), image.pixel(at)) << at.x() << ',' << at.y();
}

// The graph's number is its scale, the height its bars are measured against, which a status bar beside it
// showing the speed would contradict: the tip names both, each as it is written where it shows.
TEST(IndicatorPanel, ItsTipTellsItsScaleFromTheSpeedNow)
{
    // Makes the decimal point a dot, as the expected 80.5 has it, whatever the user's locale is.
    QLocale::setDefault(QLocale::c());
    CreatedForm created;
    TMainForm &form = created.form();
    // Leaves the two TimerTimer calls below as the only ticks, so the speeds they see are the ones
    // set here.
    form.Timer->blockSignals(true);
    const TIndicatorPanel &panel = *form.IndicatorPanel;
    CoreState().TotalSpeed = 160 * 1024;
    form.TimerTimer();
    // 80 * 1024 + 512 is 82432 bytes, which is 80.5 KB/s. The tick before was at 160 KB/s, so the
    // speed now differs from the highest the graph has seen.
    CoreState().TotalSpeed = 80 * 1024 + 512;
    form.TimerTimer();
    const QString scale = panel.Indicator->ScaleText().trimmed();
    ASSERT_TRUE(scale.endsWith(QStringLiteral(" KB/s"))) << scale.toStdString();
    EXPECT_EQ(panel.IndicatorPaintBox->toolTip(),
              QStringLiteral("The graph of the total speed; its top stands for ") + QString(scale).replace(u' ', QChar::Nbsp) +
                  QStringLiteral(". Current speed: 80.5\u00a0KB/s"));
}

namespace {

// A program on the session bus that listens for the options-changed signal.
class OptionsListener : public QObject
{
    Q_OBJECT

public:
    QList<std::pair<qlonglong, qlonglong>> Heard;

public slots:
    // Connected by its name and signature as text, so renaming it or changing a parameter type
    // breaks the connection at run time and not when compiling.
    void notify(qlonglong wParam, qlonglong lParam) { Heard.append({wParam, lParam}); }
};

struct Post
{
    qint64 Handle;
    qint64 WParam;
    qint64 LParam;
    bool operator==(const Post &) const = default;
};

// Lets GoogleTest print a post in a failure message as handle:wParam,lParam. It is found through
// the type's namespace and so must stay in the same one as Post.
void PrintTo(const Post &post, std::ostream *out)
{
    *out << post.Handle << ':' << post.WParam << ',' << post.LParam;
}

// The entries "1#" to "count#".
QString handles(int from, int to)
{
    // Both ends are included: 32 to 34 gives "32#33#34#". A start above the end gives an empty
    // string.
    QString value;
    for (int handle = from; handle <= to; ++handle)
        value += QString::number(handle) + u'#';
    return value;
}

class ProgramNotices : public ::testing::Test
{
protected:
    ProgramNotices()
    {
        // Collects the posts in place of real windows. It returns true, as for a window that took
        // the message, so that no handle looks dead to the sender.
        form().Notices->PostToWindow = [this](qint64 handle, const QString &message, qint64 wParam,
                                              qint64 lParam) {
            EXPECT_EQ(message, "IEK4ZNotify");
            posts.append({handle, wParam, lParam});
            return true;
        };
    }
    TMainForm &form() const { return created->form(); }

    // Before the form, which tells the toolbars of its exit when it goes.
    QList<Post> posts;
    // Held by pointer so that a test can end the window in its body and then look at what was
    // posted.
    std::unique_ptr<CreatedForm> created = std::make_unique<CreatedForm>();
};

} // namespace

TEST_F(ProgramNotices, SavedOptionsReachAListenerOnTheSessionBus)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    // The program and the listener have a connection each on a private bus, so the signal really
    // travels and nothing on the user's own session bus hears it.
    form().Notices->Broadcast = std::make_unique<TMessageBroadcast>(bus.Connect("program"));
    OptionsListener listener;
    // The empty service name accepts the signal from any sender; path, interface and name must
    // still match.
    ASSERT_TRUE(bus.Connect("listener")
                    .connect(QString(), TMessageBroadcast::ObjectPath, TMessageBroadcast::Interface,
                             "IEK4ZNotify", &listener, SLOT(notify(qlonglong, qlonglong))));

    form().SpeedModes->SlowSMAction->trigger();
    // The signal arrives through the event loop some time after the options were saved, so the
    // test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !listener.Heard.isEmpty(); }));
    EXPECT_EQ(listener.Heard.first(), std::make_pair(0LL, 0LL));
}

TEST_F(ProgramNotices, ChangedOptionsReachTheListedToolbarsAndALongListIsCut)
{
    // An empty told list means that the handles are not spelled out and only their number is
    // compared. The cut affects what is saved, not who is told: of 51 entries 41 to 51 are kept,
    // while the notices still follow the list as it stood before.
    const struct
    {
        const char *name;
        QString value;
        QList<qint64> told;
        QString kept;
    } cases[] = {
        {"empty", "", {}, ""},
        {"a leading #", "#12#13#", {}, "#12#13#"},
        {"no number and zero skipped", "12#x#0#13#tail", {12, 13}, "12#x#0#13#tail"},
        {"fifty stay", handles(1, 50), {}, handles(1, 50)},
        {"fifty-one lose the first forty", handles(1, 51), {}, handles(41, 51)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written to the settings directly, since the notices take their handles from there when
        // the options are saved.
        form().Settings->WriteSetting("IEBarHandle", c.value);
        posts.clear();
        form().ProgrammOptions->Save();
        QList<qint64> told;
        for (const Post &post : posts) {
            EXPECT_EQ(post.WParam, 0);
            EXPECT_EQ(post.LParam, 0);
            told.append(post.Handle);
        }
        // The expected count comes from the value before the save, so toolbars whose entries are
        // cut must still hear of this change.
        if (!c.told.isEmpty())
            EXPECT_EQ(told, c.told);
        else
            EXPECT_EQ(told.size(), ToolbarHandleEntries(c.value).size());
        EXPECT_EQ(created->setting("IEBarHandle"), c.kept);
    }
}

TEST_F(ProgramNotices, TheToolbarsHearOfTheExitAtShutdownWithoutTheListBeingCut)
{
    // Handle 31 and the 51 from 32 to 82 make 52 toolbars, and the x between them is skipped. The
    // list is longer than the fifty entries a save would leave whole.
    const QString listed = "31#x#" + handles(32, 82);
    form().Settings->WriteSetting("IEBarHandle", listed);
    form().Notices->SendToolbarsSpeed(5000, 5376);
    ASSERT_EQ(posts.size(), 52);
    // The speed goes out as lParam, and the scale plus 1000 as wParam: 5376 + 1000 = 6376.
    EXPECT_EQ(posts.first(), (Post{31, 6376, 5000}));
    posts.clear();

    // Destroying the window sends the exit notice. The posts outlive it because they belong to the
    // fixture.
    created->windows.reset();
    ASSERT_EQ(posts.size(), 52);
    EXPECT_EQ(posts.first(), (Post{31, 201, 0}));
    EXPECT_EQ(posts.last(), (Post{82, 201, 0}));
    // The form has gone, so the list is read from the settings store. It must be unchanged, with
    // its x and all its entries.
    EXPECT_EQ(AppSettingsStore().ReadSetting("IEBarHandle"), listed);
    created.reset();
}

#include "SpeedModesTest.moc"
