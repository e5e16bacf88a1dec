/*
 * Starts the program as a second process while the test process plays the running instance, and
 * compares what arrives with the expected frames. A command line travels from the second process
 * over the instance socket to the server, which passes each accepted frame to the published
 * handler, and that appends it to a list. Arrival is asynchronous, so tests wait for the frame
 * count or the socket state before they compare. Other cases write raw bytes to the same socket to
 * check refusal, replies and silent peers, or look at the settings store afterwards.
 */
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

#include "EventLoop.h"
#include "LogCapture.h"
#include "SecondStartProcess.h"
#include "TestFolders.h"
#include "XvfbProgram.h"
#include "app/SingleInstance.h"
#include "foundation/Regk4z.h"
#include "platform/HandOverSender.h"
#include "platform/HandOverServer.h"

namespace {

// Turns a frame into one comparable line, such as "IEK4ZNotify(300,1){}". A WParam equal to the
// sender's process id becomes "S", because that id differs from run to run and could not stand in
// an expected text.
QString describe(const THandOverFrame &frame, qint64 senderId)
{
    QStringList values;
    for (const auto &[name, text] : frame.Values)
        values.append(name + u'=' + text);
    const QString wParam = frame.WParam == senderId ? QStringLiteral("S") : QString::number(frame.WParam);
    // The values go in last, so a percent sequence inside an address is not taken for a place
    // marker by a later arg call.
    return QStringLiteral("%1(%2,%3){%4}").arg(frame.Message, wParam).arg(frame.LParam).arg(values.join(u';'));
}

// The running instance as a test plays it: it holds the lock and listens, and records what it gets.
class RecordingInstance
{
public:
    // Passing false keeps the lock held with nobody listening on the socket. Checks in here are
    // EXPECT, since ASSERT returns from the function and does not compile in a constructor.
    explicit RecordingInstance(bool listening = true) : lock(InstanceLockPath())
    {
        // Zero means that age alone never makes an existing lock count as stale.
        lock.setStaleLockTime(0);
        EXPECT_TRUE(lock.tryLock(0));
        if (listening) {
            EXPECT_TRUE(server.Listen(InstanceSocketPath()));
        }
    }
    // Kept apart from the constructor so that a test can let frames arrive before there is a
    // handler. The handler captures this object, which therefore has to stay where it is while the
    // server lives.
    void publish()
    {
        server.Publish([this](const THandOverFrame &frame) {
            Frames.append(frame);
            return 0;
        });
    }
    QStringList described(qint64 senderId) const
    {
        QStringList texts;
        for (const THandOverFrame &frame : Frames)
            texts.append(describe(frame, senderId));
        return texts;
    }

    // Declared before the server and so destroyed after it, which keeps the list valid for as long
    // as the handler can append to it.
    QList<THandOverFrame> Frames;
    QLockFile lock;
    THandOverServer server;
};

// Frames any bytes with their length and does not look at them, so broken payloads can be sent as
// well.
QByteArray rawFrame(const QByteArray &payload)
{
    return PrefixWithLength(payload);
}

} // namespace

