/*
 * Tests the drop basket, the small floating window that shows running downloads and takes dropped
 * links, inside a complete main form. The fixture builds that form, swaps in an add window that
 * records its requests, and offers helpers that fill the basket's lines, find points on it and
 * send it clicks and drags. Some tests call the basket's handlers directly, others send Qt events
 * so that the route from the event to the handler is covered too. Results are read from the
 * recorded openings, the calls noted by the download list, the stored settings and the message
 * boxes caught by a ModalScript.
 */
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "ModalScript.h"
#include "fakes/CallbackAddWindow.h"
#include "fakes/FakeSiteExplorerForm.h"
#include "foundation/Language.h"
#include "integration/DragForm.h"
#include "integration/LinkDropTarget.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/Scheduler.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/TrayArea.h"
#include "widgets/ExplorerRows.h"

namespace {

// How an add window was opened: its address, its comment and the option tags in the hand-over holder.
struct DragFormMenusAddOpening
{
    QString URL, Comment, Options;
    bool Modeless;
    // Compares all four fields, so a whole list of openings can be checked in one expectation.
    bool operator==(const DragFormMenusAddOpening &) const = default;
};

// Lets gtest print an opening when a comparison fails. It stands in the same namespace as the
// type, since that is where gtest's lookup finds it.
std::ostream &operator<<(std::ostream &out, const DragFormMenusAddOpening &opening)
{
    return out << opening.URL.toStdString() << " | " << opening.Comment.toStdString() << " | "
               << opening.Options.toStdString() << " | " << opening.Modeless;
}

// Builds the data of a drop by hand for tests that call LinkDropped without a drag; unless told
// otherwise it is a link.
TDragDropInfo dropOf(const QString &url, const QString &description = {}, int kind = TDragDropInfo::LinkKind)
{
    TDragDropInfo info;
    info.URL = url;
    info.Description = description;
    info.Kind = kind;
    return info;
}

// A notice window that shows a notice of its own, so that no tray balloon goes to the desktop.
class BusyNoticeWindow final : public INoticeWindow
{
public:
    bool IsVisible() const override { return true; }
    bool IsKind3Visible() const override { return false; }
};

// The program's window with its own basket; add windows stay unseen, showing the address they opened with.
class BasketMenus : public ::testing::Test
{
protected:
    // The callback puts the recording add window into the parts of the main form. The cast to a
    // reference throws if the basket is of another type, so a wrong setup ends here and not later
    // in a test.
    BasketMenus()
        : created({}, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &owner) { return newAddWindow(owner); };
                  }),
          form(created.form()),
          basket(*dynamic_cast<TLinkDragDropForm *>(form.DropBasket->DropBasketForm.get()))
    {
        // The timer's timeouts no longer reach the form, so figures that a test sets by hand, such
        // as ActiveDownloads, are not changed behind its back.
        form.Timer->blockSignals(true);
        form.Tray->BalloonHint = &notices;
    }
    // This body runs before the members are destroyed, so the tray has let go of the notice window
    // by the time the form is torn down.
    ~BasketMenus() override { form.Tray->BalloonHint = nullptr; }

    std::unique_ptr<IAddDownloadWindow> newAddWindow(TMainForm &owner)
    {
        auto window = std::make_unique<CallbackAddWindow>(
            [this, &owner](const TAddRequest &request) {
                // The option tags are read while the window opens, because the holder is expected
                // to be empty again once the drop has been handled.
                opened.append({request.URL, request.Comment,
                               owner.HandOverValues().Value(QStringLiteral("AddingURLOptions")),
                               request.Modeless});
                return 0;
            },
            false, true);
        // Mirrors are recorded apart from the openings, so a test can tell a hand-over to an open
        // window from a new window.
        window->OnMirrors = [this](const QString &text) {
            mirrors.append(text);
            return 1;
        };
        return window;
    }

    // The basket shows a line for each entry.
    void showLines(const QList<TDownloadingFileInfo> &entries)
    {
        // Writes into the form's own array, starting at index 0. Items is not resized here, so a
        // test may pass no more entries than it holds. PaintIndicator then hands the array to the
        // basket, which from then on can match a point to a line.
        TDownloadingFileInfoArray &files = form.DropBasket->DownloadingFiles;
        for (qsizetype i = 0; i < entries.size(); ++i)
            files.Items[size_t(i)] = entries[i];
        files.Count = int(entries.size());
        form.Tick->ActiveDownloads = int(entries.size());
        basket.PaintIndicator(QImage(), 0, &files);
    }
    QPoint linePoint(int line) const
    {
        return {5, basket.GraphHeight + TBasketLayout::LineHeight * line + 3};
    }
    // The two buttons stand one above the other at the right edge. With a half height of 20,
    // button 0 is hit at y 10 and button 1 at y 30.
    QPoint buttonPoint(int button) const
    {
        const int half = basket.Layout().ButtonHalf();
        return {basket.ClientSize().width() - 3, half * button + half / 2};
    }
    // Searches by the opacity kept in the item's data, not by its caption: 30 finds the item
    // labelled 70%.
    QAction *transparencyItem(int opacity) const
    {
        for (QAction *item : basket.TranslucentItems)
            if (item->data().toInt() == opacity)
                return item;
        return nullptr;
    }
    // The pointer moves to the point of the basket's client area and clicks there.
    void click(Qt::MouseButton button, QPoint point, Qt::KeyboardModifiers keys = {})
    {
        // The move has to come first: the basket picks the line and the menu from mouse moves, and
        // mouseClick sends just the press and the release.
        QMouseEvent move(QEvent::MouseMove, point, basket.PaintBox->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(basket.PaintBox, &move);
        QTest::mouseClick(basket.PaintBox, button, keys, point);
    }
    // A drag with the data enters the basket and, when the basket takes it, drops; whether it was taken.
    bool drop(const QMimeData &data)
    {
        // Follows Qt's order, in which a widget that refuses the enter gets no drop. sendEvent
        // returns after the handlers have run, so the accepted flag can be read at once.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&basket, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&basket, &dropped);
        return dropped.isAccepted();
    }
    QStringList captions(const QMenu &menu) const
    {
        // A separator becomes "-", so its place can be checked along with the captions.
        QStringList texts;
        for (const QAction *item : menu.actions())
            texts.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return texts;
    }

    // The order matters: the form inside created calls back into the three members above it, so
    // they must be built earlier and destroyed later. The two references below it point into that
    // form.
    BusyNoticeWindow notices;
    QList<DragFormMenusAddOpening> opened;
    QStringList mirrors;
    CreatedForm created;
    TMainForm &form;
    TLinkDragDropForm &basket;
};

} // namespace

