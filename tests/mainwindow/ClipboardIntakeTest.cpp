/*
 * Copies texts to the real clipboard and checks what the main window makes of each: an add window
 * opened at once, a text stored for a later import, or nothing. The fixture has the form create a
 * recording add window, which appends its requests to a list owned by the test. Since the watch
 * reacts before the copy returns, most checks follow directly; a clipboard owner that fails its
 * first reads covers the delayed retry, where the tests must run the event loop. Options are
 * stored before the form is built, so a second fixture covers the watch switched off.
 */
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/AddWindows.h"
#include "mainwindow/ClipboardIntake.h"
#include "mainwindow/ListCommands.h"
#include "platform/gui/ClipboardMonitor.h"

namespace {

// Reports itself as open and shown, and keeps the request instead of displaying it. ShownURL
// returns the address of the last request, as a window still showing it would.
class ClipboardIntakeRecordingAddWindow final : public IAddDownloadWindow
{
public:
    explicit ClipboardIntakeRecordingAddWindow(QList<TAddRequest> &opened) : opened(opened) {}
    bool IsClosed() const override { return false; }
    bool IsShown() const override { return true; }
    QString ShownURL() const override { return url; }
    void SetOptionsText(const QString &) override {}
    void SetWindowName(const QString &) override {}
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &request) override
    {
        url = request.URL;
        opened.append(request);
        return 0;
    }

private:
    // Refers to the fixture's list, so the requests outlive the window and the list must outlive
    // both.
    QList<TAddRequest> &opened;
    QString url;
};

// Offers text but delivers nothing until failedReads reads have failed, as an owner that answers late.
class LateText final : public QMimeData
{
public:
    LateText(QString text, int failedReads) : text(std::move(text)), failedReads(failedReads) {}
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &type) const override { return type == QLatin1String("text/plain"); }
    int reads = 0;

protected:
    // A read asks for UTF-8 text first, then for plain text; only the second one is counted.
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        if (type != QLatin1String("text/plain"))
            return {};
        // The method is const by Qt's interface, hence the cast for counting. With failedReads at
        // 1, the first read gives 1 > 1, false, so nothing; the second gives 2 > 1 and delivers
        // the text.
        return ++const_cast<LateText *>(this)->reads > failedReads ? QVariant(text) : QVariant();
    }

private:
    QString text;
    int failedReads;
};