TEST(HandOver, SecondStartSendsItsCommandLineAsFrames)
{
    struct Case
    {
        QStringList arguments;
        QStringList frames;
    };
    const Case cases[] = {
        {{}, {"ShowQKOnTop(S,0){}"}},
        {{"http://h/f.zip|http://h/page"},
         {"QKAddUrlMessage(S,0){AddingURL=http://h/f.zip;AddingREF=http://h/page}"}},
        {{"http://h/f", "referer=http://r/", "category=5"},
         {"QKAddUrlMessage(S,0){AddingURL=http://h/f;"
          "AddingURLOptions=<referer>http://r/</referer> <category>5</category> }"}},
        {{"http://h/f", "http://r/", "user=u", "description=d"},
         {"QKAddUrlMessage(S,0){AddingURL=http://h/f;AddingREF=http://r/;"
          "AddingURLOptions=<user>u</user> <description>d</description> }"}},
        {{"http://h/f", "Referer=x"}, {"QKAddUrlMessage(S,0){AddingURL=http://h/f;AddingURLOptions=}"}},
        {{"http://h/f", "http://r/"}, {"QKAddUrlMessage(S,0){AddingURL=http://h/f;AddingREF=http://r/}"}},
        {{"-startall"}, {"IEK4ZNotify(300,1){}", "QKAddUrlMessage(S,0){}"}},
        {{"-showcat", "12"}, {"IEK4ZNotify(700,12){}", "QKAddUrlMessage(S,0){}"}},
        {{"-temporarystop"}, {"IEK4ZNotify(320,0){}", "QKAddUrlMessage(S,0){}"}},
        {{"-nextspeedmode"}, {"IEK4ZNotify(330,0){}", "QKAddUrlMessage(S,0){}"}},
        {{"-playflv", "/v.flv"}, {"IEK4ZNotify(500,0){FLVForPlay=/v.flv}", "QKAddUrlMessage(S,0){}"}},
        {{"-addurls"}, {"QKAddUrlsMessage(S,0){}"}},
        {{"p=speedmode", "v=2"}, {"IEK4ZNotify(100,0){SpeedMode=2}"}},
        {{"p=nothing", "v=2"}, {}},
        {{"-convcomplete=0"}, {"QKAddUrlMessage(S,0){}"}},
        {{"-convcomplete=7"}, {"QKMorvexaConversionComplete(7,0){}", "QKAddUrlMessage(S,0){}"}},
        {{"ALL", "http://r/", "a.txt", "b.txt"}, {"QKAddUrlMessage(S,0){AddingURL=ALL a.txt b.txt;AddingREF=http://r/}"}},
        {{"ALL", "http://r/"}, {"QKAddUrlMessage(S,0){AddingURL=ALL;AddingREF=http://r/}"}},
        {{"ALL|http://r/|list.txt"}, {"QKAddUrlMessage(S,0){AddingREF=http://r/;AddingURL=ALL list.txt}"}},
        {{"ALL|list.txt"}, {"QKAddUrlMessage(S,0){}"}},
    };
    // Declared first, so the folders outlive the instance with its lock and socket.
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Frames left from the case before would satisfy the wait below too early.
        instance.Frames.clear();
        SecondStart start(c.arguments);
        ASSERT_TRUE(start.endsWith(0)) << start.process.readAllStandardError().toStdString();
        // Waiting for at least the expected number lets a surplus frame show up in the comparison
        // instead of as a timeout.
        ASSERT_TRUE(waitUntil([&] { return instance.Frames.size() >= c.frames.size(); }));
        EXPECT_EQ(instance.described(start.pid), c.frames);
    }
    // The option switches are the running instance's to write.
    EXPECT_TRUE(AppSettingsStore().ReadSetting("SpeedMode").isEmpty());
}

TEST(HandOver, AnAddressThatMerelyContainsTheConversionSwitchStaysAnAddress)
{
    // The switch text sits inside a query and inside a file name. Only as an argument of its own
    // does "-convcomplete=7" give a conversion message.
    const QStringList addresses = {"http://h/get?a=-convcomplete=7", "ftp://h/x-convcomplete=1.zip"};
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        instance.Frames.clear();
        SecondStart start({address});
        ASSERT_TRUE(start.endsWith(0)) << start.process.readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !instance.Frames.isEmpty(); }));
        EXPECT_EQ(instance.described(start.pid),
                  QStringList{"QKAddUrlMessage(S,0){AddingURL=" + address + "}"});
    }
}

TEST(HandOver, LoginsAndCookiesStayOutOfTheSettingsFile)
{
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    SecondStart start({"http://h/f", "password=s3cret-pw", "cookies=session=c00kie"});
    ASSERT_TRUE(start.endsWith(0));
    ASSERT_TRUE(waitUntil([&] { return instance.Frames.size() == 1; }));
    // Shows that the password did travel, so its absence from the file does not merely mean that
    // it was discarded.
    EXPECT_TRUE(instance.Frames[0].Value("AddingURLOptions").contains("s3cret-pw"));
    QFile settings(AppSettingsStore().UserFilePath());
    // A settings file that cannot be opened counts as empty, which also satisfies the checks.
    const QByteArray stored = settings.open(QIODevice::ReadOnly) ? settings.readAll() : QByteArray();
    EXPECT_FALSE(stored.contains("s3cret-pw"));
    EXPECT_FALSE(stored.contains("c00kie"));
}

