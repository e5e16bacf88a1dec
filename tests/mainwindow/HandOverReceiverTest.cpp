/*
 * Checks how the running program serves what is handed over to it, by a browser, by a second start
 * or by its own command line. A frame goes through a local socket to the hand-over server, which
 * passes it to the main form and returns the form's result to the sender. What the form then does
 * is read from recorded add windows, the hand-off file, the settings, the log and the download
 * list. Some tests start a real second process, some call the form directly, and those on the
 * first start give the arguments before the form exists and show it afterwards, since the
 * arguments are served after the first show.
 */
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "DesktopEntryReading.h"
#include "EventLoop.h"
#include "LogCapture.h"
#include "SecondStartProcess.h"
#include "app/SingleInstance.h"
#include "dialogs/CatchURLsF.h"
#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "downloads/DownloadFileData.h"
#include "downloads/MyNodes.h"
#include "fakes/RecordingLauncher.h"
#include "foundation/AppContext.h"
#include "foundation/HandOffFile.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/TagStrings.h"
#include "foundation/URLFilterContext.h"
#include "integration/FastUpdateF.h"
#include "mainwindow/MainTick.h"
#include "mainwindow/TemporaryStop.h"
#include "mainwindow/UpdateCheck.h"
#include "platform/HandOverSender.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"
#include "platform/gui/DesktopEntry.h"
#include "transfer/PartialFileTrailer.h"
#include "ModalScript.h"
#include "foundation/Language.h"

namespace {

using Values = QList<std::pair<QString, QString>>;

// What one add window was asked, as the real window would see it.
struct OpenedWindow
{
    QString Name;
    QString Tags;      // handed in before Execute
    QString ReadTags;  // what it took from the holder's slot 0 because it got an address
    TAddRequest Arguments;
    int Result = -1;   // -1 while open
};

class FakeAddWindow;

struct AddWindowLog
{
    // Held by pointer, so the record a window keeps stays where it is when the vector grows. The
    // records also outlive their windows, so a test can look at a window that is long closed.
    std::vector<std::unique_ptr<OpenedWindow>> Opened;
    // Runs when a modal window opens; it must end the window (Finish) sooner or later.
    std::function<void(FakeAddWindow &window)> OnModal;
};

// Notes what it is given and shows nothing. A new window is neither shown nor closed, Execute
// makes it shown, and Finish makes it closed, which frees its slot for the next address.
class FakeAddWindow final : public IAddDownloadWindow
{
public:
    FakeAddWindow(AddWindowLog &log, IMainForm &mainForm) : log(log), mainForm(mainForm)
    {
        log.Opened.push_back(std::make_unique<OpenedWindow>());
        record = log.Opened.back().get();
    }

    bool IsClosed() const override { return closed; }
    bool IsShown() const override { return shown; }
    QString ShownURL() const override
    {
        return record->Arguments.URL.isEmpty() ? GetTagValue(record->Tags, "url") : record->Arguments.URL;
    }
    void SetOptionsText(const QString &tags) override { record->Tags = tags; }
    void SetWindowName(const QString &name) override { record->Name = name; }
    void Focus() override {}
    void ApplyLanguage() override {}
    int Execute(const TAddRequest &arguments) override
    {
        record->Arguments = arguments;
        // Taken as soon as the window is executed, before the loop below can serve another frame
        // that brings options of its own.
        if (!arguments.URL.isEmpty())
            record->ReadTags = mainForm.HandOverValues().Take("AddingURLOptions");
        shown = true;
        closed = false;
        // A modeless window stays open after this return, until a test calls Finish.
        if (arguments.Modeless)
            return 0;
        // Copied before the call, because an act that assigns OnModal would otherwise destroy the
        // function that is running.
        if (const auto act = log.OnModal) // the act may set the next one
            act(*this);
        // Blocks like a real modal window until Finish. An act must therefore schedule Finish with
        // a timer and not call it directly: a quit before exec has no effect, and the loop would
        // then wait for good.
        loop.exec();
        return record->Result;
    }

    // Ends both kinds of window. For a modeless one no loop is running, so quit does nothing and
    // only the flags matter.
    void Finish(int result)
    {
        record->Result = result;
        shown = false;
        closed = true;
        loop.quit();
    }
    OpenedWindow &opened() { return *record; }

private:
    AddWindowLog &log;
    IMainForm &mainForm;
    OpenedWindow *record = nullptr;
    QEventLoop loop;
    bool shown = false;
    bool closed = false;
};

// The running instance with its main window and its end of the real hand-over channel; add windows are
// fakes and the commands that other issues build are recorded.
class HandOverReceiverReceiver
{
public:
    // Builds the form first and then what a running instance holds: its folder, the lock and the
    // listening socket. With fakeWindows false the form makes its real add windows, for tests that
    // look at their fields or message boxes.
    explicit HandOverReceiverReceiver(const QStringList &arguments = {}, bool fakeWindows = true)
        : created({}, arguments, false, {}, [this, fakeWindows](TMainFormParts &parts) {
              if (fakeWindows)
                  parts.NewAddWindow = [this](TMainForm &mainForm) {
                      return std::make_unique<FakeAddWindow>(windows, mainForm);
                  };
              parts.PendingCommandCalled = [this](const QString &command) { Commands.append(command); };
              // Records the call in the same list as the pending commands and returns without a
              // window.
              parts.RunAddGroupWindow = [this](TMainForm &) {
                  Commands.append(QStringLiteral("AddGroupActionExecute"));
                  return 2;
              };
          })
    {
        // The lock and the socket are made after this, so the folder has to be there.
        PreparePrivateFolder(InstanceFolder(AppContext().ApplicationTitle));
        lock = std::make_unique<QLockFile>(InstanceLockPath());
        // With 0 the lock does not go stale by its age, however long a test runs. Holding it makes
        // a second start find a running instance.
        lock->setStaleLockTime(0);
        EXPECT_TRUE(lock->tryLock(0));
        EXPECT_TRUE(server.Listen(InstanceSocketPath()));
        // The value returned by the form is what a sender that asked for a reply reads as
        // "result".
        server.Publish([this](const THandOverFrame &frame) { return form().DispatchHandOverFrame(frame); });
        // With a caught-links window standing open, an imported list waits in the hand-off file.
        openList = std::make_unique<TCatchURLsForm>(form(), &form());
        form().CatchURLsWindow = openList.get();
    }
    // Members are destroyed in reverse order, so openList goes before created. Without the reset
    // the form would keep a pointer to a destroyed window while it is itself being taken down.
    ~HandOverReceiverReceiver() { form().CatchURLsWindow = nullptr; }