TEST_F(BasketMenus, TheBasketMenuSharesTheTrayItemsAroundItsOptions)
{
    const QList<QAction *> tray = form.Tray->TrayMenu().actions();
    const qsizetype command = tray.indexOf(form.DropBasket->DropIndicatorAction);
    ASSERT_GE(command, 0);
    ASSERT_LT(command + 1, tray.size()) << "items follow the basket's command";
    // The basket's menu must hold the very same action objects as the tray's, with the options
    // submenu put in right after the basket's own command.
    const QList<QAction *> expected = tray.mid(0, command + 1) +
                                      QList<QAction *>{basket.BasketOptionsMenuItem->menuAction()} +
                                      tray.mid(command + 1);
    EXPECT_EQ(basket.BasketPopupMenu->actions(), expected);

    // The second entry is taken from the menu itself, so this fixes the other six and the total of
    // seven.
    EXPECT_EQ(basket.BasketOptionsMenuItem->actions(),
              (QList<QAction *>{basket.AutoSHMenuItem, basket.BasketOptionsMenuItem->actions().value(1),
                                basket.HighLightMenuItem, basket.HideLinesMenuItem, basket.ShowBMenuItem,
                                basket.NormalizeSizeMenuItem, basket.TranslucentMenuItem->menuAction()}));
    // Each entry joins object name, caption and data. The caption gives the transparency and the
    // data the opacity, which add up to 100, as in "&10% 90".
    QStringList transparency;
    for (const QAction *item : basket.TranslucentMenuItem->actions())
        transparency.append(item->objectName() + u' ' + item->text() + u' ' + item->data().toString());
    EXPECT_EQ(transparency,
              (QStringList{"N101 &10% 90", "N201 &20% 80", "N301 &30% 70", "N401 &40% 60", "N501 &50% 50",
                           "N601 &60% 40", "N701 &70% 30", "N801 &80% 20", "N901 &90% 10"}));
    EXPECT_EQ(basket.BasketOptionsMenuItem->title(), form.LanguageText(TLanguageSection::OtherForms, 31210));

    // An item of the tray's runs the main window's command: the empty add window.
    ASSERT_EQ(visibleWindow<TFileInfoForm>(), nullptr);
    // The tray's index also fits the basket's menu as long as the item stands before the inserted
    // options submenu; behind it, places shift by one.
    basket.BasketPopupMenu->actions().at(tray.indexOf(form.ListCommands->AddDownloadAction))->trigger();
    TFileInfoForm *window = visibleWindow<TFileInfoForm>();
    ASSERT_NE(window, nullptr);
    window->close();
}

TEST_F(BasketMenus, TheOptionsSwitchTransparencyAndButtonsAndAreMarkedAsTheyStand)
{
    // An opacity of 30 percent gives 30 * 255 / 100 = 76.5, cut to 76, while the setting stores
    // the percentage itself.
    transparencyItem(30)->trigger();
    EXPECT_EQ(basket.AlphaBlendValue, 76);
    EXPECT_NEAR(basket.windowOpacity(), 76 / 255.0, 0.01);
    EXPECT_EQ(created.setting("BAlphaBlend"), "30");

    ASSERT_EQ(basket.ButtonColumnWidth, TLinkDragDropForm::ButtonColumnCreated);
    basket.ShowBMenuItem->trigger();
    EXPECT_EQ(basket.ButtonColumnWidth, 0);
    EXPECT_EQ(created.setting("USBButtons"), "No");
    // Shrinks the window while the buttons are hidden, so that showing them again has to widen it
    // to at least 59.
    basket.resize(basket.minimumWidth(), basket.height());
    ASSERT_LT(basket.width(), 59);
    basket.ShowBMenuItem->trigger();
    EXPECT_EQ(basket.ButtonColumnWidth, 16);
    EXPECT_GE(basket.width(), 59);
    EXPECT_EQ(created.setting("USBButtons"), "");

    // The marks and enabled states are brought up to date by this signal, so emitting it stands in
    // for opening the menu.
    emit basket.BasketPopupMenu->aboutToShow();
    EXPECT_TRUE(basket.ShowBMenuItem->isChecked());
    EXPECT_TRUE(basket.HideLinesMenuItem->isChecked());
    EXPECT_TRUE(transparencyItem(30)->isChecked());
    EXPECT_FALSE(transparencyItem(70)->isChecked());
    EXPECT_TRUE(basket.TranslucentMenuItem->menuAction()->isVisible());
    EXPECT_TRUE(basket.NormalizeSizeMenuItem->isEnabled()) << "the window was narrowed";
    // Back at its normal size, the window leaves the item nothing to do, and the next opening
    // disables it.
    basket.NormalizeSizeMenuItem->trigger();
    emit basket.BasketPopupMenu->aboutToShow();
    EXPECT_FALSE(basket.NormalizeSizeMenuItem->isEnabled());

    // The switch has to reach both the options in memory and the stored settings.
    basket.AutoSHMenuItem->trigger();
    EXPECT_TRUE(form.ProgrammOptions->UseAutoShowHideForFloatingWindow);
    EXPECT_EQ(created.setting("UseAutoShowHideForFloatingWindow"), "1");
    basket.HideLinesMenuItem->trigger();
    EXPECT_EQ(created.setting("USBLines"), "No");
}