TEST(HandOver, TwoSecondStartsAtOnceEachDeliverTheirOwnValues)
{
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    // Both processes are started before either is waited for, so their deliveries can overlap.
    SecondStart one({"http://h/one", "http://r/one"});
    SecondStart two({"http://h/two", "http://r/two"});
    ASSERT_TRUE(one.endsWith(0));
    ASSERT_TRUE(two.endsWith(0));
    ASSERT_TRUE(waitUntil([&] { return instance.Frames.size() == 2; }));
    QStringList received;
    for (const THandOverFrame &frame : instance.Frames)
        received.append(frame.Value("AddingURL") + u' ' + frame.Value("AddingREF"));
    // Either process may arrive first. Address and referring page were joined beforehand, so
    // values swapped between the two would still show.
    received.sort();
    EXPECT_EQ(received, QStringList({"http://h/one http://r/one", "http://h/two http://r/two"}));
}

TEST(HandOver, FramesBeforeTheWindowPublishesAreTakenAtOnceAndHandedOnAfter)
{
    TestFolders folders;
    RecordingInstance instance;
    SecondStart first({"http://h/first"});
    // Success is reported to the sender although no handler exists yet, so the acknowledgement
    // does not depend on one.
    ASSERT_TRUE(first.endsWith(0));
    SecondStart second({"-startall"});
    ASSERT_TRUE(second.endsWith(0));
    EXPECT_TRUE(instance.Frames.isEmpty());

    // Held frames are handed on within this call and in order of arrival, hence no wait before the
    // list is read.
    instance.publish();
    QStringList messages;
    for (const THandOverFrame &frame : instance.Frames)
        messages.append(frame.Message + u' ' + frame.Value("AddingURL"));
    EXPECT_EQ(messages, QStringList({"QKAddUrlMessage http://h/first", "IEK4ZNotify ", "QKAddUrlMessage "}));
}

TEST(HandOver, WithTheLockHeldAndNoListenerTheSecondStartGivesUpWithOne)
{
    TestFolders folders;
    // The held lock tells the second start that an instance exists, yet connecting finds no
    // listener.
    RecordingInstance instance(false);
    SecondStart start({"http://h/f"});
    EXPECT_TRUE(start.endsWith(1));
    EXPECT_TRUE(start.process.readAllStandardError().contains("not handed over"));
}

TEST(HandOver, BadFramesAreDroppedAndTheListenerGoesOn)
{
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    // Only the four-byte big-endian length is sent, one above the limit, so the refusal has to
    // come from the prefix alone.
    QByteArray oversize(4, '\0');
    qToBigEndian<quint32>(quint32(MaxHandOverFrameLength + 1), oversize.data());
    // The refusals after the oversize length cover malformed JSON, an unknown message, a value
    // name that is not accepted, and AddingURL, which QKAddUrlMessage may carry but ShowQKOnTop
    // may not.
    const QByteArray bad[] = {
        oversize,
        rawFrame("{not json"),
        rawFrame(R"({"version":1,"message":"SomethingElse","values":[]})"),
        rawFrame(R"({"version":1,"message":"QKAddUrlMessage","values":[{"name":"ApplicationHandle","text":"t0p-secret"}]})"),
        rawFrame(R"({"version":1,"message":"ShowQKOnTop","values":[{"name":"AddingURL","text":"t0p-secret"}]})"),
    };
    LogCapture log;
    for (const QByteArray &bytes : bad) {
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath());
        ASSERT_TRUE(socket.waitForConnected());
        socket.write(bytes);
        socket.flush();
        // The sender sees a refusal as a closed connection.
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    }
    EXPECT_EQ(log.Messages.filter("dropped").size(), 5);
    // The log may say that a frame was dropped, but not what its values held.
    EXPECT_FALSE(log.contains("t0p-secret"));

    THandOverFrame good;
    good.Message = ShowOnTopMessageName;
    QString problem;
    EXPECT_TRUE(SendHandOverFrames(InstanceSocketPath(), {good}, 10000, [] { return true; }, problem));
    // Exactly one frame also proves that none of the bad ones reached the handler.
    ASSERT_TRUE(waitUntil([&] { return instance.Frames.size() == 1; }));
    EXPECT_EQ(instance.Frames[0].Message, ShowOnTopMessageName);
}