    TMainForm &form() { return created.form(); }
    const TestFolders &folders() const { return created.folders; }
    RecordingList &list() { return *created.list; }
    std::vector<std::unique_ptr<OpenedWindow>> &opened() { return windows.Opened; }
    void onModal(std::function<void(FakeAddWindow &)> act) { windows.OnModal = std::move(act); }

    // Sends frame over a connection of its own; the reply when one was asked for, else the taking.
    int send(THandOverFrame frame, bool replyWanted = false)
    {
        // Returns the "result" number of the reply, or -1 when no reply was asked for, none came
        // in time or it holds no number.
        frame.ReplyWanted = replyWanted;
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(InstanceSocketPath());
        EXPECT_TRUE(socket->waitForConnected());
        socket->write(PrefixWithLength(frame.Encode()));
        QByteArray bytes;
        // The server's bytes are the acknowledgement with its length prefix, then, if a reply was
        // wanted, four bytes of big-endian length and that many bytes of JSON. The size of the
        // first part is worked out from the encoder and not written down here.
        const qsizetype ack = PrefixWithLength(EncodeAcknowledgement()).size();
        // Server and sender live in one process, so this must wait with the event loop running; a
        // blocking read would keep the server from ever answering. Modal windows that the frame
        // opens run inside this wait too.
        const bool answered = waitUntil(
            [&] {
                // The answer may arrive in pieces, so the bytes are collected and the checks below
                // start again from the front each time.
                bytes += socket->readAll();
                if (bytes.size() < ack)
                    return false;
                if (!replyWanted)
                    return true;
                if (bytes.size() < ack + 4)
                    return false;
                // The length can be read once ack + 4 bytes are there. A reply of 12 bytes, for
                // example, is complete at ack + 16.
                return bytes.size() >= ack + 4 + qFromBigEndian<quint32>(bytes.constData() + ack);
            },
            60000);
        EXPECT_TRUE(answered);
        // Kept until the receiver is destroyed, since a frame without a reply may still be being
        // served when send returns.
        sockets.push_back(std::move(socket));
        if (!answered || !replyWanted)
            return -1;
        return QJsonDocument::fromJson(bytes.mid(ack + 4)).object().value("result").toInt(-1);
    }