TEST_F(BasketMenus, TheDownloadMenuActsOnTheLineItOpenedOver)
{
    // The second and third figures are the size and the fetched amount, the fifth the ID, and the
    // last tells whether the download is scheduled.
    showLines({{"a.zip", 100, 10, 5, 31, 0}, {"b.zip", 200, 100, 5, 32, 1}, {"c.zip", 0, 0, 0, 33, 0}});
    EXPECT_EQ(basket.DownloadPopupMenuPopup(), basket.BasketPopupMenu) << "no line under the pointer yet";

    basket.PaintBoxMouseMove(linePoint(1));
    EXPECT_EQ(basket.PaintBoxPopupMenu, basket.DownloadPopupMenu);
    EXPECT_EQ(basket.DownloadPopupMenuPopup(), basket.DownloadPopupMenu);
    EXPECT_EQ(basket.DownloadPopupMenuTag, 32);
    EXPECT_EQ(basket.DownloadNameMenuItem->text(), "2. b.zip - 50%");
    EXPECT_TRUE(basket.SheduleMenuItem->isChecked());

    // Moving on to a button takes the line's menu away again.
    basket.PaintBoxMouseMove(buttonPoint(0));
    EXPECT_EQ(basket.PaintBoxPopupMenu, nullptr) << "the buttons have no menu";
    EXPECT_EQ(basket.PaintBoxHint, basket.TopButtonHint);
}

TEST_F(BasketMenus, DeletingFromTheDownloadMenuFollowsTheKeysAndTheQuestion)
{
    showLines({{"a.zip", 100, 10, 5, 31, 0}, {"b.zip", 200, 100, 5, 32, 0}});
    basket.PaintBoxMouseMove(linePoint(1));
    // Opening the menu ties it to download 32, and every case below acts on that tag.
    basket.DownloadPopupMenuPopup();
    struct Case
    {
        const char *name;
        Qt::KeyboardModifiers keys;
        bool ask;
        bool yes;
        QStringList boxes;
        QStringList deleted;
    };
    const QString withFile = form.MainText(14091);
    const QString withoutFile = form.MainText(14080);
    // Shift asks with the text about the file and passes true as the last argument; without keys
    // the other text and false are used. Ctrl with Alt neither asks nor deletes, and a No leaves
    // the list untouched after the question.
    const Case cases[] = {
        {"ctrl and alt", Qt::ControlModifier | Qt::AltModifier, true, true, {}, {}},
        {"shift, yes", Qt::ShiftModifier, true, true, {withFile}, {"DeleteByIDs(32 , false, true)"}},
        {"shift, no", Qt::ShiftModifier, true, false, {withFile}, {}},
        {"plain, yes", Qt::NoModifier, true, true, {withoutFile}, {"DeleteByIDs(32 , false, false)"}},
        {"not asked", Qt::NoModifier, false, true, {}, {"DeleteByIDs(32 , false, false)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        created.list->Duties.clear();
        form.ProgrammOptions->IAskWhenDelete = c.ask;
        ModalScript script;
        // One answer is enough, as no case shows more than one box.
        script.Answers = {c.yes};
        basket.DeleteMenuItemClick(c.keys);
        EXPECT_EQ(script.Boxes, c.boxes);
        // Filtered by name, so other calls noted by the list do not disturb the comparison.
        EXPECT_EQ(created.list->Duties.filter("DeleteByIDs"), c.deleted);
    }
}

TEST_F(BasketMenus, TheStartMenuListsTheDownloadsInEitherOrderAndStartsOrStopsThem)
{
    TDownloadFileData &paused = addDownload(form, 1, StatePaused);
    // The sizes sit on both sides of a unit change: exactly 1048576 bytes still read 1024.00 KB,
    // and one byte more reads 1.00 MB. 524289 is the smallest fetched amount that makes 50 percent
    // of 1048577; one byte less would be cut to 49.
    paused.Size = 1048576;
    TDownloadFileData &waiting = addDownload(form, 1, StateQueued);
    waiting.Size = 1048577;
    waiting.DownloadedSize = 524289;
    addDownload(form, 1, StateError);
    const QString of = form.MainText(13074);
    const QMap<QString, QString> captionOf{
        {paused.GetFileName(), paused.GetFileName() + " - 0% " + of + " 1024.00 KB"},
        {waiting.GetFileName(), waiting.GetFileName() + " - 50% " + of + " 1.00 MB"}};

    // Appending keeps the order of StartMenuInfo, while inserting at the beginning reverses it.
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append);
        form.ProgrammOptions->IAddItemToBegin = append;
        // The menu is filled anew on this signal, so the second pass must not show items left from
        // the first.
        emit basket.StartDownloadsPopupMenu->aboutToShow();
        ASSERT_TRUE(basket.StartMenuInfo);
        ASSERT_EQ(basket.StartMenuInfo->Count, 3);
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            const QString name = basket.StartMenuInfo->Items[size_t(i)].FileName;
            // A name missing from the map belongs to the failed download, whose size is unknown,
            // so its caption ends after the percent.
            expected.insert(append ? expected.size() : 0, captionOf.value(name, name + " - 0%"));
        }
        const QStringList shown = captions(*basket.StartDownloadsPopupMenu);
        EXPECT_EQ(shown.mid(0, 2), (QStringList{basket.StartMenuHeader, "-"}));
        EXPECT_EQ(shown.mid(2), expected);
        EXPECT_EQ(basket.StartDownloadsPopupMenu->defaultAction(),
                  basket.StartDownloadsPopupMenu->actions().value(0));
    }

    // Finds an item by the download ID in its data, so the order left by the last pass does not
    // matter. The header is skipped, as it stands for no download.
    const auto itemFor = [&](qint32 id) -> QAction * {
        for (QAction *item : basket.StartDownloadsPopupMenu->actions())
            if (!item->isSeparator() && item->data().toInt() == id &&
                item != basket.StartDownloadsPopupMenu->defaultAction())
                return item;
        return nullptr;
    };
    // A click does the opposite of what the download is doing: the waiting one is stopped, and the
    // paused one below is started through the list.
    itemFor(waiting.ID)->trigger();
    EXPECT_NE(waiting.State, StateQueued) << "a waiting download is stopped";
    itemFor(paused.ID)->trigger();
    EXPECT_EQ(created.list->Duties.filter("StartByIDs"),
              QStringList{QStringLiteral("StartByIDs(%1 , false, false)").arg(paused.ID)});
}