TEST(HandOver, ASilentPeerHoldsUpNoOtherAndIsDropped)
{
    TestFolders folders;
    RecordingInstance instance;
    instance.publish();
    // Connects and never writes, so the server is left waiting for a length.
    QLocalSocket silent;
    silent.connectToServer(InstanceSocketPath());
    ASSERT_TRUE(silent.waitForConnected());

    SecondStart start({"http://h/f"});
    ASSERT_TRUE(start.endsWith(0));
    EXPECT_TRUE(waitUntil([&] { return instance.Frames.size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 20000));
}

TEST(HandOver, AFrameThatAsksForAReplyGetsTheResultAfterItsAcknowledgement)
{
    TestFolders folders;
    RecordingInstance instance;
    // Replaces the recording handler with one whose result, 302, can be recognised in the reply.
    instance.server.Publish([](const THandOverFrame &) { return 302; });
    THandOverFrame frame;
    frame.Message = AddUrlMessageName;
    frame.ReplyWanted = true;
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath());
    ASSERT_TRUE(socket.waitForConnected());
    socket.write(rawFrame(frame.Encode()));
    // Acknowledgement and reply are two separate frames, each with its own length, in this order.
    const QByteArray expected = rawFrame(EncodeAcknowledgement()) + rawFrame(EncodeReply(302));
    EXPECT_TRUE(waitUntil([&] {
        // Blocks briefly and only while nothing is buffered, so the outer wait keeps its own time
        // limit.
        if (socket.bytesAvailable() == 0)
            socket.waitForReadyRead(10);
        return socket.bytesAvailable() >= expected.size();
    }));
    EXPECT_EQ(socket.readAll(), expected);
}

TEST(HandOver, OnlyPeersOfTheSameUserAreHeard)
{
    // The fields are process, user and group id. The second argument is compared with the user id,
    // so 1001 is refused.
    const ucred own{1, 1000, 1000};
    EXPECT_TRUE(IsHandOverPeerAllowed(own, 1000));
    EXPECT_FALSE(IsHandOverPeerAllowed(own, 1001));
}

TEST(HandOver, UninstallClearsTheValuesAndDeletesNoFileTheyName)
{
    TestFolders folders;
    const QString userFile = folders.writeFile("home/precious.txt", "keep me");
    AppSettingsStore().WriteSetting("Chrome_dllPath", userFile);
    AppSettingsStore().WriteSetting("npdll0", userFile);
    {
        // No instance holds the lock yet, so this process handles the switch by itself.
        SecondStart alone({"-uninstall"});
        ASSERT_TRUE(alone.endsWith(0));
    }
    EXPECT_TRUE(QFile::exists(userFile));
    EXPECT_TRUE(AppSettingsStore().ReadSetting("Chrome_dllPath").isEmpty());
    EXPECT_TRUE(AppSettingsStore().ReadSetting("npdll0").isEmpty());

    // With an instance running, the argument is first handed over like an address.
    AppSettingsStore().WriteSetting("Chrome_dllPath", userFile);
    RecordingInstance instance;
    instance.publish();
    SecondStart start({"-uninstall"});
    ASSERT_TRUE(start.endsWith(0));
    ASSERT_TRUE(waitUntil([&] { return instance.Frames.size() == 1; }));
    EXPECT_EQ(instance.Frames[0].Value("AddingURL"), "-uninstall");
    // The handler here only records, so it was the second process that cleared the setting after
    // handing the argument over.
    EXPECT_TRUE(AppSettingsStore().ReadSetting("Chrome_dllPath").isEmpty());
    EXPECT_TRUE(QFile::exists(userFile));
}