    QStringList Commands;

private:
    // Declared before created because the fake windows, which the form may hold to its end, refer
    // to this log.
    AddWindowLog windows;
    CreatedForm created;
    std::unique_ptr<QLockFile> lock;
    THandOverServer server;
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    std::unique_ptr<TCatchURLsForm> openList;
};

// The defaults describe a browser's hand-over: process 0 and the origin "extension". Tests of a
// second start or of the program itself give their own.
THandOverFrame addUrlFrame(const Values &values, qint64 wParam = 0, const QString &origin = "extension")
{
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.WParam = wParam;
    frame.Origin = origin;
    frame.Values = values;
    return frame;
}

// The command's code travels in WParam and its argument in LParam; commands that need text carry
// it as pairs in Values.
THandOverFrame notifyFrame(qint64 code, qint64 argument, const Values &values = {})
{
    THandOverFrame frame;
    frame.Message = NotifyMessageName;
    frame.WParam = code;
    frame.LParam = argument;
    frame.Values = values;
    return frame;
}

// The list an import left waiting, read (and so taken) from the hand-off file.
QString importedList(const QString &source, const QString &urls, const QString &referer = {},
                     const QString &cookies = {})
{
    // One text for a whole list, so that an expected and a found list compare as strings and a
    // failure prints both in full.
    return QStringLiteral("list(%1|%2|%3|%4)").arg(source, urls, referer, cookies);
}

// Gives one entry for a waiting list and none without it. As reading takes the list, a second call
// finds nothing, and so each row of a table sees just its own import.
QStringList imports(HandOverReceiverReceiver &receiver)
{
    const std::optional<THandOffList> list = readHandOffFile(FilterContextImported, *receiver.form().ProgrammOptions);
    if (!list)
        return {};
    QStringList urls;
    for (const THandOffLink &link : list->Links)
        urls.append(link.URL);
    // The referer is that of the first link; value(0) gives an empty link instead of failing when
    // the list has none.
    return {importedList(list->PageReferer, urls.join(u' '), list->Links.value(0).Referer, list->Cookies)};
}

// Reads the file and not the store, so that it shows what really went to disk.
QByteArray handOverReceiverSettingsFileText()
{
    QFile file(AppSettingsStore().UserFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A modal window is needed only where the caller can act on the answer. With the option on, a
// browser's window blocks, and the answer 2 goes back as 302, while the answer 1 gives 0. A second
// start, recognised by a process number above 0, gets a modal window too, but its cancel still
// gives 0. With the option off the window is modeless and 0 comes back without waiting for the
// user.
TEST(HandOverReceiver, TheWindowIsModalExactlyWhenACancelMayGoBackToTheBrowser)
{
    struct Case
    {
        const char *name;
        bool openCancelledInBrowser;
        qint64 wParam; // 0: a browser; above 0: a second start's process
        int answer;    // the user's answer in a modal window
        bool modal;
        int reply;
    };
    const Case cases[] = {
        {"browser cancels", true, 0, 2, true, 302},
        {"browser adds", true, 0, 1, true, 0},
        {"second start cancels", true, 4242, 2, true, 0},
        {"option off", false, 0, 2, false, 0},
    };
    // A new receiver for each row, so that exactly one window and a fresh set of slots can be
    // expected.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HandOverReceiverReceiver receiver;
        receiver.form().ProgrammOptions->OpenCanceledURLsInBrowser = c.openCancelledInBrowser;
        // Not used in the "option off" row, where no modal window opens.
        receiver.onModal([&](FakeAddWindow &window) { QTimer::singleShot(0, [&] { window.Finish(c.answer); }); });
        const int reply = receiver.send(addUrlFrame({{"AddingURL", "http://h/f.zip"}}, c.wParam), true);
        ASSERT_EQ(receiver.opened().size(), 1u);
        EXPECT_EQ(!receiver.opened()[0]->Arguments.Modeless, c.modal);
        EXPECT_EQ(reply, c.reply);
    }

    // The program's own sender gets a modeless window, and its flag is cleared.
    HandOverReceiverReceiver receiver;
    receiver.form().ProgrammOptions->OpenCanceledURLsInBrowser = true;
    // This path has no frame values: the address is put into the holder by hand and the handler is
    // called directly with an empty frame of the program's own origin. The option is on, so only
    // the origin and the flag can make the window modeless.
    receiver.form().SetInternalAddPending(true);
    receiver.form().HandOverValues().SetValue("AddingURL", "http://h/own");
    EXPECT_EQ(receiver.form().DefaultHandler(addUrlFrame({}, 0, ProgramOrigin)), 0);
    ASSERT_EQ(receiver.opened().size(), 1u);
    EXPECT_TRUE(receiver.opened()[0]->Arguments.Modeless);
    EXPECT_FALSE(receiver.form().InternalAddPending);
}

// Uses the real window, to see that address, referer and file name end up in the right fields and
// not just in the request.
TEST(HandOverReceiver, TheProgramsAddWindowTakesTheHandedOverValues)
{
    HandOverReceiverReceiver receiver({}, false);
    TMainForm &form = receiver.form();
    // Off, so that the window is modeless and the test can go on while it is open.
    form.ProgrammOptions->OpenCanceledURLsInBrowser = false;
    form.ProgrammOptions->IShowAddDialog = true;
    receiver.send(addUrlFrame({{"AddingURL", "http://h/f.zip"},
                               {"AddingREF", "http://r/page"},
                               {"AddingURLOptions", "<filename>named.zip</filename> "}}));
    ASSERT_TRUE(waitUntil([&] { return form.AddWindows().Window(0) && form.AddWindows().Window(0)->IsShown(); }));
    TFileInfoForm *window = nullptr;
    // AddWindows() hands out only the interface, so the widget itself is found by its object name,
    // in which 0 is the slot.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName().startsWith("FileInfoForm_0_"))
            window = qobject_cast<TFileInfoForm *>(widget);
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->URLComboBox->currentText(), "http://h/f.zip");
    EXPECT_EQ(window->RefererEdit->text(), "http://r/page");
    EXPECT_EQ(window->NameEdit->text(), "named.zip");
    // The window took the options, so nothing is left in the holder that a later window could pick
    // up by mistake.
    EXPECT_EQ(form.HandOverValues().Value("AddingURLOptions"), "");
    window->close();
}

TEST(HandOverReceiver, SlotsOffsetsAndWindowsAlreadyAddingTheAddress)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    // Modeless windows return at once and stay open, which lets one test fill slot after slot.
    form.ProgrammOptions->OpenCanceledURLsInBrowser = false;
    // "-addurl" takes the address from the tags, which the window gets whole.
    const QString tags = "<url>http://h/a</url> <referer>http://r/</referer> ";
    EXPECT_EQ(form.DispatchHandOverFrame(
                  addUrlFrame({{"AddingURL", "-addurl"}, {"AddingURLOptions", tags}}, 7, CommandLineOrigin)),
              0);
    ASSERT_EQ(receiver.opened().size(), 1u);
    EXPECT_EQ(receiver.opened()[0]->Tags, tags);
    EXPECT_EQ(receiver.opened()[0]->Arguments.URL, "");
    EXPECT_TRUE(receiver.opened()[0]->Arguments.SilentAdd);
    // Emptied even though this window had no address argument and so did not take the options
    // itself; they came to it through SetOptionsText.
    EXPECT_EQ(form.HandOverValues().Value("AddingURLOptions"), "");
    // Each slot shifts its window by 30 more pixels: slot 0 gives 30, slot 1 gives 60. The offsets
    // below therefore tell which slot a window got.
    EXPECT_EQ(receiver.opened()[0]->Arguments.OffsetPx, 30);
    EXPECT_TRUE(receiver.opened()[0]->Name.contains(QRegularExpression("^FileInfoForm_0_\\d{1,4}$")));

    form.DispatchHandOverFrame(addUrlFrame({{"AddingURL", "http://h/a"}}));
    EXPECT_EQ(receiver.opened().size(), 1u); // already being added
    form.DispatchHandOverFrame(addUrlFrame({{"AddingURL", "http://h/b"}}));
    ASSERT_EQ(receiver.opened().size(), 2u);
    EXPECT_EQ(receiver.opened()[1]->Arguments.OffsetPx, 60);

    // A closed hidden window gives its slot to the next one.
    static_cast<FakeAddWindow *>(form.AddWindows().Window(0))->Finish(1);
    form.DispatchHandOverFrame(addUrlFrame({{"AddingURL", "http://h/c"}}));
    ASSERT_EQ(receiver.opened().size(), 3u);
    // The third window is back at 30, so it took the freed slot 0 and not slot 2.
    EXPECT_EQ(receiver.opened()[2]->Arguments.OffsetPx, 30);
    EXPECT_EQ(form.AddWindows().Window(0)->ShownURL(), "http://h/c");

    // With all twenty taken, a browser's hand-over opens nothing and is no cancel.
    for (int k = 2; k < TAddWindows::SlotCount; ++k)
        form.OpenAddDownloadWindow(nullptr, QStringLiteral("http://h/%1").arg(k), "", "", true, 0, "", "", "", "",
                                   "", "", 0);
    // Three windows so far and eighteen more for k = 2 to 19 make 21 records for 20 slots, because
    // slot 0 has been used twice.
    ASSERT_EQ(receiver.opened().size(), 21u);
    // Switched on because only then could a cancel be reported as 302; the 0 shows that a full set
    // of slots is not taken for a cancel.
    form.ProgrammOptions->OpenCanceledURLsInBrowser = true;
    EXPECT_EQ(receiver.send(addUrlFrame({{"AddingURL", "http://h/21st"}}), true), 0);
    EXPECT_EQ(receiver.opened().size(), 21u);
}