TEST_F(BasketMenus, TheLineHintShowsWhatIsKnownAndTheUsageHintOnlyUntilTheMenuFirstOpened)
{
    // The first entry has a known size and the second has 0, so its hint can give just the fetched
    // 5000 bytes, with neither a percent nor the word for "of".
    showLines({{"known.zip", 2048, 1024, 512, 41, 0}, {"unknown.zip", 0, 5000, 0, 42, 0}});
    const QString of = u' ' + form.MainText(13074) + u' ';
    basket.PaintBoxMouseMove(linePoint(1));
    EXPECT_TRUE(basket.PaintBoxHint.startsWith(basket.HintPreface));
    EXPECT_TRUE(basket.PaintBoxHint.contains("2. unknown.zip - " + form.SizeToText(2, 1, 5000) + ". "))
        << basket.PaintBoxHint.toStdString();
    EXPECT_FALSE(basket.PaintBoxHint.contains(of));

    basket.PaintBoxMouseMove(linePoint(0));
    // The expected text has two spaces after the percent sign, one from the literal and one from
    // the start of the joining word.
    EXPECT_TRUE(basket.PaintBoxHint.contains("1. known.zip - 50% " + of + form.SizeToText(2, 1, 2048)))
        << basket.PaintBoxHint.toStdString();

    // Opening the menu once shows that the user has found it. This is stored in ShowCUPHint, and
    // later hints start directly with the line's number.
    basket.DownloadPopupMenuPopup();
    EXPECT_EQ(created.setting("ShowCUPHint"), "No");
    basket.PaintBoxMouseMove(linePoint(0));
    EXPECT_TRUE(basket.PaintBoxHint.startsWith("1. known.zip")) << basket.PaintBoxHint.toStdString();
}

TEST_F(BasketMenus, TheButtonsRightClickedStepTheSpeedModeAndClickedOpenTheirMenus)
{
    // A step from mode 4 wraps round to 0, and the new mode is stored as well.
    form.ProgrammOptions->SpeedMode = 4;
    basket.PaintBoxMouseUp(Qt::RightButton, buttonPoint(0));
    EXPECT_EQ(form.ProgrammOptions->SpeedMode, 0);
    EXPECT_EQ(created.setting("SpeedMode"), "0");

    // The menu is still visible when the call returns, so it is opened without waiting for a
    // choice.
    basket.PaintBoxClick(buttonPoint(1));
    EXPECT_TRUE(basket.StartDownloadsPopupMenu->isVisible());
    basket.StartDownloadsPopupMenu->hide();
    basket.PaintBoxClick(buttonPoint(0));
    EXPECT_TRUE(basket.BasketPopupMenu->isVisible());
    basket.BasketPopupMenu->hide();
}

TEST_F(BasketMenus, ADroppedLinkOpensTheAddWindowWithTheTagsAPageMayGive)
{
    struct Case
    {
        const char *link;
        DragFormMenusAddOpening expected;
    };
    // The ".download" ending marks a link whose query part may carry tags. The mark and the tags
    // are cut from the address, and of the tags used here just the referer is passed on; savepath
    // and hidden are dropped. A link without the mark opens the window as it is.
    const Case cases[] = {
        {"http://h/f.zip?<referer>r</referer>.download",
         {"http://h/f.zip", "title", "<referer>r</referer>", true}},
        {"http://h/f.zip.download", {"http://h/f.zip", "title", "", true}},
        {"http://h/g.zip", {"http://h/g.zip", "title", "", true}},
        {"http://h/f.zip?<savepath>/srv/x</savepath><hidden>1</hidden><referer>r</referer>.download",
         {"http://h/f.zip", "title", "<referer>r</referer>", true}},
    };
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        opened.clear();
        basket.LinkDropped(dropOf(c.link, "title"));
        EXPECT_EQ(opened, QList<DragFormMenusAddOpening>{c.expected});
        EXPECT_TRUE(form.HandOverValues().Value("AddingURLOptions").isEmpty()) << "nothing left for the next";
        form.AddWindows().FreeAll();
    }
    // Caused by the last case, the one link here with a save folder and a hidden mark.
    EXPECT_TRUE(log.contains("Drop basket: a link's own save folder or hidden mark was left out"));
}

