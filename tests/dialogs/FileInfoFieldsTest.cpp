// The add-download window's other fields: login, sections, proxy, comment and name boxes, the controls
// that do not apply to torrents, and the window's keys.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestFolders.h"
#include "widgets/DialogRules.h"
#include "dialogs/FileInfoF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "fakes/FakeMainForm.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "integration/ExtFuncIE.h"
#include "integration/MyDropTarget.h"
#include "foundation/Regk4z.h"

using namespace Qt::StringLiterals;

namespace {

bool inWindowLook(const QWidget *control)
{
    return control->palette().color(QPalette::Base) == QApplication::palette(control).color(QPalette::Base);
}

} // namespace

class FileInfoFieldsTest : public ::testing::Test
{
protected:
    FileInfoFieldsTest()
    {
        mainForm.ProgrammOptions = &options;
        mainForm.Downloads = &list;
        options.DefaultSaveFolder = folders.root() + u"dl/"_s;
        options.MaxNumberSections = 5;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30362}] = u"Default"_s;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30363}] = u"None"_s;
        mainForm.LanguageTexts[{TLanguageSection::OtherForms, 30324}] = u"Referer page"_s;
        services.MainWindow.CategoryTree = &categories;
        services.MainWindow.Proxies = &proxies;
        for (const char *server : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
            proxies.AddRecord(
                BuildProxyRecordLine(proxies.NextID, TProxyEntry{.Server = QString::fromUtf8(server)}));
        list.SchedulerGate = 0;
    }
    void open(const QString &url)
    {
        form.Execute(TAddRequest{.URL = url, .Modeless = true, .LastOfBatch = true});
        ASSERT_TRUE(form.isVisible());
        form.AdvSpeedButtonClick(TFileInfoForm::TPanelRequest::OpenQuietly);
    }
    void typeURL(const QString &url)
    {
        form.URLComboBox->lineEdit()->setText(url);
        emit form.URLComboBox->lineEdit()->textEdited(url);
    }
    TDownloadFileData *added() const { return list.Items.empty() ? nullptr : list.Items.back().get(); }

    TestFolders folders;
    FakeServices services;
    TProgrammOptions options;
    FakeMainForm mainForm;
    TDownloadFileList list{&options};
    TProxyList proxies{folders.root() + u"plsh.dat"_s};
    TMyNodeList categories{folders.root() + u"nodelist.xml"_s, QStringLiteral(TARVELO_SOURCE_DIR "/data/"),
                           u"/dl/"_s};
    TFileInfoForm form{mainForm};
};