// The second frame arrives while the first one's modal window is still open. The first window
// waits in its loop, a timer there sends the second frame, its window ends with 1 and gives 0, and
// only then is the first cancelled and gives 302. Each window must have read its own referer and
// cookies, although both frames pass through the same holder.
TEST(HandOverReceiver, AFrameServedInsideAModalWindowKeepsItsOwnValues)
{
    HandOverReceiverReceiver receiver;
    receiver.form().ProgrammOptions->OpenCanceledURLsInBrowser = true;
    // A value that send cannot have returned here, so a timer that never ran would be noticed.
    int secondReply = -2;
    receiver.onModal([&](FakeAddWindow &first) {
        // Set from inside the first act, so the second window finds an act of its own that simply
        // ends it.
        receiver.onModal([](FakeAddWindow &second) { QTimer::singleShot(0, [&] { second.Finish(1); }); });
        QTimer::singleShot(0, [&] {
            secondReply = receiver.send(addUrlFrame({{"AddingURL", "http://h/two"},
                                                     {"AddingREF", "http://r/two"},
                                                     {"AddingURLOptions", "<cookies>two=2</cookies> "}}),
                                        true);
            first.Finish(2);
        });
    });
    const int firstReply = receiver.send(addUrlFrame({{"AddingURL", "http://h/one"},
                                                      {"AddingREF", "http://r/one"},
                                                      {"AddingURLOptions", "<cookies>one=1</cookies> "}}),
                                         true);
    ASSERT_EQ(receiver.opened().size(), 2u);
    EXPECT_EQ(firstReply, 302);
    EXPECT_EQ(secondReply, 0);
    const OpenedWindow &one = *receiver.opened()[0];
    const OpenedWindow &two = *receiver.opened()[1];
    EXPECT_EQ(one.Arguments.Referer, "http://r/one");
    EXPECT_EQ(one.ReadTags, "<cookies>one=1</cookies> ");
    EXPECT_EQ(two.Arguments.URL, "http://h/two");
    EXPECT_EQ(two.Arguments.Referer, "http://r/two");
    EXPECT_EQ(two.ReadTags, "<cookies>two=2</cookies> ");
    // Slot 1, as the first window still holds slot 0.
    EXPECT_EQ(two.Arguments.OffsetPx, 60);
    // The handed-over values, cookies among them, are to live in memory only and must not reach
    // the settings file.
    const QByteArray stored = handOverReceiverSettingsFileText();
    for (const char *name : {"AddingURL", "AddingREF", "one=1", "two=2"})
        EXPECT_FALSE(stored.contains(name)) << name;
}

// A local path is served for the command line and the program itself, but dropped when a browser
// extension sends it, since a web page could otherwise name files of the user. A text file of
// links becomes an import, a partial file an add window.
TEST(HandOverReceiver, FilesAndListsAreServedOnlyForTheUsersCommandLine)
{
    HandOverReceiverReceiver receiver;
    const QString links = receiver.folders().writeFile("d/links.txt", "http://127.0.0.1/a.zip\n");
    // Data followed by a real trailer, so that the address can be read back from the file.
    const QString partial = receiver.folders().writeFile(
        "d/film.mkv.qkf", QByteArray(1000, 'x') + EncodeTrailer(TPartArray{}, "http://127.0.0.1/film.mkv"));
    struct Case
    {
        QString url;
        QString origin;
        QString command; // the import it asks for
        // Counted over all rows so far, as they share one receiver. The last row therefore expects
        // 1, the window of the row before it, and means that no new one opened.
        size_t windows;
        bool dropped;
    };
    const QString imported = importedList(links, "http://127.0.0.1/a.zip");
    const Case cases[] = {
        {links, CommandLineOrigin, imported, 0, false},
        {links, ProgramOrigin, imported, 0, false},
        {links, "extension", "", 0, true},
        {partial, CommandLineOrigin, "", 1, false},
        {partial, "extension", "", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.url + u' ' + c.origin).toStdString());
        receiver.Commands.clear();
        LogCapture log;
        receiver.form().DispatchHandOverFrame(addUrlFrame({{"AddingURL", c.url}}, 0, c.origin));
        // Also empties the hand-off file, so the next row starts without a waiting list.
        EXPECT_EQ(imports(receiver), c.command.isEmpty() ? QStringList() : QStringList{c.command});
        EXPECT_EQ(log.contains("was dropped"), c.dropped);
        // The log says that something was dropped, but must not give the path away.
        EXPECT_FALSE(log.contains(c.url));
        EXPECT_EQ(receiver.opened().size(), c.windows);
    }
}

// Refusal must not depend on the sender, so the rows mix the three origins. The windows are real
// because the message box comes from the program and not from the fakes.
TEST(HandOverReceiver, AddressesOfSchemesNotDownloadedAreRefusedWithTheInvalidAddressBox)
{
    HandOverReceiverReceiver receiver({}, false);
    TMainForm &form = receiver.form();
    form.ProgrammOptions->OpenCanceledURLsInBrowser = false;
    QStringList boxes;
    QTimer closer;
    // The box is modal and blocks whoever opened it, so a timer reads its text and closes it from
    // inside its own loop.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            boxes.append(box->InfoLabel->text());
            box->done(MessageBoxOK);
        }
    });
    closer.start(5);
    struct Case
    {
        QString url;
        QString origin;
    };
    const Case cases[] = {
        {"javascript:alert(1)//127.0.0.1/x.bin", CommandLineOrigin},
        {"javascript:alert(1)//127.0.0.1/x.bin", "extension"},
        {"data:text/html,<b>x</b>/y.bin", ProgramOrigin},
        {"mailto:ann@example.com", CommandLineOrigin},
        {"gopher://127.0.0.1/x.bin", CommandLineOrigin},
        // Without the external downloader nothing fetches a magnet link.
        {"magnet:?xt=urn:btih:abc&dn=a.iso", CommandLineOrigin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.url + u' ' + c.origin).toStdString());
        boxes.clear();
        receiver.send(addUrlFrame({{"AddingURL", c.url}}, 4242, c.origin));
        // No reply was asked for, so send may return before the frame is served; the box is the
        // sign that it was.
        ASSERT_TRUE(waitUntil([&] { return !boxes.isEmpty(); }));
        EXPECT_EQ(boxes, QStringList{"The address is not valid. Check it and try again."});
        // No slot was taken and no download was added: the address was refused before a window
        // came into being.
        EXPECT_EQ(form.AddWindows().Window(0), nullptr);
        EXPECT_TRUE(form.DownloadList->Items.empty());
    }

    // The FTPS forms are the program's own: the add window takes them.
    boxes.clear();
    receiver.send(addUrlFrame({{"AddingURL", "ftpes://127.0.0.1/pub/x.bin"}}, 0, CommandLineOrigin));
    ASSERT_TRUE(
        waitUntil([&] { return form.AddWindows().Window(0) && form.AddWindows().Window(0)->IsShown(); }));
    EXPECT_EQ(form.AddWindows().Window(0)->ShownURL(), "ftpes://127.0.0.1/pub/x.bin");
    EXPECT_TRUE(boxes.isEmpty());
}

