/*
 * Sends made-up drag events to widgets and checks what the drop targets hand to their callbacks,
 * in what form and with which drop effect. dragOver and dropOn build the Qt events and mime fills
 * the payload. LinkTargetFixture joins them: its dragAndDrop goes on to the drop when the move was
 * accepted, and the target's callback appends to Drops. Tests that want a drop in spite of a
 * refusal call dropOn themselves. A target is released with RevokeAndFree, by the fixture's
 * destructor or by the test that created it.
 */
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "integration/LinkDropTarget.h"
#include "integration/MyDropTarget.h"

namespace {

// One position serves enter, move and drop, and it is the value the drag-over callback is expected
// to receive.
const QPoint Inside(5, 5);

// The defaults describe a drag refused at the enter: no move is sent then, so movedAccepted stays
// false and moveEffect stays IgnoreAction.
struct DragResult
{
    bool entered = false;
    bool movedAccepted = false;
    Qt::DropAction moveEffect = Qt::IgnoreAction;
};

// A drag as Qt delivers it: an enter, at once followed by a move when the enter was accepted.
DragResult dragOver(QWidget *widget, QMimeData *data)
{
    DragResult result;
    // Copy and link are both offered, so the effect read back shows the target's choice:
    // LinkAction for a link, CopyAction for text.
    QDragEnterEvent enter(Inside, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // sendEvent delivers at once and returns after the handlers have run, so the answer can be
    // read straight from the event.
    result.entered = enter.isAccepted();
    if (!result.entered)
        return result;
    QDragMoveEvent move(Inside, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    result.movedAccepted = move.isAccepted();
    result.moveEffect = move.dropAction();
    return result;
}

// Sends the drop whatever the drag was answered; holding back after a refusal is up to the caller.
// The event borrows data, which must stay alive for the call.
void dropOn(QWidget *widget, QMimeData *data)
{
    QDropEvent drop(QPointF(Inside), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
}

// The caller owns the result and keeps it alive for as long as events point to it. A format given
// twice keeps the later bytes, since setData replaces them.
std::unique_ptr<QMimeData> mime(std::initializer_list<std::pair<QString, QByteArray>> formats)
{
    auto data = std::make_unique<QMimeData>();
    for (const auto &[format, bytes] : formats)
        data->setData(format, bytes);
    return data;
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A widget with a link target that records its drops.
struct LinkTargetFixture
{
    explicit LinkTargetFixture(bool acceptText, TLinkDropTarget::TDragOverCallback onDragOver = {})
        : Widget(std::make_unique<QWidget>())
    {
        // The callback keeps this, so the fixture has to stay where it was built for as long as
        // the target lives.
        Target = TLinkDropTarget::Create(
            Widget.get(), [this](const TDragDropInfo &info) { Drops.push_back(info); }, acceptText,
            std::move(onDragOver));
    }
    ~LinkTargetFixture()
    {
        // The destructor's body runs before the members go, so the target is released while Widget
        // and Drops still exist. A test that released it earlier sets Target to null to prevent a
        // second release.
        if (Target)
            Target->RevokeAndFree();
    }

    // Returns a copy of the drops collected since the fixture was built, not just those of this
    // drag. LastDrag keeps the answers for tests that look at the refusal or the effect.
    std::vector<TDragDropInfo> dragAndDrop(QMimeData *data)
    {
        LastDrag = dragOver(Widget.get(), data);
        if (LastDrag.movedAccepted)
            dropOn(Widget.get(), data);
        return Drops;
    }

    std::unique_ptr<QWidget> Widget;
    TLinkDropTarget *Target = nullptr;
    std::vector<TDragDropInfo> Drops;
    DragResult LastDrag;
};

} // namespace

TEST(LinkDropInfo, TakesTheTitleAfterTheAddressUnlessItLooksLikeAnotherAddressOrAPicture)
{
    struct Case
    {
        QString linkText;
        QString url;
        QString description;
    } cases[] = {
        {QStringLiteral(" http://h/a.zip "), QStringLiteral("http://h/a.zip"), QString()},
        {QStringLiteral("http://h/a.zip\nTitle"), QStringLiteral("http://h/a.zip"), QStringLiteral("Title")},
        {QStringLiteral("http://h/a.zip\r\n Long\r\ntitle \n"), QStringLiteral("http://h/a.zip"),
         QStringLiteral("Longtitle")},
        {QStringLiteral("http://h/a.zip\nlogo.jpg"), QStringLiteral("http://h/a.zip"), QString()},
        {QStringLiteral("http://h/a.zip\nsee http://other/"), QStringLiteral("http://h/a.zip"), QString()},
        {QStringLiteral("http://h/a.zip\nPicture.JPG"), QStringLiteral("http://h/a.zip"),
         QStringLiteral("Picture.JPG")},
    };
    for (const Case &c : cases) {
        const TDragDropInfo info = LinkDropInfo(c.linkText);
        EXPECT_EQ(info.Kind, TDragDropInfo::LinkKind);
        EXPECT_EQ(info.URL, c.url) << c.linkText.toStdString();
        EXPECT_EQ(info.Description, c.description) << c.linkText.toStdString();
    }
}

TEST(LinkDropTarget, ALinkWinsOverTextWhetherOrNotTextIsAccepted)
{
    for (const bool acceptText : {false, true}) {
        LinkTargetFixture fixture(acceptText);
        auto data = mime({{QStringLiteral("text/x-moz-url"), utf16(QStringLiteral("http://h/a.zip\nTitle"))},
                          {QStringLiteral("text/plain"), QByteArrayLiteral("some text")}});
        const auto drops = fixture.dragAndDrop(data.get());
        EXPECT_EQ(fixture.LastDrag.moveEffect, Qt::LinkAction);
        // ASSERT leaves the test on failure, so drops[0] is not read from an empty vector.
        ASSERT_EQ(drops.size(), 1u) << acceptText;
        EXPECT_EQ(drops[0].Kind, TDragDropInfo::LinkKind);
        EXPECT_EQ(drops[0].URL, QStringLiteral("http://h/a.zip"));
        EXPECT_EQ(drops[0].Description, QStringLiteral("Title"));
    }
}

// The UTF-8 case has the same format name as the UTF-16 payload of the test before, so the bytes
// must tell them apart. Its 16 bytes are an even count, so length alone would not do. In the uri
// list the file entry is passed over and d.zip wins over the later e.zip.
TEST(LinkDropTarget, ReadsEveryLinkFormatAndSkipsLocalFiles)
{
    struct Case
    {
        const char *what;
        std::pair<QString, QByteArray> format;
        QString url; // empty: no link is offered
    } cases[] = {
        {"UTF-8 moz-url", {QStringLiteral("text/x-moz-url"), QByteArrayLiteral("http://h/b.iso\nB")},
         QStringLiteral("http://h/b.iso")},
        {"netscape", {QStringLiteral("_NETSCAPE_URL"), QByteArrayLiteral("ftp://h/c.bin\nC")},
         QStringLiteral("ftp://h/c.bin")},
        {"first remote uri", {QStringLiteral("text/uri-list"),
                              QByteArrayLiteral("file:///tmp/x\r\nhttp://h/d.zip\r\nhttp://h/e.zip\r\n")},
         QStringLiteral("http://h/d.zip")},
        {"only a file", {QStringLiteral("text/uri-list"), QByteArrayLiteral("file:///tmp/x\r\n")}, QString()},
    };
    for (const Case &c : cases) {
        LinkTargetFixture fixture(false);
        auto data = mime({c.format});
        const auto drops = fixture.dragAndDrop(data.get());
        if (c.url.isEmpty()) {
            // With text not accepted and no remote address, the refusal comes at the enter
            // already, so no move follows.
            EXPECT_FALSE(fixture.LastDrag.entered) << c.what;
            EXPECT_TRUE(drops.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(drops.size(), 1u) << c.what;
        EXPECT_EQ(drops[0].URL, c.url) << c.what;
    }
}

// Escapes are decoded when they form UTF-8 sequences beyond ASCII: "%D0%BF" is one Cyrillic
// letter. "%20" stays, and so does "%D0%41", because 41 cannot continue a sequence begun by D0.
// Outer blanks of a text drop are trimmed.
TEST(LinkDropTarget, DecodesPercentEncodedUTF8TextAndHTMLButLeavesPlainEscapes)
{
    const QString cyrillic = QStringLiteral("%D0%BF%D1%80%D0%B8");
    const QString decoded = QString::fromUtf8("\xD0\xBF\xD1\x80\xD0\xB8");
    struct Case
    {
        QByteArray text;
        QByteArray html; // empty: a plain-text drag
        // Holds the dropped content for text and HTML too, not just an address.
        QString url;
        int kind;
    } cases[] = {
        {cyrillic.toUtf8() + "  ", {}, decoded, TDragDropInfo::TextKind},
        {QByteArrayLiteral("a%20b"), {}, QStringLiteral("a%20b"), TDragDropInfo::TextKind},
        {QByteArrayLiteral("%D0%41 x"), {}, QStringLiteral("%D0%41 x"), TDragDropInfo::TextKind},
        {QByteArrayLiteral(" plain %D0%BF "), "<b>" + cyrillic.toUtf8() + "</b>", "<b>" + decoded + "</b>",
         TDragDropInfo::HTMLKind},
    };
    for (const Case &c : cases) {
        LinkTargetFixture fixture(true);
        // A text case leaves the text/html format out altogether instead of adding it with no
        // bytes.
        auto data = c.html.isEmpty() ? mime({{QStringLiteral("text/plain"), c.text}})
                                     : mime({{QStringLiteral("text/plain"), c.text},
                                             {QStringLiteral("text/html"), c.html}});
        const auto drops = fixture.dragAndDrop(data.get());
        EXPECT_EQ(fixture.LastDrag.moveEffect, Qt::CopyAction);
        ASSERT_EQ(drops.size(), 1u) << c.text.constData();
        EXPECT_EQ(drops[0].Kind, c.kind);
        EXPECT_EQ(drops[0].URL, c.url);
        // An HTML drop carries the drag's plain text as it came.
        EXPECT_EQ(drops[0].Description, c.html.isEmpty() ? QString() : QString::fromUtf8(c.text));
    }
}

TEST(LinkDropTarget, RefusesTextWhenNotAcceptedAndWhatTheDragOverCallbackRefuses)
{
    LinkTargetFixture textRefused(false);
    // The text is an address, yet as text/plain it counts as text and is refused along with other
    // text.
    auto text = mime({{QStringLiteral("text/plain"), QByteArrayLiteral("http://h/a.zip")}});
    textRefused.dragAndDrop(text.get());
    EXPECT_FALSE(textRefused.LastDrag.movedAccepted);
    dropOn(textRefused.Widget.get(), text.get()); // a drop that arrives anyway does nothing
    EXPECT_TRUE(textRefused.Drops.empty());

    // Declared before the fixture whose callback writes to it, so it outlives that callback. While
    // it is empty it equals no point, so the comparison below also proves that the callback was
    // asked.
    std::optional<QPoint> askedAt;
    LinkTargetFixture linkRefused(false, [&](Qt::DropAction &effect, const QPoint &position) {
        askedAt = position;
        // The effect is passed by reference, and setting it to IgnoreAction is how the owner
        // refuses a link the target would have taken.
        effect = Qt::IgnoreAction;
    });
    auto link = mime({{QStringLiteral("_NETSCAPE_URL"), QByteArrayLiteral("http://h/a.zip")}});
    linkRefused.dragAndDrop(link.get());
    EXPECT_FALSE(linkRefused.LastDrag.movedAccepted);
    EXPECT_EQ(askedAt, Inside);
    EXPECT_TRUE(linkRefused.Drops.empty());
}

// A scroll area's drag events arrive at its viewport, not at the view. The target is created on
// the tree while the events go to the viewport, so the target must cover that child as well.
TEST(LinkDropTarget, ReachesDropsOnAScrollAreasViewport)
{
    QTreeView tree;
    std::vector<TDragDropInfo> drops;
    auto *target = TLinkDropTarget::Create(&tree, [&](const TDragDropInfo &info) { drops.push_back(info); }, false);
    auto data = mime({{QStringLiteral("_NETSCAPE_URL"), QByteArrayLiteral("http://h/t.zip")}});
    EXPECT_EQ(dragOver(tree.viewport(), data.get()).moveEffect, Qt::LinkAction);
    dropOn(tree.viewport(), data.get());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].URL, QStringLiteral("http://h/t.zip"));
    target->RevokeAndFree();
}

TEST(LinkDropTarget, AfterRevokingOrLosingItsWidgetNoDropReachesTheOwner)
{
    auto data = mime({{QStringLiteral("_NETSCAPE_URL"), QByteArrayLiteral("http://h/a.zip")}});
    {
        LinkTargetFixture fixture(true);
        fixture.Target->RevokeAndFree();
        fixture.Target = nullptr;
        EXPECT_FALSE(fixture.Widget->acceptDrops());
        fixture.dragAndDrop(data.get());
        // dragAndDrop holds the drop back after a refusal, so one is also sent directly.
        dropOn(fixture.Widget.get(), data.get());
        EXPECT_TRUE(fixture.Drops.empty());
    }
    {
        LinkTargetFixture fixture(true);
        fixture.Widget.reset();
        fixture.Target->RevokeAndFree(); // the widget went first
        fixture.Target = nullptr;
        EXPECT_TRUE(fixture.Drops.empty());
    }
}

// Blanks and the line break stay in the text, where the link target would trim them. The link drag
// offers no text/plain, so it is refused at the enter and the count stays at the one earlier drop.
TEST(MyDropTarget, HandsPlainTextOverAsItCameAndRefusesADragWithoutText)
{
    QWidget widget;
    std::vector<QString> texts;
    auto *target = TMyDropTarget::Create(&widget, [&](const TMyDragDropInfo &info) { texts.push_back(info.Text); });

    auto text = mime({{QStringLiteral("text/plain"), QByteArrayLiteral("  x \n")}});
    EXPECT_EQ(dragOver(&widget, text.get()).moveEffect, Qt::CopyAction);
    dropOn(&widget, text.get());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], QStringLiteral("  x \n"));

    auto link = mime({{QStringLiteral("_NETSCAPE_URL"), QByteArrayLiteral("http://h/a.zip")}});
    EXPECT_FALSE(dragOver(&widget, link.get()).entered);
    dropOn(&widget, link.get());
    EXPECT_EQ(texts.size(), 1u);
    target->RevokeAndFree();
}