TEST_F(FileInfoFieldsTest, TheProxyBoxSelectsByIdAndFallsBackToTheDefaultForAMissingProxy)
{
    const qint32 second = proxies.GetIDAt(1);
    const struct
    {
        qint32 id;
        int entry;
    } cases[] = {{-1, 1}, {-10, -1}, {0, 0}, {-3, 0}, {second, 3}, {999, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        form.FillProxyCombo(c.id);
        EXPECT_EQ(form.ProxyServerComboBox->count(), 5);
        EXPECT_EQ(form.ProxyServerComboBox->itemText(1), u"None"_s);
        EXPECT_EQ(form.ProxyServerComboBox->currentIndex(), c.entry);
        EXPECT_EQ(inWindowLook(form.ProxyServerComboBox), c.entry != 0);
    }

    // The proxy manager keeps the chosen proxy chosen, or falls back to the default once it is deleted.
    const qint32 third = proxies.GetIDAt(2);
    mainForm.WhileOptionsShown = [this](int) { proxies.Records.removeAt(0); };
    open(u"http://127.0.0.1/a.zip"_s);
    form.FillProxyCombo(third);
    form.ProxyManagerBitBtn->click();
    EXPECT_EQ(mainForm.Calls, QStringList{u"ShowOptionsDialog(9)"_s});
    EXPECT_EQ(form.ProxyServerComboBox->currentIndex(), 3);
    mainForm.WhileOptionsShown = [this, third](int) { proxies.Records.removeAt(proxies.IndexOfID(third)); };
    form.ProxyManagerBitBtn->click();
    EXPECT_EQ(form.ProxyServerComboBox->currentIndex(), 0);
    EXPECT_EQ(form.ProxyServerComboBox->count(), 3);
}

TEST_F(FileInfoFieldsTest, ANewDownloadTakesTheDefaultProxyAndARecordItsOwn)
{
    open(u"http://127.0.0.1/a.zip"_s);
    EXPECT_EQ(form.ProxyServerComboBox->currentIndex(), 0);
    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(u"http://127.0.0.1/b.zip"_s);
    record.ProxyID = -1;
    record.MaxSections = 3;
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    EXPECT_EQ(form.ProxyServerComboBox->currentIndex(), 1);
    EXPECT_TRUE(form.UseMaxSectionsCheckBox->isChecked());
    EXPECT_EQ(form.MaxSectionsComboBox->currentText(), u"3"_s);
}

TEST_F(FileInfoFieldsTest, TheSectionsBoxShowsTheOptionsCountUntilCheckedAndOpeningItChecksIt)
{
    options.MaxNumberSections = 6;
    open(u"http://127.0.0.1/a.zip"_s);
    EXPECT_FALSE(form.UseMaxSectionsCheckBox->isChecked());
    EXPECT_EQ(form.MaxSectionsComboBox->currentText(), u"6"_s);
    EXPECT_FALSE(inWindowLook(form.MaxSectionsComboBox));
    form.MaxSectionsComboBoxDropDown();
    EXPECT_TRUE(form.UseMaxSectionsCheckBox->isChecked());
    EXPECT_TRUE(inWindowLook(form.MaxSectionsComboBox));

    options.MaxNumberSections = 10;
    form.UseMaxSectionsCheckBox->click();
    EXPECT_FALSE(form.UseMaxSectionsCheckBox->isChecked());
    EXPECT_EQ(form.MaxSectionsComboBox->currentIndex(), -1);
}

TEST_F(FileInfoFieldsTest, ClickingAnUnusedEmptyLoginBoxChecksTheLogin)
{
    open(u"http://127.0.0.1/a.zip"_s);
    EXPECT_FALSE(form.LoginCheckBox->isChecked());
    EXPECT_FALSE(inWindowLook(form.UserEdit));
    QTest::mouseClick(form.PasswordEdit, Qt::LeftButton);
    EXPECT_TRUE(form.LoginCheckBox->isChecked());
    EXPECT_TRUE(inWindowLook(form.UserEdit));
    EXPECT_TRUE(inWindowLook(form.PasswordEdit));

    form.LoginCheckBox->click();
    EXPECT_FALSE(inWindowLook(form.UserEdit));
    form.UserEdit->setText(u"ann"_s);
    QTest::mouseClick(form.UserEdit, Qt::LeftButton);
    EXPECT_FALSE(form.LoginCheckBox->isChecked());
}

TEST_F(FileInfoFieldsTest, TheNameBoxCompletesTheExtensionOnlyWhenStartedEmpty)
{
    open(u"http://127.0.0.1/files/file.zip"_s);
    services.MainWindow.Clipboard = u"report.pdf"_s;
    QTest::keyClicks(form.NameEdit, u"x"_s);
    EXPECT_EQ(form.NameEdit->text(), u"x.zip"_s);
    EXPECT_EQ(form.NameEdit->cursorPosition(), 1);
    QTest::keyClicks(form.NameEdit, u"y"_s);
    EXPECT_EQ(form.NameEdit->text(), u"xy.zip"_s);

    form.NameEdit->clear();
    form.NameEdit->insert(u"report.pdf"_s);
    EXPECT_EQ(form.NameEdit->text(), u"report.pdf.zip"_s);

    form.NameEdit->setText(u"abc"_s);
    form.NameEdit->end(false);
    QTest::keyClicks(form.NameEdit, u"d"_s);
    EXPECT_EQ(form.NameEdit->text(), u"abcd"_s);

    form.NameEditDblClick();
    EXPECT_EQ(form.NameEdit->text(), u"file.zip"_s);
}

TEST_F(FileInfoFieldsTest, AMagnetLinkDisablesWhatTorrentsDoNotUseAndAnHttpURLBringsItBack)
{
    open(u"http://127.0.0.1/a.zip"_s);
    form.AdditionalPageControl->setCurrentWidget(form.MoreTabSheet);
    const auto tabShown = [this](QWidget *tab) {
        return form.AdditionalPageControl->isTabVisible(form.AdditionalPageControl->indexOf(tab));
    };
    const auto check = [&](bool torrent) {
        EXPECT_EQ(tabShown(form.MirrorsTabSheet), !torrent);
        EXPECT_EQ(tabShown(form.MoreTabSheet), !torrent);
        for (QWidget *control :
             {static_cast<QWidget *>(form.LoginCheckBox), static_cast<QWidget *>(form.UserEdit),
              static_cast<QWidget *>(form.UseMaxSectionsCheckBox),
              static_cast<QWidget *>(form.MaxSectionsComboBox), static_cast<QWidget *>(form.NameEdit),
              static_cast<QWidget *>(form.UseAutoGetSizeCheckBox)})
            EXPECT_EQ(control->isEnabledTo(form.AdditionalPageControl), !torrent)
                << control->objectName().toStdString();
    };
    typeURL(u"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"_s);
    check(true);
    EXPECT_EQ(form.AdditionalPageControl->currentWidget(), form.GeneralTabSheet);
    typeURL(u"http://127.0.0.1/b.zip"_s);
    check(false);

    open(u"http://127.0.0.1/files/c.torrent"_s);
    check(true);
    open(u"http://127.0.0.1/c.zip"_s);
    check(false);

    // Group properties after a torrent bring back the more tab but keep the mirrors off.
    open(u"http://127.0.0.1/files/d.torrent"_s);
    TDownloadFileData group(0, nullptr, &options, true);
    group.URL = GroupPropertiesURL;
    form.Execute(TAddRequest{.DownloadData = &group, .Modeless = true});
    EXPECT_TRUE(form.MoreTabSheet->isEnabledTo(form.AdditionalPageControl));
    EXPECT_FALSE(form.MirrorsTabSheet->isEnabledTo(form.AdditionalPageControl));
    EXPECT_FALSE(form.NameEdit->isEnabledTo(form.AdditionalPageControl));
}

TEST_F(FileInfoFieldsTest, ADroppedTextJoinsTheCommentOnANewLineAndABrowserSelectionOnlyFillsAnEmptyOne)
{
    open(u"http://127.0.0.1/a.zip"_s);
    form.CommentDrop(TMyDragDropInfo{u"first"_s});
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"first"_s);
    EXPECT_TRUE(inWindowLook(form.CommentEdit));
    form.CommentDrop(TMyDragDropInfo{u"second"_s});
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"first\nsecond"_s);

    form.SetCommentIfEmpty(u"selected"_s);
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"first\nsecond"_s);
    form.CommentEdit->clear();
    form.SetCommentIfEmpty(u"selected"_s);
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"selected"_s);

    services.MainWindow.Clipboard = u" pasted"_s;
    form.CommentEdit->moveCursor(QTextCursor::End);
    form.CommentEditDblClick();
    EXPECT_EQ(form.CommentEdit->toPlainText(), u"selected pasted"_s);
    form.CommentEdit->setPlainText(QString(400, u'w'));
    EXPECT_EQ(form.CommentEdit->toolTip(), QString(400, u'w'));
    form.CommentEdit->setPlainText(u"short"_s);
    EXPECT_TRUE(form.CommentEdit->toolTip().isEmpty());
}