TEST(HandOverReceiver, NotifyCommandsThroughTheChannel)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    // Records what the program would open on the desktop, so that no player is started.
    RecordingLauncher desktop;
    const QString script = receiver.folders().writeFile("media/run.sh", "#!/bin/sh\necho hi\n");
    // Executable, so that opening it by mistake would be the harmful case the test is about.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString sound = receiver.folders().writeFile("media/tune.ogg", QByteArray("OggS\0\2", 6) + QByteArray(40, '\0'));

    // Goes through the sender that the program itself uses, with several frames in one call, and
    // not through the helper of this test.
    const auto sendAll = [&](const QList<THandOverFrame> &frames) {
        QString problem;
        ASSERT_TRUE(SendHandOverFrames(InstanceSocketPath(), frames, 30000, [] { return true; }, problem));
    };
    // 300 stops all (the connection marks go with it) or starts all.
    const TDownloadFileData &paused = addDownload(form);
    // A refusing loopback address: the check starts and nothing leaves the machine.
    form.ProgrammOptions->UpdateCheckURLs = QStringLiteral("https://127.0.0.1:1/qk/qkver.php");
    // The order counts: the frame that starts all comes after the one that stops all, so the
    // download must end up queued. The group command is recorded last of the things waited for,
    // and the checks after it can rely on the earlier frames having been served.
    sendAll({notifyFrame(300, 2), notifyFrame(300, 1), notifyFrame(310, 0), notifyFrame(600, 0),
             notifyFrame(200, 0), notifyFrame(200, 77)});
    ASSERT_TRUE(waitUntil([&] { return receiver.Commands.size() == 1; }));
    EXPECT_EQ(receiver.Commands, QStringList({"AddGroupActionExecute"}));
    EXPECT_NE(form.UpdateCheck->Window->ReplyDownload, nullptr) << "310 runs the manual update check";
    EXPECT_FALSE(form.ConnectionWasDown);
    EXPECT_FALSE(form.StartOnConnectionArmed);
    EXPECT_EQ(paused.State, StateQueued);

    // 100 writes the pairs it carries and reloads the options.
    sendAll({notifyFrame(100, 0, {{"SpeedMode", "2"}})});
    // The new value must be in the running options as well as in the store, so a frame that was
    // written but not reloaded would fail here.
    ASSERT_TRUE(waitUntil([&] { return form.ProgrammOptions->SpeedMode == 2; }));
    EXPECT_EQ(AppSettingsStore().ReadSetting("SpeedMode"), "2");

    // 500 opens sound and video only.
    LogCapture log;
    // The script goes first. Once the sound has been opened, the script has had its turn, so a
    // single opened file proves that it was refused.
    sendAll({notifyFrame(500, 0, {{"FLVForPlay", script}}), notifyFrame(500, 0, {{"FLVForPlay", sound}})});
    ASSERT_TRUE(waitUntil([&] { return desktop.Opened.size() == 1; }));
    EXPECT_EQ(desktop.Opened[0].toLocalFile(), sound);
    EXPECT_TRUE(log.contains("was not opened"));
    EXPECT_FALSE(log.contains(script));

    // 700 for the category already shown only brings the window forward.
    form.show();
    const int shownCategory = form.ShowingCategoryID();
    // Minimised first, as otherwise the window would already be in front and the frame could
    // change nothing visible.
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
    ASSERT_TRUE(form.isMinimized());
    sendAll({notifyFrame(700, shownCategory)});
    ASSERT_TRUE(waitUntil([&] { return !form.isMinimized(); }));
    EXPECT_TRUE(form.MainWindowShown());
    EXPECT_EQ(form.ShowingCategoryID(), shownCategory);
}

// The desktop runs a launcher action as a second start with the action's arguments.
TEST(HandOverReceiver, TheLauncherEntrysTemporaryStopAndNextSpeedModeReachTheRunningProgram)
{
    // Reads the launcher entry that the program wrote and runs its commands as the desktop would,
    // so a change of the entry's arguments that the receiver does not understand is noticed.
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.Settings->WriteSetting(QStringLiteral("TemporaryStartStopHotKeyInfo"), QStringLiteral("1"));
    TDownloadFileData &running = addDownload(form, 1, StateDownloading);
    // An external download that counts as running, so that there is something to stop without a
    // transfer of its own.
    running.extdid = QStringLiteral("job");
    running.extdstate = 1;
    // The tick counts the active downloads, and it must have seen this one before the stop is
    // asked for.
    ASSERT_TRUE(waitUntil([&] { return form.Tick->ActiveDownloads > 0; }));

    const DesktopEntryGroups entry = readDesktopEntryFile(LauncherEntryPath());
    const auto launch = [&](const QString &action, const QString &name) {
        const auto &group = entry.at(QStringLiteral("Desktop Action ") + action);
        EXPECT_EQ(group.at(QStringLiteral("Name")), name);
        QStringList arguments = desktopExecArguments(group.at(QStringLiteral("Exec")));
        ASSERT_FALSE(arguments.isEmpty());
        // The first word is the program itself. It is checked and taken off, because SecondStart
        // expects the arguments alone.
        EXPECT_EQ(arguments.takeFirst(), AppContext().ProgramFile);
        SecondStart start(arguments);
        ASSERT_TRUE(start.endsWith(0)) << start.process.readAllStandardError().toStdString();
    };
    launch(QStringLiteral("temporary-stop"), WithoutMnemonic(form.MainText(11240)));
    // Each stopped ID is followed by a blank, so a download with the ID 1 is kept as "1 ".
    EXPECT_TRUE(waitUntil(
        [&] { return form.TemporaryStop->TemporaryStoppedIDs == QString::number(running.ID) + u' '; }));

    // The five modes go round: 3 leads to 4, and 4 leads back to 0. Worked out before the launch,
    // which changes the value it starts from.
    const int next = (form.ProgrammOptions->SpeedMode + 1) % 5;
    launch(QStringLiteral("next-speed-mode"), form.MainText(12540));
    EXPECT_TRUE(waitUntil([&] { return form.ProgrammOptions->SpeedMode == next; }));
    EXPECT_EQ(AppSettingsStore().ReadSetting("SpeedMode"), QString::number(next));
}