TEST_F(BasketMenus, MirrorsGoToTheOpenAddWindowOfTheirAddressButNeverToADownloadTheLinkNames)
{
    // This window stays open on purpose, to receive the mirrors of the next link with the same
    // address.
    basket.LinkDropped(dropOf("http://h/f.zip"));
    ASSERT_EQ(opened.size(), 1);
    basket.LinkDropped(dropOf("http://h/f.zip?<mirror1>http://m/f.zip</mirror1>.download"));
    EXPECT_EQ(opened.size(), 1) << "the open window takes the mirrors";
    EXPECT_EQ(mirrors.size(), 1);

    // The did tag names a download that really exists. Even so, the drop must open a new window
    // for its own address and leave the tag out of the options.
    const TDownloadFileData &download = addDownload(form);
    const QString named =
        QStringLiteral("http://h/other.zip?<did>%1</did><mirror1>http://m/f.zip</mirror1>.download")
            .arg(download.ID);
    basket.LinkDropped(dropOf(named));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].URL, "http://h/other.zip");
    EXPECT_FALSE(opened[1].Options.contains("did"));
}

TEST(BasketDrop, TheSaveFolderOfADroppedLinkIsTheCategorysNotThePagesOwn)
{
    // Uses the program's own add window in place of the recording one, so the fields the user
    // would see can be read.
    const CreatedForm created;
    auto &basket = *dynamic_cast<TLinkDragDropForm *>(created.form().DropBasket->DropBasketForm.get());
    basket.LinkDropped(
        dropOf("http://h/f.zip?<savepath>/srv/x</savepath><hidden>1</hidden><referer>r</referer>.download"));
    TFileInfoForm *window = visibleWindow<TFileInfoForm>();
    ASSERT_NE(window, nullptr) << "not added unseen";
    EXPECT_EQ(window->URLComboBox->currentText(), "http://h/f.zip");
    EXPECT_EQ(window->RefererEdit->text(), "r");
    // The folder field must be filled, but not from the page's tag.
    EXPECT_FALSE(window->SaveToComboBox->currentText().contains("/srv/x"));
    EXPECT_FALSE(window->SaveToComboBox->currentText().isEmpty());
    EXPECT_TRUE(created.form().HandOverValues().Value("AddingURLOptions").isEmpty());
    window->close();
}

TEST_F(BasketMenus, DroppedTextsWaitForTheTickAndFilesAreImportedOrAdded)
{
    // Text and HTML are not handled during the drop but kept for later. The leading 2 in the kept
    // text marks HTML, and the plain text is stored beside it.
    basket.LinkDropped(dropOf("<a href=\"http://h/a.zip\">a</a>", "a", TDragDropInfo::HTMLKind));
    EXPECT_EQ(form.PendingDroppedText, "2<a href=\"http://h/a.zip\">a</a>");
    EXPECT_EQ(form.PendingPlainText, "a");
    EXPECT_EQ(created.setting("UseAutoGetDescriptionFromIE"), "0");

    form.PendingDroppedText.clear();
    LogCapture log;
    // One character above the limit: nothing is kept, and the log gives the reason.
    basket.LinkDropped(dropOf(QString(16 * 1024 * 1024 + 1, u'x'), {}, TDragDropInfo::TextKind));
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
    EXPECT_TRUE(log.contains("more than 16 MiB"));

    // Shell drops arrive as a file list, which the link target leaves to the basket.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a b.zip"), QUrl::fromLocalFile("/tmp/c.zip"),
                   QUrl::fromLocalFile("/tmp/d.zip")});
    // Qt delivers a drop only to a widget that a drag entered.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&basket, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&basket, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The paths are kept as a text in which CR LF ends each one, the last included, and the space
    // in a name survives.
    EXPECT_EQ(form.PendingDroppedText, "/tmp/a b.zip\r\n/tmp/c.zip\r\n/tmp/d.zip\r\n");

    ModalScript script;
    // A single file takes another route than the list above. Its outer spaces are trimmed, and the
    // user gets a notice in place of an add window.
    basket.FilesDropped({" /tmp/a b.zip "});
    EXPECT_TRUE(opened.isEmpty()) << "a local file is no address to add";
    EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form.MainText(14573), "/tmp/a b.zip")});
}

TEST_F(BasketMenus, RowsOfTheSiteExplorersListAreTakenAndAdded)
{
    auto explorer = std::make_unique<FakeSiteExplorerForm>();
    // Taken before the ownership moves to the form; the object itself stays in place, so the
    // reference remains good.
    FakeSiteExplorerForm &fake = *explorer;
    form.Explorer->SiteExplorerForm = std::move(explorer);
    QWidget otherList;
    // The source is recognised by being the explorer's own list view; another widget or none at
    // all is refused.
    EXPECT_TRUE(basket.PaintBoxDragOver(&fake.ListView));
    EXPECT_FALSE(basket.PaintBoxDragOver(&otherList));
    EXPECT_FALSE(basket.PaintBoxDragOver(nullptr));
    basket.PaintBoxDragDrop();
    EXPECT_EQ(fake.Calls, QStringList{"AddURLs()"});
}

