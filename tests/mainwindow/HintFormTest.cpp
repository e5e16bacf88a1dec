// The notification window: its width, the header that is cut to fit, the optional parts, the placing,
// the display time under a fake mouse, and the desktop's notification service in its place.
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "PrivateSessionBus.h"
#include "fakes/FakeNotificationService.h"
#include "widgets/HintF.h"
#include "widgets/ImageList.h"
#include "platform/gui/DesktopNotifications.h"

namespace {

// A window whose screen is 1920 × 1080 with a panel of 40 pixels at the bottom, under a mouse the test
// moves.
class HintFormTest : public ::testing::Test
{
protected:
    // Replaces the window's views of screen and mouse with fixed answers, then gives it a
    // background, an image list and an options callback that counts its calls. Positions in the
    // tests are therefore exact numbers, whatever screen the machine has.
    HintFormTest()
    {
        form.WorkArea = [] { return QRect(0, 0, 1920, 1040); };
        form.Desktop = [] { return QRect(0, 0, 1920, 1080); };
        // Reads the member at each call, so a test moves the mouse by assigning to it.
        form.MousePosition = [this] { return mouse; };
        // A picture of 10 × 10 is far smaller than the window, so a pixel's colour further out
        // tells whether it was stretched.
        QPixmap red(10, 10);
        red.fill(Qt::red);
        red.save(folder.filePath(QStringLiteral("hintf.png")));
        QPixmap image(32, 32);
        image.fill(Qt::green);
        images.append(image);
        form.Setup(folder.filePath(QStringLiteral("hintf.png")), QPixmap(), &images, QStringLiteral("Options"),
                   [this](QObject *) { ++optionsClicks; }, QStringLiteral("Close"));
    }
    QColor backgroundAt(int x, int y) const { return form.BackGroundImage->pixmap().toImage().pixelColor(x, y); }

    // Folder and images come before form, which is handed the picture's path and the address of
    // images, so both outlive it.
    QTemporaryDir folder;
    TImageList images;
    THintForm form;
    // An empty value stands for a mouse whose position cannot be read.
    std::optional<QPoint> mouse = QPoint(10, 10);
    int optionsClicks = 0;
};

} // namespace

TEST_F(HintFormTest, OnlyAWidthAbove100WidensTheWindowAndStretchesTheBackground)
{
    struct Case
    {
        int width, shown;
        bool stretched;
    };
    // The limit itself does not count: a width of 100 still gives the default 212, while 300 is
    // taken as it is.
    for (const Case &c : {Case{0, 212, false}, Case{100, 212, false}, Case{300, 300, true}}) {
        SCOPED_TRACE(c.width);
        form.Popup({.Text = QStringLiteral("text"), .Width = c.width});
        EXPECT_EQ(form.width(), c.shown);
        EXPECT_EQ(form.BackGroundImage->width(), c.shown);
        // Row 130 lies below the 10 rows of the unstretched picture, so the window's own colour
        // shows there. The next check does the same across: 5 pixels from the right edge is past
        // the picture's 10 columns unless it was stretched.
        EXPECT_EQ(backgroundAt(5, 130), c.stretched ? QColor(Qt::red) : form.palette().color(QPalette::Window));
        EXPECT_EQ(backgroundAt(c.shown - 5, 5) == QColor(Qt::red), c.stretched);
    }
}