TEST_F(FileInfoFieldsTest, TheWindowsKeysCopyAndApply)
{
    const QString url = u"http://127.0.0.1/files/k.zip"_s;
    enum Outcome
    {
        CopiedURL,
        CopiedSelection,
        CopiedURLAndComment,
        StartedHigh,
        AddedLater,
        Started,
    };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool selectInComment;
        Outcome outcome;
    } cases[] = {
        {Qt::Key_C, Qt::ControlModifier, false, CopiedURL},
        {Qt::Key_C, Qt::ControlModifier, true, CopiedSelection},
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, false, CopiedURLAndComment},
        {Qt::Key_Return, Qt::AltModifier, false, StartedHigh},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false, AddedLater},
        {Qt::Key_Return, Qt::NoModifier, false, Started},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.outcome));
        list.Items.clear();
        open(url);
        form.SaveToComboBox->setEditText(folders.root() + u"dl/"_s);
        form.CommentEdit->setPlainText(u"a comment"_s);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QWidget *focus = form.URLComboBox;
        if (c.selectInComment) {
            focus = form.CommentEdit;
            QTextCursor cursor = form.CommentEdit->textCursor();
            cursor.setPosition(2);
            cursor.setPosition(9, QTextCursor::KeepAnchor);
            form.CommentEdit->setTextCursor(cursor);
        }
        focus->setFocus();
        services.MainWindow.Clipboard.clear();
        mainForm.OwnClipboardText.clear();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);

        switch (c.outcome) {
        case CopiedURL:
        case CopiedSelection:
        case CopiedURLAndComment: {
            const QString expected = c.outcome == CopiedURL         ? url
                                     : c.outcome == CopiedSelection ? u"comment"_s
                                                                    : url + u" a comment"_s;
            EXPECT_EQ(services.MainWindow.Clipboard, expected);
            EXPECT_EQ(mainForm.OwnClipboardText, c.outcome == CopiedURLAndComment ? url : expected);
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(added(), nullptr);
            break;
        }
        default:
            ASSERT_NE(added(), nullptr);
            EXPECT_EQ(added()->Priority, c.outcome == StartedHigh ? PriorityHigh : PriorityNormal);
            EXPECT_EQ(added()->State, c.outcome == AddedLater ? StatePaused : StateQueued);
            EXPECT_FALSE(form.isVisible());
        }
    }
}