TEST_F(BasketMenus, TheLineCommandsActOnTheLinesDownloadOnlyWhileThereIsAList)
{
    TDownloadFileData &download = addDownload(form, 1, StateQueued);
    // The line carries the ID of a real download, so the menu's commands can find the record.
    showLines({{download.GetFileName(), 0, 0, 0, download.ID, 0}});
    basket.PaintBoxMouseMove(linePoint(0));
    basket.DownloadPopupMenuPopup();

    // Takes the list away without destroying it, so the download lives on. Both commands must then
    // do nothing, and the same two triggers below take effect once the list is back.
    auto list = std::exchange(form.DownloadList, nullptr);
    basket.SheduleMenuItem->trigger();
    basket.PauseMenuItem->trigger();
    form.DownloadList = std::move(list);
    EXPECT_EQ(download.Sheduled, 0);
    EXPECT_EQ(download.State, StateQueued);

    basket.SheduleMenuItem->trigger();
    EXPECT_EQ(download.Sheduled, 1);
    basket.PauseMenuItem->trigger();
    EXPECT_EQ(download.State, StatePaused);
}

TEST_F(BasketMenus, ClicksOnALineOrAButtonRunWhatIsUnderThePointer)
{
    TDownloadFileData &first = addDownload(form);
    TDownloadFileData &second = addDownload(form);
    showLines({{first.GetFileName(), 0, 0, 0, first.ID, 0}, {second.GetFileName(), 100, 50, 0, second.ID, 0}});

    // Follows the whole route: the move finds the line, the click turns it into an ID, and the
    // download with that ID shows its progress window.
    click(Qt::LeftButton, linePoint(1));
    EXPECT_TRUE(second.IsProgressWindowVisible());
    EXPECT_FALSE(first.IsProgressWindowVisible());
    click(Qt::LeftButton, linePoint(1));
    EXPECT_FALSE(second.IsProgressWindowVisible()) << "a second click hides it again";

    click(Qt::LeftButton, buttonPoint(0));
    EXPECT_TRUE(basket.BasketPopupMenu->isVisible());
    basket.BasketPopupMenu->hide();
    click(Qt::LeftButton, buttonPoint(1));
    EXPECT_TRUE(basket.StartDownloadsPopupMenu->isVisible());
    basket.StartDownloadsPopupMenu->hide();

    form.ProgrammOptions->SpeedMode = 4;
    // The same step from 4 to 0 as through the direct call, this time with Qt events, which also
    // shows that no menu comes up beside it.
    click(Qt::RightButton, buttonPoint(0));
    EXPECT_EQ(form.ProgrammOptions->SpeedMode, 0);
    EXPECT_EQ(created.setting("SpeedMode"), "0");
    EXPECT_FALSE(basket.BasketPopupMenu->isVisible()) << "the buttons open no menu on a right click";
    EXPECT_FALSE(basket.DownloadPopupMenu->isVisible());

    // A right click on a line opens its menu already tied to that download; 50 of 100 gives the
    // 50% in the caption.
    click(Qt::RightButton, linePoint(1));
    EXPECT_TRUE(basket.DownloadPopupMenu->isVisible());
    EXPECT_EQ(basket.DownloadPopupMenuTag, second.ID);
    EXPECT_EQ(basket.DownloadNameMenuItem->text(), "2. " + second.GetFileName() + " - 50%");
    basket.DownloadPopupMenu->hide();
}

TEST_F(BasketMenus, TheLowerButtonRightClickedStopsForAWhileAsTheHotKeyDoesAndStartsAgain)
{
    ModalScript script; // the notice of the first stop
    const TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    // The helper adds the record with its state already set, so the list has to count its states
    // again.
    created.list->ResetCounters();
    // Set by hand, as the timer that would otherwise drive the tick is silenced by the fixture.
    form.Tick->ActiveDownloads = 1;
    TTemporaryStop &stop = *form.TemporaryStop;
    stop.AutoTemporaryStartStopMenu->setChecked(true);

    click(Qt::RightButton, buttonPoint(1));
    // The stopped IDs are kept as text with a space after each, the same form that StartByIDs
    // takes.
    EXPECT_EQ(stop.TemporaryStoppedIDs, QString::number(running.ID) + u' ');
    EXPECT_TRUE(stop.AutoTemporaryStartStopMenu->isChecked()) << "the user's stop keeps the restart on return";
    EXPECT_FALSE(basket.BasketPopupMenu->isVisible());

    // With nothing running and IDs remembered, the same click now means start, and the memory is
    // emptied afterwards.
    form.Tick->ActiveDownloads = 0;
    click(Qt::RightButton, buttonPoint(1));
    EXPECT_TRUE(created.list->Duties.contains(QStringLiteral("StartByIDs(%1 , false, false)").arg(running.ID)))
        << created.list->Duties.join(u'|').toStdString();
    EXPECT_TRUE(stop.TemporaryStoppedIDs.isEmpty());
}