// Stored options are read only beside a stored section count; the factory options are read otherwise.
const Settings catching{{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                        {QStringLiteral("URLClipboardMonitoring"), QStringLiteral("1")},
                        {QStringLiteral("DownloadExtensions"), QStringLiteral("ZIP EXE")}};
const Settings notCatching{{QStringLiteral("MaxNumberSections"), QStringLiteral("5")},
                           {QStringLiteral("URLClipboardMonitoring"), QStringLiteral("0")}};

class ClipboardIntake : public ::testing::Test
{
protected:
    explicit ClipboardIntake(const Settings &stored = catching)
        : created(stored, {}, false, {},
                  [this](TMainFormParts &parts) {
                      parts.NewAddWindow = [this](TMainForm &) {
                          return std::make_unique<ClipboardIntakeRecordingAddWindow>(opened);
                      };
                  }),
          form(created.form())
    {
        // The clipboard is shared by the whole process and may hold another test's text. It is
        // emptied after the form exists, and the two fields are reset afterwards in case the watch
        // reacted.
        QGuiApplication::clipboard()->clear();
        form.PendingDroppedText.clear();
        form.OwnClipboardText.clear();
    }
    // Copying is seen by the watch before setText returns.
    static void copy(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    QStringList openedURLs() const
    {
        QStringList urls;
        for (const TAddRequest &request : opened)
            urls.append(request.URL);
        return urls;
    }

    // Must be declared before the form, whose add window factory and recording windows refer to
    // it.
    QList<TAddRequest> opened;
    CreatedForm created;
    TMainForm &form;
};

// The options have to be in place when the form is built, so switching them takes a fixture of its
// own.
class ClipboardIntakeOff : public ClipboardIntake
{
protected:
    ClipboardIntakeOff() : ClipboardIntake(notCatching) {}
};

} // namespace

TEST_F(ClipboardIntake, AMatchingLinkOpensOneModelessAddWindowBeforeTheCopyReturns)
{
    ASSERT_TRUE(form.ClipboardIntake->ClipboardMonitor->Enabled());
    copy(QStringLiteral("  http://127.0.0.1/f.zip \n"));

    ASSERT_EQ(opened.size(), 1);
    // The spaces and the line break around the copied link are gone, both in the request and in
    // the text remembered below.
    EXPECT_EQ(opened[0].URL, QStringLiteral("http://127.0.0.1/f.zip"));
    EXPECT_TRUE(opened[0].Modeless);
    EXPECT_FALSE(form.InternalAddPending);
    EXPECT_EQ(form.OwnClipboardText, QStringLiteral("http://127.0.0.1/f.zip"));
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
}

TEST_F(ClipboardIntake, TheSameLinkCopiedTwiceIsHandedOverOnce)
{
    copy(QStringLiteral("http://127.0.0.1/f.zip"));
    copy(QStringLiteral("http://127.0.0.1/f.zip"));

    EXPECT_EQ(openedURLs(), QStringList{QStringLiteral("http://127.0.0.1/f.zip")});
}

TEST_F(ClipboardIntake, EachCopiedTextIsHandedOverStoredForTheNextTickOrDropped)
{
    struct Case
    {
        QString Copied;
        QString Opened;  // the add window's address; empty: none opened
        QString Pending; // what the next tick imports
    };
    const QString twoLines = QStringLiteral("http://127.0.0.1/a.zip\nhttp://127.0.0.1/b.zip");
    // A stored text gets the character 3 in front. A link without a scheme is neither opened nor
    // stored, while quotes and a trailing ".download" are removed before the extension is matched
    // against ZIP and EXE.
    const QList<Case> cases = {
        {twoLines, {}, u'3' + twoLines},
        {QStringLiteral("some words, no link"), {}, QStringLiteral("3some words, no link")},
        // A page is no download: the strict list import takes it, and it adds nothing.
        {QStringLiteral("http://127.0.0.1/page.html"), {}, QStringLiteral("3http://127.0.0.1/page.html")},
        {QStringLiteral("127.0.0.1/noscheme.zip"), {}, {}},
        {QStringLiteral("'http://127.0.0.1/quoted.zip'"), QStringLiteral("http://127.0.0.1/quoted.zip"), {}},
        {QStringLiteral("http://127.0.0.1/marked.exe.download"), QStringLiteral("http://127.0.0.1/marked.exe"), {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Copied.toStdString());
        // The remembered clipboard text is not reset between rows, so each row needs a text of its
        // own; a repeated link would not be handed over again.
        opened.clear();
        form.PendingDroppedText.clear();
        copy(test.Copied);
        // An empty expectation has to become an empty list, not a list holding one empty address.
        EXPECT_EQ(openedURLs(), test.Opened.isEmpty() ? QStringList{} : QStringList{test.Opened});
        EXPECT_EQ(form.PendingDroppedText, test.Pending);
    }
}

TEST_F(ClipboardIntake, AValidLinkStoredForTheImportIsNotStoredAgain)
{
    copy(QStringLiteral("http://127.0.0.1/page.html"));
    // Empties the store as the import would, so that a second entry would show.
    form.PendingDroppedText.clear();
    copy(QStringLiteral("http://127.0.0.1/page.html"));

    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
}

TEST_F(ClipboardIntake, TheAddressTheVisibleAddWindowShowsIsLeftToIt)
{
    // This is the real add window, not the recording one, and its address field is what the copied
    // link is compared with.
    TFileInfoForm *window = form.AddWindows().StartUpWindow;
    ASSERT_NE(window, nullptr);
    window->URLComboBox->setEditText(QStringLiteral("http://127.0.0.1/shown.zip"));
    window->show();
    copy(QStringLiteral("http://127.0.0.1/shown.zip"));
    window->hide();

    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
    // Once the window is hidden the same link is taken, so skipping it earlier did not mark it as
    // handled.
    copy(QStringLiteral("http://127.0.0.1/shown.zip"));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ClipboardIntake, ATextThatCouldNotBeReadIsReadOnceMoreLater)
{
    auto *late = new LateText(QStringLiteral("http://127.0.0.1/late.zip"), 1);
    // The clipboard takes ownership of the object and keeps it while it is the current content.
    // The first read happens within this call and fails.
    QGuiApplication::clipboard()->setMimeData(late);
    EXPECT_TRUE(opened.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(openedURLs(), QStringList{QStringLiteral("http://127.0.0.1/late.zip")});
}

TEST_F(ClipboardIntake, ATextThatCouldNotBeReadTwiceIsIgnored)
{
    // The limit lies far above the number of reads made here, so every read fails.
    auto *never = new LateText(QStringLiteral("http://127.0.0.1/never.zip"), 1000);
    QGuiApplication::clipboard()->setMimeData(never);
    ASSERT_TRUE(waitUntil([&] { return never->reads >= 2; }));
    // Lets whatever the second read queued run before the test concludes that nothing was opened.
    QCoreApplication::processEvents();

    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
}

TEST_F(ClipboardIntake, TheOptionsWindowSwitchesTheWatchOffAndOn)
{
    form.UpdateClipboardMonitor(false);
    EXPECT_FALSE(form.ClipboardIntake->ClipboardMonitor->Enabled());
    copy(QStringLiteral("http://127.0.0.1/off.zip"));
    EXPECT_TRUE(opened.isEmpty());

    form.UpdateClipboardMonitor(true);
    copy(QStringLiteral("http://127.0.0.1/on.zip"));
    // The list holds the second link alone: switching the watch on does not fetch the earlier text
    // that was still on the clipboard.
    EXPECT_EQ(openedURLs(), QStringList{QStringLiteral("http://127.0.0.1/on.zip")});
}

TEST_F(ClipboardIntakeOff, WithBothOptionsOffNothingIsTaken)
{
    EXPECT_FALSE(form.ClipboardIntake->ClipboardMonitor->Enabled());
    copy(QStringLiteral("http://127.0.0.1/f.zip"));
    // Called directly as well, because the disabled monitor alone would keep the handler from
    // running. The handler must decline by itself.
    form.ClipboardIntake->ClipboardChanged();

    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form.PendingDroppedText.isEmpty());
    EXPECT_TRUE(form.OwnClipboardText.isEmpty());
}

// A copied link and a click on Add at once give one add window for the link, whichever comes first: the watch
// that read the clipboard before the click, or the click before a late owner let the watch read it.
TEST_F(ClipboardIntake, ACopiedLinkAndAClickOnAddAtOnceOpenOneWindowForTheLink)
{
    TFileInfoForm &startUp = *form.AddWindows().StartUpWindow;
    const QString link = QStringLiteral("http://127.0.0.1/once.zip");

    copy(link);
    form.ListCommands->AddDownloadAction->trigger();
    EXPECT_EQ(openedURLs(), QStringList{link});
    ASSERT_TRUE(startUp.isVisible());
    // The copy has already handed the link to a window, so the one opened by the click starts with
    // an empty address.
    EXPECT_EQ(startUp.URLComboBox->currentText(), QString());
    startUp.close();

    opened.clear();
    // Forgets the first half, so that the second starts without a remembered link.
    form.OwnClipboardText.clear();
    // The watch makes read 1 and gets nothing. The click makes read 2 and gets the link, since 2 >
    // 1.
    auto *late = new LateText(QStringLiteral("http://127.0.0.1/late-once.zip"), 1);
    QGuiApplication::clipboard()->setMimeData(late);
    form.ListCommands->AddDownloadAction->trigger();
    ASSERT_EQ(startUp.URLComboBox->currentText(), QStringLiteral("http://127.0.0.1/late-once.zip"));
    // Read 3 is the watch trying again. It now receives the link but must leave it to the window
    // that already shows it.
    ASSERT_TRUE(waitUntil([&] { return late->reads >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());
    startUp.close();
}