TEST(HandOverReceiver, ASecondStartBringsTheMinimisedWindowBack)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.show();
    ASSERT_TRUE(waitUntil([&] { return form.isVisible(); }));

    // Without a tray the window is only minimised, never hidden.
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
    EXPECT_TRUE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.MainWindowShown());
    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::User);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.MainWindowShown());

    form.ShowMinimizeActionExecute(TMainForm::TShowMinimizeCaller::Program);
    ASSERT_TRUE(form.isMinimized());
    // No arguments, so the second start has nothing to add and only asks for the window.
    SecondStart start({});
    ASSERT_TRUE(start.endsWith(0));
    EXPECT_TRUE(waitUntil([&] { return !form.isMinimized() && form.isActiveWindow(); }));
    EXPECT_TRUE(form.MainWindowShown());

    // A hidden window must not count as shown, just as a minimised one did not above.
    form.hide();
    EXPECT_FALSE(form.MainWindowShown());
}

// A stored counter decides. It goes from 1 to 20 and then starts at 1 again, and the notice comes
// whenever it is 1: at the switch-offs 1, 21 and 41. The loop runs to 41 so that two full rounds
// are seen.
TEST(HandOverReceiver, TheNoticeOnSwitchingIntegrationOffComesEveryTwentiethTime)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.ProgrammOptions->AdvancedIEInt = false;
    QStringList stored;
    QList<int> noticeAt;
    int boxes = 0;
    QTimer closer;
    // The notice is modal inside trigger(), so it has to be counted and closed from a timer.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget())) {
            ++boxes;
            box->done(MessageBoxOK);
        }
    });
    closer.start(5);
    for (int off = 1; off <= 41; ++off) {
        // Set back by hand and not by the command, so that each trigger is a switch-off and the
        // counter rises by one each time.
        form.ProgrammOptions->IEInt = true;
        const int boxesBefore = boxes;
        form.BrwIntAction->trigger();
        EXPECT_FALSE(form.ProgrammOptions->IEInt);
        EXPECT_FALSE(form.BrwIntAction->isChecked());
        // The box is closed before trigger() returns, so comparing the count before and after
        // tells whether this round had a notice.
        if (boxes > boxesBefore)
            noticeAt.append(off);
        stored.append(AppSettingsStore().ReadSetting("IntegrDisableCtrlInfo"));
    }
    EXPECT_EQ(noticeAt, QList<int>({1, 21, 41}));
    EXPECT_EQ(stored.mid(0, 21).join(u' '), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 1");
    EXPECT_EQ(form.BrwIntAction->text(), "Browser integration (off)");
}

TEST(HandOverReceiver, TheIntegrationCommandShowsThePictureOfItsState)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.ProgrammOptions->AdvancedIEInt = true; // no notice on switching off
    // A known start: the first trigger switches on and gives picture 24, the second switches off
    // and gives 23.
    form.ProgrammOptions->IEInt = false;
    form.BrwIntAction->trigger();
    EXPECT_EQ(form.BrwIntAction->property("ImageIndex").toInt(), 24);
    form.BrwIntAction->trigger();
    EXPECT_EQ(form.BrwIntAction->property("ImageIndex").toInt(), 23);
}

// The arguments can carry a referer in two ways. Joined to the address by a bar it becomes the
// request's referer; as a separate "referer=" argument it becomes a tag, and the request's own
// referer stays empty. An argument that is only a switch opens nothing.
TEST(HandOverReceiver, TheFirstStartsOwnAddressOpensOneWindowAfterTheShow)
{
    struct Case
    {
        QStringList arguments;
        QString url;
        QString referer;
        QString readTags;
    };
    const Case cases[] = {
        {{"http://h/f.zip|http://r/page"}, "http://h/f.zip", "http://r/page", ""},
        {{"http://h/f.zip", "referer=http://r/", "category=5"}, "http://h/f.zip", "",
         "<referer>http://r/</referer> <category>5</category> "},
        {{"-autorun"}, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        HandOverReceiverReceiver receiver(c.arguments);
        // Ends the window if it is modal, so the test does not hang whichever way the option is
        // set.
        receiver.onModal([](FakeAddWindow &window) { QTimer::singleShot(0, [&] { window.Finish(1); }); });
        receiver.form().show();
        // The address is queued on the first show and served by the event loop later, so that the
        // main window is up before an add window opens over it.
        EXPECT_TRUE(receiver.opened().empty()); // not inside the show event
        if (c.url.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_TRUE(receiver.opened().empty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !receiver.opened().empty(); }));
        const OpenedWindow &window = *receiver.opened()[0];
        EXPECT_EQ(window.Arguments.URL, c.url);
        EXPECT_EQ(window.Arguments.Referer, c.referer);
        EXPECT_EQ(window.ReadTags, c.readTags);
        // Showing again hands nothing over again.
        receiver.form().hide();
        // Tests that the hand-over belongs to the first show and not to every show event.
        receiver.form().show();
        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.opened().size(), 1u);
    }
}

TEST(HandOverReceiver, AConversionNoticeClearsTheConvertersNoteOnlyForAListedDownload)
{
    HandOverReceiverReceiver receiver;
    // A record the list file can hold: an unsavable one raises a box at the end that waits out its countdown.
    const QString listed = QString::number(addDownload(receiver.form()).ID);
    // Far enough above the next free number that no download in the list can have it.
    const QString unlisted = QString::number(receiver.form().DownloadList->NextID + 100);
    AppSettingsStore().WriteSetting("conv_for_" + listed, "done|/tmp/x.mp3");
    AppSettingsStore().WriteSetting("conv_for_" + unlisted, "done|/tmp/y.mp3");

    // Both notices come from real second starts and differ only in the ID, so the remaining note
    // can only be due to the missing download.
    SecondStart first({"-convcomplete=" + listed});
    SecondStart second({"-convcomplete=" + unlisted});
    ASSERT_TRUE(first.endsWith(0));
    ASSERT_TRUE(second.endsWith(0));
    EXPECT_TRUE(waitUntil([&] { return AppSettingsStore().ReadSetting("conv_for_" + listed).isEmpty(); }));
    EXPECT_EQ(AppSettingsStore().ReadSetting("conv_for_" + unlisted), "done|/tmp/y.mp3");
}