TEST_F(BasketMenus, PressesOnTheGraphAddWithAltShowOrMinimiseTheProgramAndOpenTheMenu)
{
    // Half the graph's height lies above the first line, so the presses meet neither a line nor,
    // at x 10, a button.
    const QPoint graph(10, basket.GraphHeight / 2);
    QTest::mouseClick(basket.PaintBox, Qt::LeftButton, Qt::AltModifier, graph);
    TFileInfoForm *window = visibleWindow<TFileInfoForm>();
    ASSERT_NE(window, nullptr) << "Alt with the left button adds a download";
    window->close();
    QTest::mouseClick(basket.PaintBox, Qt::LeftButton, {}, graph);
    EXPECT_EQ(visibleWindow<TFileInfoForm>(), nullptr) << "without Alt the press moves the basket";

    QTest::mouseClick(basket.PaintBox, Qt::RightButton, {}, graph);
    EXPECT_TRUE(basket.BasketPopupMenu->isVisible());
    basket.BasketPopupMenu->hide();

    ModalScript script;
    // The starting state is noted and not assumed: the first double click must change it and the
    // second bring it back.
    const bool shown = form.MainWindowShown();
    QTest::mouseDClick(basket.PaintBox, Qt::LeftButton, {}, graph);
    EXPECT_NE(form.MainWindowShown(), shown);
    QTest::mouseDClick(basket.PaintBox, Qt::LeftButton, {}, graph);
    EXPECT_EQ(form.MainWindowShown(), shown);
}

TEST_F(BasketMenus, TheBasketMenuOpeningBringsTheSharedTemporaryStopSubmenuUpToDate)
{
    // Written before the menu opens, since the submenu is expected to pick the value up at that
    // moment.
    form.Settings->WriteSetting(QStringLiteral("UsrDateTimeForStart_TemporaryStartStopDownloads"), "45");
    addDownload(form, 1, StateQueued);
    created.list->ResetCounters();
    form.Tick->ActiveDownloads = 1;
    const TTemporaryStop &stop = *form.TemporaryStop;
    QAction *entry = stop.TemporaryStartStopMenu->menuAction();
    // The entry is the same object the tray's menu shows, so opening the basket's menu has to
    // refresh it too.
    ASSERT_TRUE(basket.BasketPopupMenu->actions().contains(entry));
    EXPECT_FALSE(stop.LastUserTime_TemporaryStartStopMenu->isVisible());

    click(Qt::LeftButton, buttonPoint(0));
    ASSERT_TRUE(basket.BasketPopupMenu->isVisible());
    // The accelerator mark is taken out first, so the comparison does not depend on which letter
    // carries it.
    EXPECT_EQ(WithoutMnemonic(entry->text()), QStringLiteral("Stop all for a while (1)"));
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(stop.LastUserTime_TemporaryStartStopMenu->isVisible()) << "the third level too";
    EXPECT_EQ(stop.LastUserTime_TemporaryStartStopMenu->text(), "45 " + form.KeptTexts[11305]);
    basket.BasketPopupMenu->hide();
}

TEST_F(BasketMenus, DragsDroppedOnTheBasketReachItsDropHandling)
{
    QMimeData link;
    // In this format the address and the title are separated by a line break, and the title ends
    // up as the comment.
    link.setData("text/x-moz-url", "http://h/f.zip?<referer>r</referer>.download\ntitle");
    EXPECT_TRUE(drop(link));
    EXPECT_EQ(opened,
              (QList<DragFormMenusAddOpening>{{"http://h/f.zip", "title", "<referer>r</referer>", true}}));
    form.AddWindows().FreeAll();

    QMimeData html;
    // Carries both forms, as browsers do. The HTML is what gets handled, and the plain text is
    // kept beside it.
    html.setHtml("<a href=\"http://h/a.zip\">a</a>");
    html.setText("a");
    EXPECT_TRUE(drop(html));
    EXPECT_EQ(form.PendingDroppedText, "2<a href=\"http://h/a.zip\">a</a>");
    EXPECT_EQ(form.PendingPlainText, "a");
    EXPECT_EQ(created.setting("UseAutoGetDescriptionFromIE"), "0");

    LogCapture log;
    // Exactly 16 MiB is still taken, and the kept text is one longer for the mark of its kind; one
    // character more leaves it empty.
    for (const qsizetype size : {qsizetype(16 * 1024 * 1024), qsizetype(16 * 1024 * 1024 + 1)}) {
        SCOPED_TRACE(size);
        form.PendingDroppedText.clear();
        QMimeData text;
        text.setText(QString(size, u'x'));
        drop(text);
        EXPECT_EQ(form.PendingDroppedText.size(), size <= 16 * 1024 * 1024 ? size + 1 : 0);
    }
    // One message for two drops shows that the text at the limit passed without a complaint.
    EXPECT_EQ(log.Messages.filter("more than 16 MiB").size(), 1);

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/one.zip")});
    opened.clear();
    ModalScript script;
    EXPECT_TRUE(drop(file));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(script.Boxes.size(), 1);
}

