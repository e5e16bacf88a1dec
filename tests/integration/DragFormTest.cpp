// The drop basket window in the running program: its settings, size, lines, position on the desktop,
// hit testing and hover transparency.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "fakes/FakeInputIdleTime.h"
#include "foundation/CoreState.h"
#include "integration/DragForm.h"
#include "mainwindow/CreatedForm.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/MainTick.h"
#include "widgets/TimeSpeedInd.h"
#include "platform/gui/FloatingDesktop.h"

namespace {

// A desktop whose free area the test sets, installed for the fake's lifetime.
class FakeFloatingDesktop final : public IFloatingDesktop
{
public:
    // The registry is given a bare pointer to this object, so a fake has to outlive the windows
    // that ask it for the desktop's size.
    FakeFloatingDesktop() { SetFloatingDesktop(this); }
    ~FakeFloatingDesktop() override { SetFloatingDesktop(nullptr); }
    // A copy would clear the registration in its destructor while the first object is still in
    // use, so copying is ruled out.
    FakeFloatingDesktop(const FakeFloatingDesktop &) = delete;
    FakeFloatingDesktop &operator=(const FakeFloatingDesktop &) = delete;

    // The field is read at the time of the call, so a test changes the desktop under a living
    // basket by assigning Size and then calling KeepPositionOnDesktop().
    QSize WorkAreaSize(const QWidget &) const override { return Size; }
    bool PlacesOwnWindows() const override { return true; }

    QSize Size{1920, 1080};
};

// The program over stored settings with its ticks stopped, a desktop of the test's and the mouse far away;
// the baskets are made by the test.
class DragForm : public ::testing::Test
{
protected:
    explicit DragForm(const Settings &stored = {})
        : created(withHiddenBasket(stored)), form(created.form())
    {
        // With the timer's signals blocked, the main tick runs when a test calls TimerTimer()
        // itself and not between two of its steps.
        form.Timer->blockSignals(true);
        // The point lies off the desktop, so no basket counts as hovered until a test moves the
        // mouse.
        mouse.Cursor = {-5000, -5000};
    }

    static Settings withHiddenBasket(Settings stored)
    {
        // The program then starts without a basket of its own beside the one that the test makes.
        stored.emplace("ShowBasket", "No");
        return stored;
    }

    std::unique_ptr<TLinkDragDropForm> newBasket()
    {
        // A basket takes its settings while it is made, so a test writes a setting first and calls
        // this afterwards.
        return std::make_unique<TLinkDragDropForm>(*form.DropBasket);
    }

    void write(const QString &name, const QString &value) { form.Settings->WriteSetting(name, value); }