TEST(HandOverReceiver, AfterTheExitCommandNoHandOverIsServed)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.show();
    receiver.send(notifyFrame(400, 0));
    // The exit command closes the gate first. The frames below are given to the form directly, to
    // test its own refusal and not that of the channel.
    ASSERT_TRUE(waitUntil([&] { return !form.AcceptHandOver; }));
    EXPECT_FALSE(form.isVisible());
    // Answers 0, so a browser that comes too late is not told of a cancel.
    EXPECT_EQ(form.DispatchHandOverFrame(addUrlFrame({{"AddingURL", "http://h/late"}})), 0);
    THandOverFrame show;
    show.Message = ShowOnTopMessageName;
    form.DispatchHandOverFrame(show);
    EXPECT_TRUE(receiver.opened().empty());
    EXPECT_FALSE(form.isVisible());
}

namespace {

// A complete list without downloads. The closing tag matters, since a file without it is not taken
// for a list.
const QByteArray emptyListText = "<?xml version=\"1.0\"?>\r\n<DownloadList Version=\"6\" NextID=\"1\">\r\n</DownloadList>\r\n";

// A partial file of 1000 bytes of data whose trailer the transfer's own writer made.
QByteArray partialFileBytes(const QByteArray &url)
{
    return QByteArray(1000, 'x') + EncodeTrailer(TPartArray{}, url);
}

QString writeFileAt(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A missing file gives a text of its own, so it cannot be mistaken for an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// The first show of the running instance, and what it queued served.
void showFirstTime(HandOverReceiverReceiver &receiver)
{
    receiver.form().show();
    QCoreApplication::processEvents();
}


} // namespace

// The partial file belongs to a download whose target is the same path without the suffix, so that
// download is continued and no add window opens. The suffix is matched in either case.
TEST(HandOverReceiver, AFirstStartWithAPartialFileStartsItsDownloadOutOfTheTrash)
{
    for (const char *suffix : {".QKF", ".qkf"}) {
        SCOPED_TRACE(suffix);
        QTemporaryDir dir;
        const QString target = dir.path() + "/film.mkv";
        const QString partial = writeFileAt(target + suffix, partialFileBytes("http://127.0.0.1/film.mkv"));
        HandOverReceiverReceiver receiver({partial});
        // The download sits in the trash before the first show, because the argument is looked up
        // only after it.
        TDownloadFileData &download = addDownload(receiver.form(), TReservedNodeID::Trash);
        download.SetFileName(target);
        showFirstTime(receiver);
        EXPECT_EQ(download.NodeID, TReservedNodeID::DefaultCategory);
        // The recorded call has a blank after the number, as the IDs are passed as a list in which
        // each one ends with a blank.
        EXPECT_TRUE(receiver.list().Duties.contains(QStringLiteral("StartByIDs(%1 , false, false)").arg(download.ID)))
            << receiver.list().Duties.join(u'\n').toStdString();
        EXPECT_TRUE(receiver.opened().empty());
    }
}

TEST(HandOverReceiver, APartialFileOfNoDownloadOpensAnAddWindowFromTheAddressItsTrailerKeeps)
{
    const QByteArray url = "http://127.0.0.1/movie.avi";
    // The last 256 bytes of a partial file, built by hand: the mark of 6 bytes, the address and
    // zeros. For this address of 26 bytes that makes 224 zeros.
    const QByteArray block = "UURRLL" + url + QByteArray(256 - 6 - url.size(), '\0');
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool window;
    };
    // The file must be longer than the 256 bytes of the block, so one byte of data before it is
    // enough and the block alone is not. The last three rows have a block, but no usable address
    // in it.
    const Case cases[] = {
        {"movie.avi.qkf", partialFileBytes(url), true},
        {"movie.avi.QKF", "x" + block, true},               // 257 bytes
        {"movie.avi.Qkf", block, false},                    // 256 bytes
        {"movie.avi.qkf", QByteArray(600, 'x') + "UURRLL" + QByteArray(250, '\0'), false},
        {"movie.avi.qkf", partialFileBytes("no address"), false},
        {"movie.avi.qkf", partialFileBytes(""), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.right(300).toStdString());
        QTemporaryDir dir;
        const QString partial = writeFileAt(dir.path() + u'/' + c.name, c.bytes);
        HandOverReceiverReceiver receiver({partial});
        showFirstTime(receiver);
        ASSERT_EQ(receiver.opened().size(), c.window ? 1u : 0u);
        if (!c.window)
            continue;
        const TAddRequest &request = receiver.opened()[0]->Arguments;
        EXPECT_EQ(request.URL, url);
        // The name is that of the partial file without its suffix, in whatever case the suffix is
        // written, and the folder is the one the file lies in.
        EXPECT_EQ(request.FileName, "movie.avi");
        EXPECT_EQ(request.SaveFolder, dir.path() + u'/');
        EXPECT_EQ(request.PartialFile, partial);
        EXPECT_TRUE(request.Modeless);
    }
}

// A bare name is looked for in the program's lists folder. The list found there is loaded at the
// start and remembered as the default, and must not be imported a second time when the window is
// shown.
TEST(HandOverReceiver, TheListFileTheCommandLineNamesIsTheListOfTheStartAndNothingMoreHappensOnShow)
{
    QStringList commands;
    // The files are written from this callback because the program's folder is known by then and
    // the form, which looks for them, has not been built yet.
    CreatedForm created({}, {"work.xml"}, false, {}, [&commands](TMainFormParts &parts) {
        const QString lists = AppContext().ProgramDir + "lists/";
        QDir().mkpath(lists);
        writeFileAt(lists + "work.xml", emptyListText);
        writeFileAt(lists + "other.xml", "<DownloadList Version=\"6\">");
        parts.PendingCommandCalled = [&commands](const QString &command) { commands.append(command); };
    });
    const QString workList = AppContext().ProgramDir + "lists/work.xml";
    EXPECT_EQ(created.list->ListPath, workList);
    EXPECT_EQ(created.setting("DefaultDownloadList"), workList);
    created.form().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.filter("ImportUrls"), QStringList());

    // Further arguments after the name do not disturb it. A switch, an address, an unfinished
    // list, a missing file and a name with a folder all give an empty path.
    const std::pair<QStringList, QString> cases[] = {
        {{"work.xml", "15"}, workList},
        {{"-addurl"}, ""},
        {{"http://127.0.0.1/work.xml"}, ""},
        {{"other.xml"}, ""}, // no list's closing tag
        {{"missing.xml"}, ""},
        {{"lists/work.xml"}, ""}, // a name with a folder is not searched for
    };
    for (const auto &[arguments, path] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Replaced in place, so the lookup can be tried for each row without starting a form
        // again.
        AppContext().CommandLine = arguments;
        EXPECT_EQ(created.form().ListFileFromCommandLine(), path);
    }
}