// The box shows no password, but the user's copy takes the address whole.
TEST_F(FileInfoFieldsTest, TheCopyKeysTakeTheWholeAddressOfAShownLogin)
{
    const QString url = u"http://ann:s3cret@127.0.0.1/files/k.zip"_s;
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
        open(url);
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.URLComboBox->currentText(), u"http://ann@127.0.0.1/files/k.zip"_s);
        form.URLComboBox->setFocus();
        services.MainWindow.Clipboard.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, modifiers);
        EXPECT_EQ(services.MainWindow.Clipboard, url);
        EXPECT_EQ(mainForm.OwnClipboardText, url);
    }
}

TEST_F(FileInfoFieldsTest, CtrlREditsTheRefererInAnInputBoxAndPropertiesTakeNoApplyingKeys)
{
    open(u"http://127.0.0.1/a.zip"_s);
    form.RefererEdit->setText(u"http://127.0.0.1/page"_s);
    mainForm.PickersFake.InputAnswers = {u"http://127.0.0.1/other"_s};
    QTest::keyClick(form.URLComboBox, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(mainForm.PickersFake.Calls,
              QStringList{u"InputQuery(Referer page, Referer:, http://127.0.0.1/page)"_s});
    EXPECT_EQ(form.RefererEdit->text(), u"http://127.0.0.1/other"_s);
    EXPECT_TRUE(form.isVisible());

    TDownloadFileData record(0, nullptr, &options, false);
    record.SetURL(u"http://127.0.0.1/b.zip"_s);
    form.Execute(TAddRequest{.DownloadData = &record, .Modeless = true});
    QKeyEvent altEnter(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier);
    EXPECT_FALSE(form.FormShortCut(altEnter));
    EXPECT_EQ(form.PriorityComboBox->currentIndex(), 1);
}

TEST_F(FileInfoFieldsTest, TheSelectionOnTheLinkingPageFillsTheCommentOnlyWhileItIsEmpty)
{
    options.IShowAddDialog = true;
    const QString url = u"http://127.0.0.1/sel.zip"_s;
    BrowserPageReports().Clear();
    BrowserPageReports().AddReport(uR"({"page":"http://127.0.0.1/","link":"http://127.0.0.1/sel.zip","selection":"picked"})"_s);
    const auto commentAfterDelivery = [this] {
        QCoreApplication::processEvents();
        return form.CommentEdit->toPlainText();
    };

    open(url);
    EXPECT_EQ(commentAfterDelivery(), u"picked"_s);

    open(url);
    form.CommentEdit->setPlainText(u"typed"_s);
    EXPECT_EQ(commentAfterDelivery(), u"typed"_s);

    AppSettingsStore().WriteSetting(u"UseAutoGetDescriptionFromIE"_s, u"0"_s);
    open(url);
    EXPECT_TRUE(commentAfterDelivery().isEmpty());
    AppSettingsStore().WriteSetting(u"UseAutoGetDescriptionFromIE"_s, u"1"_s);

    {
        TFileInfoForm closedSoon{mainForm};
        closedSoon.Execute(TAddRequest{.URL = url, .Modeless = true, .LastOfBatch = true});
    }
    QCoreApplication::processEvents(); // the delivery finds no window
    BrowserPageReports().Clear();
}
