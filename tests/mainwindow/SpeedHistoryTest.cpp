/*
 * Asks the main window for its speed history over a real local socket and checks the frames that
 * come back. The fixture runs the server and hands each decoded frame to the form; the asking side
 * opens its own connection, sends one length-prefixed request and collects payloads until the
 * reply arrives. The samples lie in a ring whose newest slot follows from CoreState().TickCount,
 * so a test sets the tick and the form's SpeedIndicator before asking.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QtEndian>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "EventLoop.h"
#include "app/SingleInstance.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "mainwindow/IndicatorPanel.h"
#include "widgets/SpeedHistory.h"
#include "platform/HandOverServer.h"
#include "platform/PrivateFolder.h"

namespace {

// An indicator of 114 samples, each telling its position.
class FakeSpeedSamples final : public ISpeedSamples
{
public:
    int SampleCount() const override { return 114; }
    // The value gives away the slot it was read from, 2022 for slot 22, so the order of sending
    // can be checked.
    int GetSample(int position) const override { return 2000 + position; }
    int GetScale() const override { return 5376; }
};

// The running instance's end of the real hand-over channel, serving the main window.
class SpeedHistoryChannel : public ::testing::Test
{
protected:
    SpeedHistoryChannel()
    {
        AppContext().HandOverServer = server;
        PreparePrivateFolder(InstanceFolder(AppContext().ApplicationTitle));
        EXPECT_TRUE(server->Listen(InstanceSocketPath()));
        server->Publish([this](const THandOverFrame &frame) { return created.form().DispatchHandOverFrame(frame); });
    }
    // The tick count is shared by the whole process and would otherwise carry over into the next
    // test.
    ~SpeedHistoryChannel() override { CoreState().TickCount = 0; }

    // Asks for the speed history on a connection of its own; the frames that came back before the reply.
    QList<THandOverFrame> askForHistory()
    {
        THandOverFrame ask;
        ask.Message = NotifyMessageName;
        ask.WParam = 200;
        ask.LParam = 4711;
        ask.Origin = QStringLiteral("extension");
        ask.ReplyWanted = true;
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath());
        EXPECT_TRUE(socket.waitForConnected());
        socket.write(PrefixWithLength(ask.Encode()));

        QList<QByteArray> payloads;
        // Kept across the polls, because a read may end in the middle of a frame.
        QByteArray bytes;
        const bool replied = waitUntil(
            [&] {
                bytes += socket.readAll();
                // A frame is a four-byte big-endian length and then the payload. With a length of
                // 10, 14 bytes are needed; at 13 the loop stops and the next poll adds more. One
                // read may also bring several frames, hence the loop.
                while (bytes.size() >= 4) {
                    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
                    if (bytes.size() < qsizetype(4 + length))
                        break;
                    payloads.append(bytes.mid(4, length));
                    bytes.remove(0, 4 + length);
                }
                return !payloads.isEmpty() && QJsonDocument::fromJson(payloads.last()).object().contains("result");
            },
            30000);
        EXPECT_TRUE(replied);
        QList<THandOverFrame> frames;
        // The taking comes first and the reply last.
        for (qsizetype i = 1; i + 1 < payloads.size(); ++i) {
            QString problem;
            const std::optional<THandOverFrame> frame = THandOverFrame::Decode(payloads[i], problem);
            EXPECT_TRUE(frame) << problem.toStdString();
            if (frame)
                frames.append(*frame);
        }
        return frames;
    }

    CreatedForm created;
    std::shared_ptr<THandOverServer> server = std::make_shared<THandOverServer>();
};

} // namespace

TEST_F(SpeedHistoryChannel, TheAskingConnectionGetsEverySampleOldestFirstWithTheScale)
{
    // The construction made an indicator; without one nothing is sent.
    created.form().SpeedIndicator = nullptr;
    EXPECT_TRUE(askForHistory().isEmpty());

    FakeSpeedSamples indicator;
    created.form().SpeedIndicator = &indicator;
    CoreState().TickCount = 250; // the newest sample is at 250 mod 114 = 22
    const QList<THandOverFrame> frames = askForHistory();
    ASSERT_EQ(frames.size(), 114);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].Message, NotifyMessageName);
        EXPECT_EQ(frames[i].WParam, 5376 + 1000);
        // The oldest sample sits one slot after the newest: i = 0 reads slot 23, i = 90 slot 113,
        // i = 91 wraps to slot 0 and i = 113 ends at slot 22.
        EXPECT_EQ(frames[i].LParam, 2000 + (23 + i) % 114) << i;
    }
    EXPECT_EQ(frames.last().LParam, 2000 + 22);
    // The indicator is local to this test while the form lives on in the fixture, so the form must
    // let go of it first.
    created.form().SpeedIndicator = nullptr;
}

TEST_F(SpeedHistoryChannel, TheToolbarsIndicatorSendsItsOwnSamples)
{
    TTimeSpeedIndicator &indicator = *created.form().IndicatorPanel->Indicator;
    // Tick 3 makes slot 3 the newest, so the sample put there is sent last. The first frame is
    // slot 4, which has not been filled and reads 0.
    CoreState().TickCount = 3;
    indicator.AddSample(4242, 3, false);
    const QList<THandOverFrame> frames = askForHistory();
    ASSERT_EQ(frames.size(), 114);
    EXPECT_EQ(frames.last().LParam, 4242);
    EXPECT_EQ(frames.last().WParam, indicator.GetScale() + 1000);
    EXPECT_EQ(frames.first().LParam, 0);
}