TEST(HandOverReceiver, ASecondStartHandingOverAListFileSwitchesToItWhenItCanBeRead)
{
    HandOverReceiverReceiver receiver;
    TMainForm &form = receiver.form();
    form.show();
    const QString other = receiver.folders().writeFile("other.xml", emptyListText);
    // It ends like a list and is recognised as one, but cannot be read, which is the case that
    // must leave the current list as it was.
    const QString broken = receiver.folders().writeFile("broken.xml", "no list here </DownloadList>");
    const QString current = form.DownloadList->ListPath;
    const QByteArray currentBytes = fileBytes(current);
    const QString defaultList = AppSettingsStore().ReadSetting("DefaultDownloadList");
    // The answer comes back once the receiver has served the hand-over.
    const auto handOver = [&receiver](const QString &file) {
        // The origin is the command line's because local files are not served for a browser.
        receiver.send(addUrlFrame({{"AddingURL", file}}, 0, CommandLineOrigin), true);
    };

    handOver(broken);
    EXPECT_EQ(form.DownloadList->ListPath, current);
    // Neither file may be written to by the failed switch, and the default list stays the old one.
    EXPECT_EQ(fileBytes(current), currentBytes);
    EXPECT_EQ(fileBytes(broken), "no list here </DownloadList>");
    EXPECT_EQ(AppSettingsStore().ReadSetting("DefaultDownloadList"), defaultList);

    SecondStart start({other});
    ASSERT_TRUE(start.endsWith(0));
    ASSERT_TRUE(waitUntil([&] { return form.DownloadList->ListPath == other; }));
    EXPECT_EQ(AppSettingsStore().ReadSetting("DefaultDownloadList"), other);
    // The address of the list object is kept: handing over the list that is already open must not
    // load it again, which would replace the object.
    const TDownloadFileList *switched = form.DownloadList.get();
    handOver(other);
    EXPECT_EQ(form.DownloadList.get(), switched);
    // A list file is not read as a file of links on the way.
    EXPECT_EQ(imports(receiver), QStringList());
}

// The second argument is either a number of seconds or a text with tags. A whole number sets the
// countdown, tags give the referer and the cookies, and "15x" is neither, so the links are
// imported with a countdown of 0.
TEST(HandOverReceiver, AFileOfURLsIsImportedWithTheCountdownOrTheOptionTagsOfTheSecondArgument)
{
    QTemporaryDir dir;
    const QString links = writeFileAt(dir.path() + "/links.txt", "http://127.0.0.1/a.zip\n");
    struct Case
    {
        QStringList arguments;
        int seconds;
        QString command; // empty: nothing imported
    };
    const Case cases[] = {
        {{links, "15"}, 15, importedList(links, "http://127.0.0.1/a.zip")},
        {{links, "<referer>http://r/</referer> <cookies>c=1</cookies> "}, 0,
         importedList(links, "http://127.0.0.1/a.zip", "http://r/", "c=1")},
        {{links, "15x"}, 0, importedList(links, "http://127.0.0.1/a.zip")},
        {{links}, 0, importedList(links, "http://127.0.0.1/a.zip")},
        {{dir.path() + "/missing.txt", "15"}, 15, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        HandOverReceiverReceiver receiver(c.arguments);
        showFirstTime(receiver);
        // The countdown is taken from the arguments even when the file is missing and nothing is
        // imported.
        EXPECT_EQ(receiver.form().CatchAutoAcceptSeconds, c.seconds);
        EXPECT_EQ(imports(receiver), c.command.isEmpty() ? QStringList() : QStringList{c.command});
    }
}

TEST(HandOverReceiver, TheAllFormsOfTheFirstStartImportTheirFileAsAPageWithItsReferer)
{
    QTemporaryDir dir;
    // The path has a blank in it, so a shell without quotes would split it; the parts are given as
    // two arguments that the program must join with one blank again.
    const QString words = dir.path() + "/my";
    const QString list = writeFileAt(words + " list.txt", "<a href=\"a.zip\">a</a> <a href=\"http://127.0.0.1/b.zip\">\r\n");
    // The file is read as the page at the address, so its relative links need one.
    const std::pair<QStringList, QString> cases[] = {
        {{"ALL", "http://r/", words, "list.txt"}, importedList("http://r/", "http://r/a.zip http://127.0.0.1/b.zip")},
        {{"ALL", "http://r/", words, " list.txt "}, ""}, // the blanks inside stay: no such file
        {{"ALL|http://r/x |" + words, "list.txt"}, importedList("http://r/x", "http://r/a.zip http://127.0.0.1/b.zip")},
        {{"ALL|" + words, "list.txt"}, importedList("", "http://127.0.0.1/b.zip")},
    };
    for (const auto &[arguments, imported] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        // Created before the receiver, so that the box about the unreadable file is caught and
        // does not block the show.
        ModalScript script;
        HandOverReceiverReceiver receiver(arguments);
        showFirstTime(receiver);
        EXPECT_EQ(imports(receiver), imported.isEmpty() ? QStringList() : QStringList{imported});
        // A file that cannot be read is the exception box's.
        EXPECT_EQ(script.Boxes.size(), imported.isEmpty() ? 1 : 0);
        // The box must name the file, so that the user can see which one could not be read.
        if (imported.isEmpty() && !script.Boxes.isEmpty()) {
            EXPECT_TRUE(script.Boxes[0].contains("list.txt")) << script.Boxes[0].toStdString();
        }
    }
}
