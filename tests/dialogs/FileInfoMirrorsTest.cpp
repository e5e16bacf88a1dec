// The add-download window's mirror list: the main row, adding, editing, deleting, exchanging, moving,
// sorting, pinging, copying, drops and the mirror search.
#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

#include "FakeServices.h"
#include "TestFolders.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MirrorRows.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/ProgrammOptions.h"
#include "support/EventLoop.h"
#include "transfer/PingThread.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int pingBoundMs = 30000;
const QString mainURL = u"http://127.0.0.1/a.zip"_s;

QString duplicateMessage()
{
    return u"ShowMessageBox(0, Error, Already listed, 30, OK, OK)"_s;
}

QString invalidMessage()
{
    return u"ShowMessageBox(1, Invalid address, Not valid, 30, OK, OK)"_s;
}

// A drag of data over the widget as Qt delivers it, then the drop.
void dragAndDrop(QWidget *widget, QMimeData *data)
{
    const QPoint inside(5, 5);
    QDragEnterEvent enter(inside, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    if (!enter.isAccepted())
        return;
    QDragMoveEvent move(inside, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    if (!move.isAccepted())
        return;
    QDropEvent drop(QPointF(inside), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
}

} // namespace

class FileInfoMirrorsTest : public ::testing::Test
{
protected:
    FileInfoMirrorsTest()
    {
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &list;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        const std::pair<std::pair<TLanguageSection, int>, QString> texts[] = {
            {{TLanguageSection::UserMessages, 14110}, u"Invalid address"_s},
            {{TLanguageSection::UserMessages, 14111}, u"Not valid"_s},
            {{TLanguageSection::GeneralMessages, 13052}, u"Error"_s},
            {{TLanguageSection::OtherForms, 30346}, u"Already listed"_s},
            {{TLanguageSection::OtherForms, 30347}, u"Add mirror"_s},
            {{TLanguageSection::OtherForms, 30348}, u"Mirror:"_s},
            {{TLanguageSection::OtherForms, 30349}, u"Edit mirror"_s},
        };
        for (const auto &[key, text] : texts)
            mainForm.LanguageTexts[key] = text;
        services.MainWindow.CategoryTree = &categories;
        list.SchedulerGate = 0;
    }
    void open(const QString &url, const QString &mirrors = QString())
    {
        form.Execute(TAddRequest{.URL = url, .Modeless = true, .LastOfBatch = true, .MirrorsText = mirrors});
        ASSERT_TRUE(form.isVisible());
        form.AdvSpeedButtonClick(TFileInfoForm::TPanelRequest::OpenQuietly);
        form.AdditionalPageControl->setCurrentWidget(form.MirrorsTabSheet);
    }
    void typeURL(const QString &url)
    {
        form.URLComboBox->lineEdit()->setText(url);
        emit form.URLComboBox->lineEdit()->textEdited(url);
    }
    QTreeWidgetItem *row(int index) const { return form.MirrorsListView->topLevelItem(index); }
    void select(int index) { form.MirrorsListView->setCurrentItem(row(index)); }
    // Each row as "number|URL|proximity".
    QStringList rows() const
    {
        QStringList texts;
        for (int index = 0; index < form.MirrorsListView->topLevelItemCount(); ++index)
            texts.append(row(index)->text(0) + u'|' + row(index)->text(1) + u'|' + row(index)->text(2));
        return texts;
    }
    int selectedRow() const
    {
        const QList<QTreeWidgetItem *> selected = form.MirrorsListView->selectedItems();
        return selected.isEmpty() ? -1 : form.MirrorsListView->indexOfTopLevelItem(selected.first());
    }
    void addByInput(const std::optional<QString> &answer)
    {
        mainForm.PickersFake.InputAnswers.append(answer);
        form.AddMirrorAction->trigger();
    }
    QString lastMessage() const
    {
        const QStringList boxes = services.MainWindow.callsStartingWith(u"ShowMessageBox("_s);
        return boxes.isEmpty() ? QString() : boxes.last();
    }
    TDownloadFileData *added() const { return list.Items.empty() ? nullptr : list.Items.back().get(); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList list{&options};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoMirrorsTest, TheFirstMirrorBringsTheBoldMainRowAndDuplicatesOrInvalidTextsChangeNothing)
{
    open(mainURL);
    EXPECT_EQ(form.MirrorsListView->topLevelItemCount(), 0);
    services.MainWindow.Clipboard = u" http://127.0.0.2/a.zip "_s;
    addByInput(u"http://127.0.0.2/a.zip"_s);
    EXPECT_EQ(mainForm.PickersFake.Calls.last(),
              u"InputQuery(Add mirror, Mirror:, http://127.0.0.2/a.zip)"_s);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.2/a.zip|"_s}));
    EXPECT_TRUE(row(0)->font(1).bold());
    EXPECT_FALSE(row(1)->font(1).bold());
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(form.MirrorsListView->currentItem(), row(1));

    const struct
    {
        const char *name;
        QString answer;
        QString message;
    } refused[] = {
        {"the main URL", mainURL, duplicateMessage()},
        {"a listed mirror", u"http://127.0.0.2/a.zip"_s, duplicateMessage()},
        {"no address", u"just some words"_s, invalidMessage()},
    };
    const QStringList before = rows();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        services.MainWindow.Calls.clear();
        addByInput(c.answer);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(rows(), before);
    }

    // The clipboard is proposed only when it holds an address other than the main one; cancelling adds
    // nothing.
    services.MainWindow.Calls.clear();
    services.MainWindow.Clipboard = mainURL;
    addByInput(std::nullopt);
    EXPECT_EQ(mainForm.PickersFake.Calls.last(), u"InputQuery(Add mirror, Mirror:, )"_s);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox("_s).isEmpty());

    addByInput(u"ftp://127.0.0.3/a.zip"_s);
    EXPECT_EQ(rows().last(), u"2|ftp://127.0.0.3/a.zip|"_s);
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(FileInfoMirrorsTest, TheWindowStaysInSightWhileItsInputBoxesAreOpen)
{
    open(mainURL, u"http://127.0.0.2/b.zip"_s);
    QList<bool> shown;
    mainForm.PickersFake.WhileInputOpen = [&] { shown.append(form.isVisible()); };
    addByInput(std::nullopt);
    select(1);
    mainForm.PickersFake.InputAnswers = {std::nullopt};
    form.EditMirrorAction->trigger();
    EXPECT_EQ(shown, (QList<bool>{true, true}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(rows().last(), u"1|http://127.0.0.2/b.zip|"_s) << "a cancelled edit keeps the row";
}

TEST_F(FileInfoMirrorsTest, DeletingTheMainRowPromotesTheFirstMirrorAndTheLastMirrorTakesTheMainRowAlong)
{
    open(mainURL, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip\r\n\r\nhttp://127.0.0.4/d.zip"_s);
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.2/b.zip|"_s,
                                   u"2|http://127.0.0.3/c.zip|"_s, u"3|http://127.0.0.4/d.zip|"_s}));
    select(0);
    form.DeleteMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.2/b.zip"_s);
    EXPECT_EQ(rows(), (QStringList{u"|http://127.0.0.2/b.zip|"_s, u"1|http://127.0.0.3/c.zip|"_s,
                                   u"2|http://127.0.0.4/d.zip|"_s}));
    EXPECT_TRUE(row(0)->font(1).bold());
    EXPECT_GE(selectedRow(), 0);

    select(1);
    form.DeleteMirrorAction->trigger();
    EXPECT_EQ(rows(), (QStringList{u"|http://127.0.0.2/b.zip|"_s, u"1|http://127.0.0.4/d.zip|"_s}));
    select(1);
    form.DeleteMirrorAction->trigger();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.2/b.zip"_s);
    EXPECT_TRUE(form.MirrorsText().isEmpty());
    EXPECT_FALSE(form.DeleteMirrorAction->isEnabled());
}

TEST_F(FileInfoMirrorsTest, EditingChecksTheNewAddressAgainstTheOtherRowsAndTheMainRowFollowsTheURLBox)
{
    open(mainURL, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip"_s);
    select(1);
    mainForm.PickersFake.InputAnswers = {u"http://127.0.0.3/c.zip"_s, u"nonsense"_s,
                                         u"http://127.0.0.2/b.zip"_s, u"http://127.0.0.5/e.zip"_s};
    for (int attempt = 0; attempt < 3; ++attempt)
        form.EditMirrorAction->trigger();
    EXPECT_EQ(mainForm.PickersFake.Calls.first(),
              u"InputQuery(Edit mirror, Mirror:, http://127.0.0.2/b.zip)"_s);
    EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox("_s),
              (QStringList{duplicateMessage(), invalidMessage()}))
        << "an unchanged answer is no error";
    form.EditMirrorAction->trigger();
    EXPECT_EQ(row(1)->text(1), u"http://127.0.0.5/e.zip"_s);

    // Editing the main row changes the main URL.
    select(0);
    mainForm.PickersFake.InputAnswers = {u"http://127.0.0.6/f.zip"_s};
    form.EditMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.6/f.zip"_s);

    // Typing in the URL box carries row 0 along.
    typeURL(u"http://127.0.0.7/g.zip"_s);
    EXPECT_EQ(row(0)->text(1), u"http://127.0.0.7/g.zip"_s);
}

TEST_F(FileInfoMirrorsTest, ExchangeSwapsWithTheMainRowOrDropsTheRowWhenTheOldMainURLIsListedAlready)
{
    open(u"http://127.0.0.1/a.zip"_s, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip"_s);
    form.PingResult(u"127.0.0.1"_s, QString(), 5);
    form.PingResult(u"127.0.0.2"_s, QString(), 12);
    select(0);
    EXPECT_FALSE(form.ExchangeMirrorAction->isEnabled());
    select(1);
    ASSERT_TRUE(form.ExchangeMirrorAction->isEnabled());
    form.ExchangeMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.2/b.zip"_s);
    EXPECT_EQ(rows(), (QStringList{u"|http://127.0.0.2/b.zip|12 ms"_s, u"1|http://127.0.0.1/a.zip|5 ms"_s,
                                   u"2|http://127.0.0.3/c.zip|"_s}));

    // The main URL typed equal to mirror 1: exchanging mirror 2 leaves that one listed once.
    typeURL(u"http://127.0.0.1/a.zip"_s);
    select(2);
    form.ExchangeMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.3/c.zip"_s);
    EXPECT_EQ(rows(), (QStringList{u"|http://127.0.0.3/c.zip|"_s, u"1|http://127.0.0.1/a.zip|5 ms"_s}));

    // Without a valid main URL nothing is exchanged.
    typeURL(u"not an address"_s);
    select(1);
    form.ExchangeMirrorAction->trigger();
    EXPECT_EQ(row(1)->text(1), u"http://127.0.0.1/a.zip"_s);
    typeURL(QString());
    EXPECT_FALSE(form.ExchangeMirrorAction->isEnabled());
}

TEST_F(FileInfoMirrorsTest, MovingKeepsTheNumbersAndRowOneMovedUpBecomesTheMainURL)
{
    open(mainURL, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip"_s);
    form.PingResult(u"127.0.0.3"_s, QString(), 7);
    select(2);
    EXPECT_FALSE(form.DownMirrorAction->isEnabled());
    ASSERT_TRUE(form.UpMirrorAction->isEnabled());
    form.UpMirrorAction->trigger();
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.3/c.zip|7 ms"_s,
                                   u"2|http://127.0.0.2/b.zip|"_s}));
    EXPECT_EQ(selectedRow(), 1);
    form.UpMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.3/c.zip"_s);
    EXPECT_EQ(rows().first(), u"|http://127.0.0.3/c.zip|7 ms"_s);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_FALSE(form.UpMirrorAction->isEnabled());
    form.DownMirrorAction->trigger();
    EXPECT_EQ(form.URLComboBox->currentText(), mainURL);
}

TEST_F(FileInfoMirrorsTest, TheListsKeysAddDeleteCopyAndMove)
{
    open(mainURL, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip"_s);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.MirrorsListView->setFocus();
    select(1);

    QTest::keyClick(form.MirrorsListView, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(row(2)->text(1), u"http://127.0.0.2/b.zip"_s);
    EXPECT_EQ(selectedRow(), 2);
    QTest::keyClick(form.MirrorsListView, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(row(1)->text(1), u"http://127.0.0.2/b.zip"_s);

    QTest::keyClick(form.MirrorsListView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(services.MainWindow.Clipboard, u"http://127.0.0.2/b.zip"_s);
    EXPECT_EQ(mainForm.OwnClipboardText, u"http://127.0.0.2/b.zip"_s);

    QTest::keyClick(form.MirrorsListView, Qt::Key_Delete);
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.3/c.zip|"_s}));

    mainForm.PickersFake.InputAnswers = {u"http://127.0.0.4/d.zip"_s};
    QTest::keyClick(form.MirrorsListView, Qt::Key_Insert);
    EXPECT_EQ(rows().last(), u"2|http://127.0.0.4/d.zip|"_s);
}

TEST(MirrorRowOrder, RowZeroStaysEqualURLsIgnoreCaseAndMeasuredTimesComeFirstByNumber)
{
    const struct
    {
        int column;
        TMirrorRow a, b;
        int order; // the sign
    } cases[] = {
        {1, {0, u"http://z"_s, {}}, {1, u"http://a"_s, {}}, 0},
        {2, {1, {}, u"Timeout"_s}, {0, {}, u"3 ms"_s}, 0},
        {1, {1, u"http://B.example/"_s, {}}, {2, u"http://a.example/"_s, {}}, 1},
        {1, {1, u"HTTP://A.example/"_s, {}}, {2, u"http://a.example/"_s, {}}, 0},
        {2, {1, {}, u"12 ms"_s}, {2, {}, u"130 ms"_s}, -1},
        {2, {1, {}, u"130 ms"_s}, {2, {}, u"12 ms"_s}, 1},
        {2, {1, {}, u"130 ms"_s}, {2, {}, u"Timeout"_s}, -1},
        {2, {1, {}, u"ICMP Error: 101"_s}, {2, {}, u"1 ms"_s}, 1},
        {2, {1, {}, u"Timeout"_s}, {2, {}, u"DNS Error: 2"_s}, 0},
        {2, {1, {}, u"x ms"_s}, {2, {}, u"1 ms"_s}, 0},
        {2, {1, {}, QString()}, {2, {}, u"1 ms"_s}, 1},
        {0, {1, u"http://b"_s, u"1 ms"_s}, {2, u"http://a"_s, u"2 ms"_s}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            (c.a.URL + u' ' + c.a.Proximity + u" / "_s + c.b.URL + u' ' + c.b.Proximity).toStdString());
        const int order = CompareMirrorRows(c.a, c.b, c.column);
        EXPECT_EQ((order > 0) - (order < 0), c.order);
    }
}

TEST_F(FileInfoMirrorsTest, AHeaderClickSortsTheMirrorsBelowTheMainRowAndKeepsTheSelection)
{
    open(
        u"http://127.0.0.9/a.zip"_s,
        u"http://127.0.0.4/d.zip\r\nHTTP://127.0.0.2/B.zip\r\nhttp://127.0.0.3/c.zip\r\nhttp://127.0.0.5/e.zip"_s);
    form.PingResult(u"127.0.0.9"_s, QString(), 999);
    form.PingResult(u"127.0.0.4"_s, u"ICMP Error: 11010"_s, 0);
    form.PingResult(u"127.0.0.2"_s, QString(), 130);
    form.PingResult(u"127.0.0.3"_s, u"ICMP Error: 101"_s, 0);
    form.PingResult(u"127.0.0.5"_s, QString(), 12);
    select(3);
    QHeaderView *header = form.MirrorsListView->header();
    const auto clickColumn = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };

    clickColumn(2);
    EXPECT_EQ(form.MirrorSortColumn, 2);
    EXPECT_EQ(rows(),
              (QStringList{u"|http://127.0.0.9/a.zip|999 ms"_s, u"1|http://127.0.0.5/e.zip|12 ms"_s,
                           u"2|HTTP://127.0.0.2/B.zip|130 ms"_s, u"3|http://127.0.0.4/d.zip|Timeout"_s,
                           u"4|http://127.0.0.3/c.zip|ICMP Error: 101"_s}));
    EXPECT_EQ(row(selectedRow())->text(1), u"http://127.0.0.3/c.zip"_s);
    EXPECT_TRUE(row(0)->font(1).bold());
    EXPECT_FALSE(row(4)->font(1).bold());

    clickColumn(1);
    EXPECT_EQ(rows(),
              (QStringList{u"|http://127.0.0.9/a.zip|999 ms"_s, u"1|HTTP://127.0.0.2/B.zip|130 ms"_s,
                           u"2|http://127.0.0.3/c.zip|ICMP Error: 101"_s,
                           u"3|http://127.0.0.4/d.zip|Timeout"_s, u"4|http://127.0.0.5/e.zip|12 ms"_s}));
    clickColumn(0);
    EXPECT_EQ(row(1)->text(1), u"HTTP://127.0.0.2/B.zip"_s);
    EXPECT_EQ(form.URLComboBox->currentText(), u"http://127.0.0.9/a.zip"_s);
}

TEST_F(FileInfoMirrorsTest, APingAnswerFillsEveryRowOnItsHost)
{
    open(u"http://127.0.0.2/a.zip"_s, u"ftp://127.0.0.2/pub/a.zip\r\nhttp://127.0.0.3/a.zip"_s);
    form.PingResult(u"127.0.0.2"_s, u"ICMP Error: 11010"_s, 0);
    EXPECT_EQ(rows(),
              (QStringList{u"|http://127.0.0.2/a.zip|Timeout"_s, u"1|ftp://127.0.0.2/pub/a.zip|Timeout"_s,
                           u"2|http://127.0.0.3/a.zip|"_s}));
    form.PingResult(u"127.0.0.3"_s, u"DNS Error: 1"_s, 0);
    EXPECT_EQ(row(2)->text(2), u"DNS Error: 1"_s);
    form.PingResult(u"127.0.0.2"_s, QString(), 0);
    EXPECT_EQ(row(1)->text(2), u"0 ms"_s);
}

TEST_F(FileInfoMirrorsTest, APingOfLoopbackFillsATimeAndAnswersForAFreedWindowOrAnEarlierListAreDropped)
{
    const QString pinged = u"http://127.0.0.1/a.zip\r\nhttp://127.0.0.1/b.zip"_s;
    auto freed = std::make_unique<TFileInfoForm>(mainForm);
    freed->Execute(TAddRequest{.URL = u"http://127.0.0.1/z.zip"_s, .Modeless = true, .MirrorsText = pinged});
    freed->PingAction->trigger();
    freed.reset();

    open(u"http://127.0.0.1/main.zip"_s, pinged);
    ASSERT_TRUE(form.PingAction->isEnabled());
    form.PingAction->trigger();
    const auto answered = [&] {
        return services.MainWindow.wasCalled(u"ShowMessageBox"_s) || row(0)->text(2).endsWith(u" ms"_s);
    };
    ASSERT_TRUE(waitUntil(answered, pingBoundMs));
    if (services.MainWindow.wasCalled(u"ShowMessageBox"_s)) {
        // This machine lets the process open no ICMP socket: the user is told instead.
        EXPECT_TRUE(lastMessage().contains(u"Error getting ICMP function address"_s));
        return;
    }
    EXPECT_EQ(row(1)->text(2), row(0)->text(2));
    EXPECT_EQ(row(2)->text(2), row(0)->text(2));

    // A ping of the list before it was refilled answers into nothing; a ping started after it is the
    // marker that the earlier answer had its turn.
    form.PingAction->trigger();
    form.SetMirrorsFromText(pinged);
    QObject owner;
    bool markerAnswered = false;
    TThreadedPing::Start(
        &owner, [&](QObject *, const QString &, const QString &, qint32) { markerAnswered = true; },
        u"127.0.0.1"_s);
    ASSERT_TRUE(waitUntil([&] { return markerAnswered; }, pingBoundMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{u"|http://127.0.0.1/main.zip|"_s, u"1|http://127.0.0.1/a.zip|"_s,
                                   u"2|http://127.0.0.1/b.zip|"_s}));
}

TEST_F(FileInfoMirrorsTest, AddMirrorURLsAddsOnlyUnlistedLinesAndMirrorExistsSkipsTheGivenRow)
{
    open(mainURL);
    EXPECT_EQ(form.AddMirrorURLs(mainURL), 0);
    EXPECT_EQ(form.MirrorsListView->topLevelItemCount(), 0) << "no main row without a mirror";
    EXPECT_EQ(form.AddMirrorURLs(u"http://127.0.0.2/b.zip"_s), 1);
    EXPECT_EQ(
        form.AddMirrorURLs(u"http://127.0.0.3/c.zip\r\nhttp://127.0.0.2/b.zip\nhttp://127.0.0.4/d.zip"_s), 2);
    EXPECT_EQ(form.AddMirrorURLs(mainURL + u"\r\nhttp://127.0.0.5/e.zip\r\nhttp://127.0.0.5/e.zip"_s), 1);
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.2/b.zip|"_s,
                                   u"2|http://127.0.0.3/c.zip|"_s, u"3|http://127.0.0.4/d.zip|"_s,
                                   u"4|http://127.0.0.5/e.zip|"_s}));
    EXPECT_TRUE(form.MirrorExists(u"http://127.0.0.3/c.zip"_s, -1));
    EXPECT_FALSE(form.MirrorExists(u"http://127.0.0.3/c.zip"_s, 2));
    EXPECT_TRUE(form.MirrorExists(u"http://127.0.0.3/c.zip"_s, 3));
    EXPECT_FALSE(form.MirrorExists(mainURL, -1)) << "row 0 is no mirror";
    EXPECT_FALSE(form.MirrorExists(u"HTTP://127.0.0.3/c.zip"_s, -1));
}

TEST_F(FileInfoMirrorsTest, ALinkDroppedOnTheListIsAddedAndPlainTextIsNot)
{
    open(mainURL);
    QWidget *target = form.MirrorsListView->viewport();
    QMimeData text;
    text.setText(u"http://127.0.0.2/text.zip"_s);
    dragAndDrop(target, &text);
    EXPECT_EQ(form.MirrorsListView->topLevelItemCount(), 0);

    QMimeData link;
    link.setData(u"text/uri-list"_s, "http://127.0.0.3/link.zip\r\n");
    dragAndDrop(target, &link);
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.3/link.zip|"_s}));
    EXPECT_TRUE(mainForm.PickersFake.Calls.isEmpty());
    EXPECT_TRUE(form.DroppedMirrorURL.isEmpty());

    // The main URL with the program's marker and mirror options hands the options to the main window.
    QMimeData marked;
    const QString markedLink = mainURL + u"?<mirrors>http://127.0.0.4/m.zip</mirrors>.download\nA title"_s;
    marked.setData(u"text/x-moz-url"_s,
                   QByteArray(reinterpret_cast<const char *>(markedLink.utf16()), markedLink.size() * 2));
    mainForm.MirrorsFromOptionsTaken = true;
    dragAndDrop(target, &marked);
    EXPECT_EQ(mainForm.callsStartingWith(u"AddMirrorsFromOptions"_s),
              QStringList{u"AddMirrorsFromOptions("_s + mainURL +
                          u", <mirrors>http://127.0.0.4/m.zip</mirrors>)"_s});
    EXPECT_EQ(form.MirrorsListView->topLevelItemCount(), 2);
    EXPECT_TRUE(services.MainWindow.callsStartingWith(u"ShowMessageBox("_s).isEmpty());
}

// Of several links dropped on the list one becomes a mirror; the user is told which others were not taken.
TEST_F(FileInfoMirrorsTest, TheLinksADropLeavesAreNamed)
{
    mainForm.LanguageTexts[{TLanguageSection::UserMessages, 14572}] = u"Not taken, %1: %2"_s;
    open(mainURL);
    QMimeData links;
    links.setData(u"text/uri-list"_s, "http://127.0.0.3/a.zip\r\nhttp://127.0.0.4/b.zip\r\nhttp://127.0.0.5/c.zip\r\n");
    dragAndDrop(form.MirrorsListView->viewport(), &links);
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.3/a.zip|"_s}));
    const QStringList boxes = services.MainWindow.callsStartingWith(u"ShowMessageBox("_s);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(u"Not taken, 2: http://127.0.0.4/b.zip\r\nhttp://127.0.0.5/c.zip"_s))
        << boxes[0].toStdString();
}

TEST_F(FileInfoMirrorsTest, FindMirrorsAsksForTheURLOrTheDownloadAndIsOffForGroupsAndModalWindows)
{
    open(u"http://user:secret@127.0.0.1/dir/a.zip"_s);
    ASSERT_TRUE(form.FindMirrorsAction->isEnabled());
    form.FindMirrorsAction->trigger();
    EXPECT_EQ(mainForm.Calls.last(), u"OpenFindMirrorsPageForUrl(http://127.0.0.1/dir/a.zip)"_s);
    typeURL(QString());
    EXPECT_FALSE(form.FindMirrorsAction->isEnabled());

    form.Fill(TAddRequest{.URL = mainURL});
    EXPECT_FALSE(form.FindMirrorsAction->isEnabled()) << "modal";

    TDownloadFileData record(0, nullptr, &options, false);
    record.ID = 77;
    record.SetURL(mainURL);
    record.Mirrors = std::make_unique<TMirrors>();
    record.Mirrors->SetFromText(u"http://127.0.0.2/b.zip"_s, false);
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    EXPECT_EQ(rows(), (QStringList{u"|"_s + mainURL + u'|', u"1|http://127.0.0.2/b.zip|"_s}));
    ASSERT_TRUE(form.FindMirrorsAction->isEnabled());
    form.FindMirrorsAction->trigger();
    EXPECT_EQ(mainForm.Calls.last(), u"OpenFindMirrorsPage(%1)"_s.arg(record.ID));

    TDownloadFileData group(0, nullptr, &options, false);
    group.SetURL(GroupPropertiesURL);
    form.Execute(TAddRequest{.DownloadData = &group, .Modeless = true});
    EXPECT_FALSE(form.FindMirrorsAction->isEnabled());
    EXPECT_FALSE(form.AddMirrorAction->isEnabled());
    EXPECT_FALSE(form.MirrorsListView->isEnabled());
    EXPECT_FALSE(form.MirrorsTabSheet->isEnabled());
}

TEST_F(FileInfoMirrorsTest, TheMirrorsBelowTheMainRowReachTheNewDownload)
{
    open(mainURL, u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip"_s);
    form.AddMirrorURLs(u"http://127.0.0.4/d.zip"_s);
    form.ApplyDownload(false, true);
    ASSERT_NE(added(), nullptr);
    ASSERT_TRUE(added()->Mirrors);
    EXPECT_EQ(added()->Mirrors->GetAsText(),
              u"http://127.0.0.2/b.zip\r\nhttp://127.0.0.3/c.zip\r\nhttp://127.0.0.4/d.zip"_s);
    EXPECT_EQ(added()->URL, mainURL);
}