TEST_F(HintFormTest, AHeaderTooWideKeepsItsStartAndAsMuchOfItsEndAsFits)
{
    // With a fixed-width font the place of the cut depends on the number of characters, not on
    // which letters they are.
    form.InfoHeader->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QString header = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    form.Popup({.Header = header});
    const QString shown = form.InfoHeader->text();
    const QFontMetrics metrics(form.InfoHeader->font());
    // The header may reach to 5 pixels from the window's right edge.
    const int room = form.width() - form.InfoHeader->x() - 5;
    ASSERT_TRUE(shown.startsWith(QStringLiteral("0123456789..."))) << shown.toStdString();
    // Skips the 10 characters kept from the start and the three dots, which leaves the part taken
    // from the header's end.
    const QString tail = shown.mid(13);
    EXPECT_TRUE(header.endsWith(tail));
    EXPECT_LE(metrics.horizontalAdvance(shown), room);
    // Together with the check above this pins the tail to the longest that fits: the same text
    // with one more character from the end must be wider than the room.
    EXPECT_GT(metrics.horizontalAdvance(header.left(10) + QStringLiteral("...") + header.right(tail.size() + 1)), room)
        << "one more character of the end would not fit";

    // Markup in a header, such as a file name with angle brackets, has to be shown literally.
    form.Popup({.Header = QStringLiteral("<b>x</b>")});
    EXPECT_EQ(form.InfoHeader->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(form.InfoHeader->textFormat(), Qt::PlainText);
}

TEST_F(HintFormTest, TheLinkAndTheOptionsButtonShowOnlyWithWhatTheyCall)
{
    struct Case
    {
        const char *name;
        THintNotice notice;
        bool more, options;
    };
    const THintCallback call = [](QObject *) {};
    // A caption without a callback must not show a link that does nothing; the options button
    // needs the notice's flag and also a callback from Setup.
    const Case cases[] = {
        {"link without callback", {.MoreCaption = QStringLiteral("More")}, false, false},
        {"link with callback", {.MoreCaption = QStringLiteral("More"), .MoreClick = call}, true, false},
        {"options shown", {.ShowOptionsButton = true}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form.Popup(c.notice);
        EXPECT_EQ(form.moreLabel->isVisible(), c.more);
        EXPECT_EQ(form.OptionsSpeedButton->isVisible(), c.options);
    }
    // Relies on the last case above having left the options button on show.
    form.OptionsSpeedButton->click();
    EXPECT_EQ(optionsClicks, 1);
    EXPECT_TRUE(form.isVisible()) << "the options leave the notice open";

    // Setup was never called on this one, so there is no options callback and the button stays
    // hidden although the notice asks for it.
    THintForm withoutOptions;
    withoutOptions.Popup({.ShowOptionsButton = true});
    EXPECT_FALSE(withoutOptions.OptionsSpeedButton->isVisible());
}

// The completion notice's link, longer than the room the design leaves it, ends inside the window.
TEST_F(HintFormTest, TheLinkShowsWholeInsideTheWindow)
{
    const THintCallback call = [](QObject *) {};
    for (const QString &caption : {QStringLiteral("More"), QStringLiteral("Open folder..."),
                                   QStringLiteral("Open the downloads folder...")}) {
        SCOPED_TRACE(caption.toStdString());
        form.Popup({.MoreCaption = caption, .MoreClick = call});
        const QRect link = form.moreLabel->geometry();
        EXPECT_GE(link.width(), form.moreLabel->fontMetrics().horizontalAdvance(caption));
        EXPECT_GE(link.left(), 0);
        // QRect::right() is left plus width minus one, hence the last column is width() - 1.
        EXPECT_LE(link.right(), form.width() - 1);
    }
}

TEST_F(HintFormTest, TheNoticeSitsAboveThePanelOrAtTheMouse)
{
    struct Case
    {
        int position;
        QPoint mouseAt;
        QPoint expected; // for a window of 212 × 136
    };
    // Positions 1 and 3 sit at the right edge, 3 and 54 pixels above the panel. Position 2 centres
    // in the work area: (1920 - 212) / 2 = 854 and (1040 - 136) / 2 = 452. Position 0 puts the
    // corner at the mouse and flips to the other side when there is no room: at x = 1900 the
    // window would end at 2112, so it ends at the mouse and starts at 1688.
    const Case cases[] = {
        {1, {10, 10}, {1920 - 212 - 15, 1040 - 136 - 3}},
        {3, {10, 10}, {1920 - 212 - 15, 1040 - 136 - 54}},
        {2, {10, 10}, {854, 452}},
        {0, {100, 200}, {100, 200}},
        {0, {1900, 500}, {1900 - 212, 500}},
        {0, {100, 1000}, {100, 1000 - 136}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        // Set before Popup, which takes the position from the mouse when it places the window.
        mouse = c.mouseAt;
        form.Popup({.Text = QStringLiteral("text"), .Position = c.position});
        EXPECT_EQ(form.pos(), c.expected);
    }
}

// Beside the tray a notice leaves the windows it keeps clear of uncovered: it stacks above them, or goes
// left of them when the screen has no room above; elsewhere it stays where it was put.
TEST_F(HintFormTest, BesideTheTrayTheNoticeKeepsClearOfTheGivenWindows)
{
    const QPoint besideTray(1920 - 212 - 15, 1040 - 136 - 3);
    const QRect basket(1920 - 150, 1040 - 60, 140, 50);
    // Lies at rows 790 to 925. Clearing just the basket, whose top is 980, would put the notice at
    // 980 - 4 - 136 = 840, where it still overlaps this one; the expected top is therefore 790 - 4
    // - 136 = 650.
    const QRect otherNotice(besideTray.x(), basket.top() - 190, 212, 136); // in the way once above the basket
    struct Case
    {
        const char *name;
        int position;
        QList<QRect> keepClear;
        QPoint expected;
    };
    const Case cases[] = {
        {"nothing in the way", 1, {QRect(0, 0, 100, 100)}, besideTray},
        {"above the basket", 1, {basket}, {besideTray.x(), basket.top() - 4 - 136}},
        {"raised, above the basket", 3, {basket}, {besideTray.x(), basket.top() - 4 - 136}},
        {"above the basket and the other notice", 1, {otherNotice, basket},
         {besideTray.x(), otherNotice.top() - 4 - 136}},
        {"left of a window as high as the screen", 1, {QRect(1700, 0, 220, 1040)}, {1700 - 4 - 212, besideTray.y()}},
        {"centred", 2, {QRect(0, 0, 1920, 1040)}, {854, 452}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        form.KeepClear = [&c] { return c.keepClear; };
        form.Popup({.Text = QStringLiteral("text"), .Position = c.position});
        EXPECT_EQ(form.pos(), c.expected);
        // A centred notice is not moved aside, so here it does cover the given window and the
        // overlap check would not apply.
        if (c.position == 2)
            continue;
        for (const QRect &window : c.keepClear)
            EXPECT_FALSE(form.frameGeometry().intersects(window));
    }
}

TEST_F(HintFormTest, TheNoticeWaitsForTheMouseToMoveUnlessToldToCloseAndStaysWhileTheMouseRestsOnIt)
{
    struct Case
    {
        bool closeWhenTimeIsUp, mouseInside, moved;
        bool closed;
    };
    // In the order of the fields: the time alone does not close the notice, a moved mouse or the
    // closing flag does, and a mouse resting on the notice prevents it in both cases.
    const Case cases[] = {{false, false, false, false},
                          {false, false, true, true},
                          {true, false, false, true},
                          {true, true, false, false},
                          {false, true, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.closeWhenTimeIsUp << c.mouseInside << c.moved);
        mouse = QPoint(100, 100);
        form.Popup({.Text = QStringLiteral("text"), .Position = 1, .DisplayTimeMs = 1000,
                    .CloseWhenTimeIsUp = c.closeWhenTimeIsUp});
        form.Timer->stop(); // the test ticks it
        // Taken after Popup, because the notice's place is known from then on.
        if (c.mouseInside)
            mouse = form.frameGeometry().center();
        // A second of ticks: the count reaches the display time unless the mouse rests inside.
        for (int tick = 0; tick < 4; ++tick)
            form.TimerTimer();
        // One pixel counts as a move. In the last case the mouse stays on the notice, so its moved
        // flag changes nothing.
        if (c.moved && !c.mouseInside)
            mouse = QPoint(101, 100);
        // The tick that decides: the four before it used up the display time with the mouse still,
        // and this one sees whether it has moved since.
        form.TimerTimer();
        EXPECT_EQ(!form.isVisible(), c.closed);
    }

    mouse.reset();
    form.Popup({.Text = QStringLiteral("text")});
    // Set by hand to a value that is neither the start nor the end, so that a reset as well as an
    // increase would show.
    form.Count = 500;
    form.TimerTimer();
    EXPECT_EQ(form.Count, 500) << "a mouse that cannot be read leaves the count";
}

TEST_F(HintFormTest, TheButtonIsCentredAndItsClickCallsItsCallbackAndCloses)
{
    QObject *sender = nullptr;
    form.Popup({.Text = QStringLiteral("text"), .ButtonCaption = QStringLiteral("Search again"),
                .ButtonClick = [&](QObject *clicked) { sender = clicked; }});
    // The button is as wide as its caption plus 20 pixels, and is centred in the default width of
    // 212.
    const int expected = form.Button1->fontMetrics().horizontalAdvance(QStringLiteral("Search again")) + 20;
    EXPECT_EQ(form.Button1->width(), expected);
    EXPECT_EQ(form.Button1->x(), qRound((212 - expected) / 2.0));

    QTest::mouseClick(form.InfoText, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible()) << "the text has no callback";
    form.Button1->click();
    // The callback receives the button itself as its sender, which the desktop service test below
    // expects as well.
    EXPECT_EQ(sender, form.Button1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(HintFormTest, ASecondNoticeReplacesTheFirstAndCountsAfresh)
{
    form.Popup({.Text = QStringLiteral("first")});
    // Pretends that part of the first notice's time has passed; the second must not inherit it, or
    // it would close too early.
    form.Count = 750;
    form.Popup({.Text = QStringLiteral("second")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.InfoText->text(), QStringLiteral("second"));
    EXPECT_EQ(form.Count, 0);
    EXPECT_TRUE(form.Timer->isActive());
}

TEST_F(HintFormTest, TheDesktopServiceShowsTheNoticeWithItsActionsInPlaceOfTheWindow)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.Address.isEmpty());
    // The service and the program get separate connections to a private bus, so the call and the
    // signal really travel over D-Bus without touching the user's desktop. The service announces
    // "actions", the capability for offering buttons.
    FakeNotificationService service(bus.Connect(QStringLiteral("service")), {QStringLiteral("actions")});
    TDesktopNotifications client(bus.Connect(QStringLiteral("program")));
    form.DesktopService = &client;
    QObject *sender = nullptr;
    form.Popup({.IconIndex = 1, .Caption = QStringLiteral("Tarvelo"), .Header = QStringLiteral("file.zip"),
                .Text = QStringLiteral("<i>done</i>"), .ButtonCaption = QStringLiteral("Open"),
                .ButtonClick = [&](QObject *clicked) { sender = clicked; }, .MoreCaption = QStringLiteral("Folder..."),
                .MoreClick = [](QObject *) {}, .DisplayTimeMs = 4000});
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(service.Notices().size(), 1);
    const QVariantList notice = service.Notices().first();
    // Notify(app name, replaces id, icon, summary, body, actions, hints, expiry)
    EXPECT_EQ(notice.value(2).toString(), QStringLiteral("dialog-warning"));
    EXPECT_EQ(notice.value(3).toString(), QStringLiteral("Tarvelo"));
    EXPECT_TRUE(notice.value(4).toString().contains(QStringLiteral("file.zip")));
    // Actions are sent as a flat list of key and label pairs; the key comes back when the user
    // picks one.
    EXPECT_EQ(notice.value(5).toStringList(),
              (QStringList{"button", "Open", "more", "Folder..."}));
    EXPECT_EQ(notice.value(7).toInt(), 4000);

    // Plays the user pressing the notice's button on the desktop: the signal carries the notice's
    // id and the key of the chosen action.
    service.emitSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(uint(41)), QStringLiteral("button")});
    // The signal arrives through the bus and the event loop, so the callback has to be waited for.
    // It must get the same sender as a click in the window, although the window was never shown.
    ASSERT_TRUE(waitUntil([&] { return sender != nullptr; }));
    EXPECT_EQ(sender, form.Button1);
}