// Of the addresses a drag lists only the first is added; the user is told which were not, and a browser's
// link that the list repeats leaves nothing untold.
TEST_F(BasketMenus, AddressesADropLeavesAreNamed)
{
    ModalScript script;
    QMimeData links;
    // The first address is opened and the other three are named with their count. The local file
    // among them is neither counted nor named.
    links.setUrls({QUrl("http://h/a.zip"), QUrl("http://h/b.zip"), QUrl::fromLocalFile("/tmp/x.zip"),
                   QUrl("ftp://h/c.zip"), QUrl("http://h/d.zip")});
    EXPECT_TRUE(drop(links));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].URL, "http://h/a.zip");
    EXPECT_EQ(script.Boxes, QStringList{FormatTemplate(form.MainText(14572), "3",
                                                       "http://h/b.zip\r\nftp://h/c.zip\r\nhttp://h/d.zip")});
    form.AddWindows().FreeAll();

    script.Boxes.clear();
    QMimeData browserLink;
    // The same link in two spellings: here with a bare space, while a QUrl writes it as %20. They
    // must be seen as equal, or the user would be told of an address that was in fact added.
    browserLink.setData("text/x-moz-url", "http://h/e f.zip\ntitle");
    browserLink.setUrls({QUrl("http://h/e f.zip")});
    EXPECT_TRUE(drop(browserLink));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_TRUE(script.Boxes.isEmpty()) << script.Boxes.join(u'|').toStdString();
}

TEST_F(BasketMenus, RowsDraggedFromTheSiteExplorersListAreAddedAndRowsOfOtherListsRefused)
{
    auto explorer = std::make_unique<FakeSiteExplorerForm>();
    FakeSiteExplorerForm &fake = *explorer;
    fake.ListView.setObjectName("FileList");
    form.Explorer->SiteExplorerForm = std::move(explorer);
    QWidget otherList;
    otherList.setObjectName("OtherList");
    // These events come from no running drag and so have no source widget; the data itself has to
    // say which list the rows belong to.
    const auto rowsOf = [](const QWidget &list) {
        auto data = std::make_unique<QMimeData>();
        data->setData(ExplorerRowsMimeType, ExplorerRowsSource(list));
        return data;
    };

    // The temporary data lives until the end of the statement, and so past both events.
    EXPECT_FALSE(drop(*rowsOf(otherList)));
    QMimeData unnamed;
    // Data that names no list is refused like that of a foreign one.
    unnamed.setData(ExplorerRowsMimeType, "");
    EXPECT_FALSE(drop(unnamed));
    EXPECT_TRUE(fake.Calls.isEmpty());

    EXPECT_TRUE(drop(*rowsOf(fake.ListView)));
    EXPECT_EQ(fake.Calls, QStringList{"AddURLs()"});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(BasketMenus, ALinkWithoutTheMarkFirstAnswersAnOpenQuestionAboutItsFile)
{
    const TMessageBox question{.Icon = MessageBoxQuestion,
                               .Caption = "C",
                               .Text = "T",
                               .CountdownSeconds = 30,
                               .Buttons = "YES NO",
                               .DefaultButton = "NO"};
    // The question blocks until it is answered, so the drops are queued here and run once its
    // event loop is turning.
    QTimer::singleShot(0, [this] {
        basket.LinkDropped(dropOf("http://h/setup.exe.download"));
        // No mark, but the same file name as the address in question: this link becomes the answer
        // and opens no window.
        basket.LinkDropped(dropOf("http://mirror/pub/setup.exe"));
    });
    // Passed by reference and replaced with the address that answered.
    QString link = "http://example.org/dir/setup.exe";
    form.AskAboutIgnoredURL(question, link);
    EXPECT_EQ(link, "http://mirror/pub/setup.exe");
    EXPECT_EQ(opened, (QList<DragFormMenusAddOpening>{{"http://h/setup.exe", "", "", true}}))
        << "only the marked link is added";
}

TEST_F(BasketMenus, TheDownloadMenuShowsTheMainWindowsCaptionsAndShowsCopiesOrOpensTheLinesDownload)
{
    const TListCommands &commands = *form.ListCommands;
    // Each item is paired with the main window's action of the same purpose, whose caption it must
    // repeat.
    for (const auto &[item, command] :
         {std::pair{basket.PauseMenuItem, commands.PauseAction}, std::pair{basket.DeleteMenuItem, commands.DeleteAction},
          std::pair{basket.SheduleMenuItem, form.Scheduler->SheduleFileAction},
          std::pair{basket.CopyURLMenuItem, commands.CopyURLAction},
          std::pair{basket.PropertiesMenuItem, commands.PropertiesAction}}) {
        SCOPED_TRACE(item->objectName().toStdString());
        EXPECT_EQ(item->text(), TMainForm::ActionCaption(command));
    }
    const auto text = [this](int id) { return form.LanguageText(TLanguageSection::OtherForms, id); };
    EXPECT_EQ((QStringList{basket.HideLinesMenuItem->text(), basket.NormalizeSizeMenuItem->text(),
                           basket.TranslucentMenuItem->title(), basket.ShowBMenuItem->text(),
                           basket.AutoSHMenuItem->text(), basket.HighLightMenuItem->text()}),
              (QStringList{text(31211), text(31212), text(31213), text(31217), text(31218), text(31219)}));

    TDownloadFileData &download = addDownload(form);
    showLines({{download.GetFileName(), 0, 0, 0, download.ID, 0}});
    basket.PaintBoxMouseMove(linePoint(0));
    basket.DownloadPopupMenuPopup();
    // Triggered twice on purpose: a click on the line would hide the window again, while this
    // command leaves it shown.
    basket.DownloadNameMenuItem->trigger();
    basket.DownloadNameMenuItem->trigger();
    EXPECT_TRUE(download.IsProgressWindowVisible()) << "shown, not toggled";
    basket.CopyURLMenuItem->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), download.URL);
    ModalScript script;
    basket.PropertiesMenuItem->trigger();
    // Compared by pointer: the properties open in the form's StartUpWindow, the one dialog to
    // appear.
    EXPECT_EQ(script.Others, QList<const QDialog *>{form.AddWindows().StartUpWindow});
}