    // What the client area shows now.
    static QImage painted(TLinkDragDropForm &basket)
    {
        // A QImage made from a size holds undefined pixels; the fill gives those that the widget
        // leaves unpainted a known colour.
        QImage image(basket.PaintBox->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        basket.PaintBox->render(&image);
        return image;
    }

    // A graph of the speed indicator's size in the transparent colour: nothing but the background shows.
    QImage emptyGraph(const TLinkDragDropForm &basket) const
    {
        // The graph covers the client area without the button column, for instance 131 - 17 = 114
        // pixels with buttons.
        QImage graph(basket.DefaultClientWidth - basket.ButtonColumnWidth, basket.DefaultGraphHeight,
                     QImage::Format_RGB32);
        graph.fill(basket.TransparentColor.ToQColor());
        return graph;
    }

    // The order of these members matters: the desktop and the mouse are installed before the
    // program is made and outlive it, and form refers into created.
    FakeFloatingDesktop desktop;
    FakeInputIdleTime mouse;
    CreatedForm created;
    TMainForm &form;
};

} // namespace

TEST_F(DragForm, TheOpacityComesFromItsSettingWithSixtyPercentWhenMissingAndFiftyWhenNoNumber)
{
    struct Case
    {
        const char *stored;
        int opacity;
        int alpha;
    };
    // The alphas are the percentages of 255 cut to whole numbers: 60 gives 153, 50 gives 127 from
    // 127.5, and 30 gives 76 from 76.5.
    for (const Case &c : {Case{nullptr, 60, 153}, Case{"x", 50, 127}, Case{"30", 30, 76}}) {
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        if (c.stored)
            write("BAlphaBlend", c.stored);
        else
            form.Settings->DeleteSetting("BAlphaBlend");
        const auto basket = newBasket();
        EXPECT_EQ(basket->Opacity, c.opacity);
        EXPECT_EQ(basket->AlphaBlendValue, c.alpha);
        // The tolerance is about two and a half steps of 1/255, so an opacity rounded to a
        // neighbouring step still passes.
        EXPECT_NEAR(basket->windowOpacity(), c.alpha / 255.0, 0.01);
    }
}

TEST_F(DragForm, WithoutButtonsTheWindowHasNoButtonColumnAndNarrowsToFortyThreePixels)
{
    for (const auto &[stored, column] : {std::pair{"", 17}, std::pair{"No", 0}}) {
        SCOPED_TRACE(stored);
        write("USBButtons", stored);
        const auto basket = newBasket();
        EXPECT_EQ(basket->ButtonColumnWidth, column);
        // The limits move with the column: 60 to 253 pixels with buttons, 43 to 236 without.
        EXPECT_EQ(basket->minimumWidth(), column + 43);
        EXPECT_EQ(basket->maximumWidth(), column + 236);
        // The default client width is 120 + 17 - 6 = 131 with the column and 114 without it.
        EXPECT_EQ(basket->DefaultClientWidth, 120 + column - 6) << "the main indicator's width";
    }
}

TEST_F(DragForm, TheMainTimerGivesTheBasketTenLinesOfTwelveRunningDownloadsAndNoneWithLinesOff)
{
    // Twelve rows are two more than the basket has lines for, so the cut to ten is put to use.
    for (int i = 0; i < 12; ++i) {
        TDownloadFileData &running = addDownload(form, 1, StateDownloading);
        running.extdid = QStringLiteral("running");
        running.extdstate = 1;
    }
    for (const auto &[lines, shown] : {std::pair{"", 10}, std::pair{"No", 0}}) {
        SCOPED_TRACE(lines);
        write("USBLines", lines);
        // The main timer looks for the basket in this field; one held by the test alone would get
        // no lines.
        form.DropBasket->DropBasketForm = newBasket();
        auto &basket = static_cast<TLinkDragDropForm &>(*form.DropBasket->DropBasketForm);
        // The count is set by hand because no transfer is started behind these rows.
        form.Tick->ActiveDownloads = 12;
        form.TimerTimer();
        EXPECT_EQ(basket.LineCount, shown);
        // A line takes six pixels and one more closes the area, so ten lines add 61 pixels to the
        // graph and none adds 1.
        EXPECT_EQ(basket.ClientSize().height(), basket.GraphHeight + 6 * shown + 1);
        EXPECT_EQ(basket.GraphHeight, basket.DefaultGraphHeight) << "the lines add to the height";
        if (shown > 0) {
            EXPECT_EQ(form.DropBasket->DownloadingFiles.Count, 10) << "the count cut to the lines there are";
            // The tenth entry is the tenth row: the cut drops the last two and keeps the list's
            // order.
            EXPECT_EQ(form.DropBasket->DownloadingFiles.Items[9].FileName, form.DownloadList->Items[9]->GetFileName());
        }
        // The next round needs a basket made after its setting is written. The reference above
        // must not be used past this call.
        form.DropBasket->FreeDropBasket();
    }
}

TEST_F(DragForm, EachLineDrawsItsBarAsLongAsItsShareInItsSpeedsColour)
{
    // A width of 100 leaves 98 pixels between two borders of one pixel, the length that a full bar
    // would have.
    write("LDDFormWidth", "100");
    const auto basket = newBasket();
    // Three pure colours let one pixel tell bar, stalled bar and track apart without a tolerance.
    basket->IndicatorInfoColor = TColor::FromRgb(255, 0, 0);
    basket->BasketNullSpeedColor = TColor::FromRgb(0, 0, 255);
    basket->BasketBackgroundColor = TColor::FromRgb(0, 255, 0);
    TDownloadingFileInfoArray lines;
    lines.Count = 3;
    // Without a size there is no share to work out, so this line shows the least length, two
    // pixels, whatever was downloaded.
    lines.Items[0] = {.FileName = "unknown size", .Size = 0, .Downloaded = 700, .Speed = 100};
    lines.Items[1] = {.FileName = "stalled", .Size = 1000, .Downloaded = 900, .Speed = 0};
    lines.Items[2] = {.FileName = "half", .Size = 1000, .Downloaded = 500, .Speed = 100};
    form.Tick->ActiveDownloads = 3;
    basket->PaintIndicator(emptyGraph(*basket), 0, &lines);
    // The pixel columns checked below hold for this width and these three lines, so the test stops
    // here if either differs.
    ASSERT_EQ(basket->ClientSize().width(), 100);
    ASSERT_EQ(basket->LineCount, 3);

    const QImage image = painted(*basket);
    const auto colour = [&](int line, int x) { return QColor(image.pixel(x, basket->GraphHeight + 6 * line + 4)); };
    const QColor bar(255, 0, 0), stalled(0, 0, 255), track(0, 255, 0);
    EXPECT_EQ(colour(0, 1), bar);
    EXPECT_EQ(colour(0, 2), bar) << "an unknown size draws the bar's least length";
    EXPECT_EQ(colour(0, 3), track);
    EXPECT_EQ(colour(1, 1), stalled);
    // 900 of 1000 of 98 pixels is 88.2, cut to 88: the bar fills columns 1 to 88 and the track
    // begins at 89.
    EXPECT_EQ(colour(1, 88), stalled);
    EXPECT_EQ(colour(1, 89), track);
    // 500 of 1000 gives 49 pixels, columns 1 to 49.
    EXPECT_EQ(colour(2, 49), bar);
    EXPECT_EQ(colour(2, 50), track) << "half of 98 pixels, right of the border";
}

TEST_F(DragForm, AScaleOfZeroKeepsTheSpeedTextWhichStartsAtFiveKilobytes)
{
    const auto basket = newBasket();
    const QImage graph = emptyGraph(*basket);
    basket->PaintIndicator(graph, 0, nullptr);
    // No scale came before this zero, so the text shows the starting value of 5 KB.
    EXPECT_EQ(IndicatorScaleText(basket->Scale, QStringLiteral("%1/s")), QStringLiteral(" 5 KB/s "));
    basket->PaintIndicator(graph, 20480, nullptr);
    // This call brings neither a scale nor a graph, so both stay as the calls before it left them.
    basket->PaintIndicator(QImage(), 0, nullptr);
    EXPECT_EQ(basket->Scale, 20480);
    EXPECT_EQ(basket->GraphBitmap, graph) << "a null graph keeps the last one";
}

TEST_F(DragForm, BackOnAnEarlierDesktopTheBasketReturnsWhereItWasAndNeverReachesPastTheEdges)
{
    write("LDDFormLeft", "1700");
    write("LDDFormTop", "1000");
    const auto basket = newBasket();
    const QSize client = basket->ClientSize();
    ASSERT_EQ(basket->pos(), QPoint(1700, 1000));

    // The smaller desktop cuts off the stored corner, 1700 being beyond its width of 1280.
    desktop.Size = {1280, 1024};
    basket->KeepPositionOnDesktop();
    // The client area ends 10 pixels before the right edge and 20 before the bottom one, which
    // puts the basket at x = 1270 less its width.
    EXPECT_EQ(basket->x() + client.width(), 1280 - 10);
    EXPECT_EQ(basket->y() + client.height(), 1024 - 20);
    // The record reads as the new width, the former width and the x position held on the former
    // desktop; this is what the way back is taken from.
    EXPECT_EQ(created.setting("DragFormDesktopXPar"), "1280;1920;1700;");
    EXPECT_EQ(created.setting("DragFormDesktopYPar"), "1024;1080;1000;");

    desktop.Size = {1920, 1080};
    basket->KeepPositionOnDesktop();
    EXPECT_EQ(basket->pos(), QPoint(1700, 1000));
}

TEST_F(DragForm, TheGeometryAndTheDesktopItBelongsToSurviveANewBasket)
{
    auto basket = newBasket();
    basket->show();
    basket->resize(200, 70);
    basket->move(300, 200);
    // The basket at 300, 200 fits this desktop too, so its position stays and what changes is the
    // desktop it belongs to.
    desktop.Size = {1280, 1024};
    basket->KeepPositionOnDesktop();
    const QSize client = basket->ClientSize();
    const int graph = basket->GraphHeight;
    ASSERT_EQ(graph, client.height() - 1);
    // If the resize had left the default height, the comparison with the new basket below would
    // prove nothing.
    ASSERT_NE(graph, basket->DefaultGraphHeight);
    // The geometry is stored as the basket goes. Assigning a new one directly would make it before
    // the old one is destroyed, and it would read the settings from before.
    basket.reset();
    EXPECT_EQ(created.setting("LDDFormHeight"), QString::number(graph)) << "the graph, not the window";

    basket = newBasket();
    EXPECT_EQ(basket->ClientSize(), client);
    EXPECT_EQ(basket->GraphHeight, graph);
    EXPECT_EQ(basket->pos(), QPoint(300, 200));
    basket.reset();

    desktop.Size = {1920, 1080};
    basket = newBasket();
    EXPECT_EQ(basket->DesktopWidth, 1920) << "a changed desktop found at creation places the basket again";
    EXPECT_EQ(basket->PrevDesktopWidth, 1280);
}

TEST_F(DragForm, HitTestingTellsTheGraphBandTheButtonsTheLinesTheMarginAndTheFrame)
{
    // The graph takes columns 0 to 113 of the 131, the buttons the 17 after them. Two lines of six
    // pixels fill rows 37 to 48, so row 50 lies below the client area.
    const TBasketLayout layout{.Width = 131, .ButtonColumnWidth = 17, .GraphHeight = 36, .LineCount = 2};
    using Hit = TBasketHit;
    struct Case
    {
        const char *what;
        QPoint point;
        Hit hit;
    };
    const Case cases[] = {
        {"graph band", {50, 10}, {.Zone = Hit::Caption}},
        {"graph band's last pixel", {113, 35}, {.Zone = Hit::Caption}},
        {"left margin", {1, 10}, {.Zone = Hit::Client}},
        {"top margin", {50, 1}, {.Zone = Hit::Client}},
        {"top button", {120, 5}, {.Zone = Hit::Client, .Button = 0}},
        {"bottom button", {120, 30}, {.Zone = Hit::Client, .Button = 1}},
        {"first line", {50, 37}, {.Zone = Hit::Client, .Line = 0}},
        {"first line's last row", {50, 42}, {.Zone = Hit::Client, .Line = 0}},
        {"second line", {50, 43}, {.Zone = Hit::Client, .Line = 1}},
        {"left frame", {-2, 10}, {.Zone = Hit::Frame, .Edges = Qt::LeftEdge}},
        {"bottom right corner", {132, 50}, {.Zone = Hit::Frame, .Edges = Qt::RightEdge | Qt::BottomEdge}},
        {"outside", {-10, 10}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BasketHitTest(layout, c.point, true), c.hit);
    }
    EXPECT_EQ(BasketHitTest(layout, {50, 43}, false), Hit{.Zone = Hit::Client}) << "no lines known";
}

TEST_F(DragForm, TheMouseOverALineOrAButtonHighlightsIt)
{
    const auto basket = newBasket();
    TDownloadingFileInfoArray lines;
    lines.Count = 2;
    form.Tick->ActiveDownloads = 2;
    // The entries can stay blank, because the hit test needs to know no more than that there are
    // two lines.
    basket->PaintIndicator(emptyGraph(*basket), 0, &lines);
    // With this option off a mouse move starts no fade, while the line and button under the mouse
    // are still tracked.
    basket->HighlightOnHover = false;
    const auto moveTo = [&](QPoint point) {
        // The event goes straight to the paint box, so the test does not depend on a real pointer.
        // The pair returned is line and button, -1 standing for none.
        QMouseEvent move(QEvent::MouseMove, point, basket->PaintBox->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(basket->PaintBox, &move);
        return std::pair(basket->HighlightedLine, basket->HighlightedButton);
    };
    const int graph = basket->GraphHeight;
    const int buttons = basket->ClientSize().width() - 8;
    EXPECT_EQ(moveTo({20, graph + 8}), std::pair(1, -1));
    EXPECT_EQ(moveTo({buttons, graph - 2}), std::pair(-1, 1));
    EXPECT_EQ(moveTo({20, 10}), std::pair(-1, -1));
    // The last move left the column for the graph, so both buttons are back in the plain face
    // colour.
    EXPECT_EQ(QColor(painted(*basket).pixel(buttons, 0)), clBtnFace.ToQColor()) << "not highlighted";
    moveTo({buttons, 2});
    EXPECT_EQ(QColor(painted(*basket).pixel(buttons, 0)), basket->BasketHighlitedColor.ToQColor());
}

TEST_F(DragForm, HoveringFadesTheBasketInAndAPaintTwoTicksLaterFadesItOutOnceTheMouseLeft)
{
    struct Case
    {
        int opacity;
        int resting;
        int hover;
    };
    // The hover alphas 204, 229 and 255 are 80, 90 and 100 percent of 255, cut to whole numbers.
    for (const Case &c : {Case{30, 76, 204}, Case{50, 127, 229}, Case{60, 153, 255}}) {
        SCOPED_TRACE(c.opacity);
        EXPECT_EQ(BasketRestingAlpha(c.opacity), c.resting);
        EXPECT_EQ(BasketHoverAlpha(c.opacity), c.hover);
    }

    write("BAlphaBlend", "30");
    const auto basket = newBasket();
    basket->show();
    // FadeIn() notes this tick in HoverTick, and FadeOutIfLeft() counts from it.
    CoreState().TickCount = 7;
    basket->FadeIn();
    EXPECT_EQ(basket->AlphaBlendValue, 204);
    EXPECT_EQ(basket->HoverTick, 7);
    QSignalSpy faded(basket->Fade, &QAbstractAnimation::finished);
    // AlphaBlendValue takes the target at once, but the window's opacity gets there by animation,
    // so it is read after the animation's end.
    ASSERT_TRUE(faded.wait(2000));
    EXPECT_NEAR(basket->windowOpacity(), 204 / 255.0, 0.005) << "the last step lands on the target";

    mouse.Cursor = basket->geometry().center();
    // Two ticks have passed since 7, enough for a fade, so here it is the mouse alone that holds
    // the basket.
    CoreState().TickCount = 9;
    basket->FadeOutIfLeft();
    EXPECT_EQ(basket->AlphaBlendValue, 204) << "the mouse is still over it";
    mouse.Cursor = {-5000, -5000};
    CoreState().TickCount = 8;
    basket->FadeOutIfLeft();
    EXPECT_EQ(basket->AlphaBlendValue, 204) << "one tick is not enough";
    // Tick 9 is two after the hover and the mouse is away: with both conditions met the alpha
    // returns to the resting 76.
    CoreState().TickCount = 9;
    basket->FadeOutIfLeft();
    EXPECT_EQ(basket->AlphaBlendValue, 76);
    EXPECT_EQ(basket->HoverTick, 0);

    basket->HighlightOnHover = false;
    basket->FadeIn();
    EXPECT_EQ(basket->AlphaBlendValue, 76) << "without the highlight option";
}

TEST_F(DragForm, ClosingTheBasketHidesItThroughTheMainWindowsCommand)
{
    // The basket comes from the program's own command here, not from newBasket(), so that closing
    // it runs through the owner.
    form.DropBasket->DropIndicatorAction->trigger();
    auto *basket = dynamic_cast<TLinkDragDropForm *>(form.DropBasket->DropBasketForm.get());
    ASSERT_NE(basket, nullptr);
    ASSERT_TRUE(basket->isVisible());
    basket->close();
    EXPECT_FALSE(basket->isVisible());
    EXPECT_EQ(created.setting("ShowBasket"), "No");
    // The basket is marked to be freed later; freeing it at once would destroy the widget inside
    // its own close().
    EXPECT_TRUE(form.DropBasket->FreeDropBasketPending);
}

TEST_F(DragForm, TheCartComesFromTheSkinFolderAndAnUnreadableOneLeavesThePlainBackground)
{
    QDir().mkpath(form.SkinDir);
    const QString file = form.SkinDir + QStringLiteral("cart_ind.bmp");
    QImage red(21, 18, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file, "BMP"));
    // The temporary basket lives until the end of this statement, long enough to read the pixel.
    EXPECT_EQ(QColor(newBasket()->CartBitmap.pixel(5, 5)), QColor(Qt::red));

    QFile broken(file);
    // Opening for writing empties the file, so a file of the right name remains that holds no
    // picture.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const auto basket = newBasket();
    // The cart keeps its 21 by 18 pixels, filled with the background, so drawing code needs no
    // case for a missing picture.
    EXPECT_EQ(basket->CartBitmap.size(), QSize(21, 18));
    EXPECT_EQ(QColor(basket->CartBitmap.pixel(5, 5)), basket->BasketBackgroundColor.ToQColor());
    QFile::remove(file);
}
