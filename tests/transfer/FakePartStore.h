/*
 * Keeps a part table and one byte buffer per part, and moves the two together as data arrives or
 * is rolled back. A write takes two steps: ReceiveSpace grows the part's buffer, then
 * WriteReceived cuts it back to what fits and advances Position. WriteData does both around a
 * copy.
 */
#pragma once

#include <array>
#include <functional>

#include <QByteArray>
#include <QByteArrayView>

#include "transfer/PartTable.h"

// The parts of a stand-in transfer and the bytes each received, taken as the real partial file takes
// them: straight into the part's buffer or copied, never past the part's end.
class FakePartStore
{
public:
    TPart &PartAt(qint32 part) { return parts[part]; }
    bool WriteData(qint32 part, QByteArrayView data)
    {
        char *space = ReceiveSpace(part, data.size());
        std::copy(data.begin(), data.end(), space);
        ++copiedWrites;
        return WriteReceived(part, data.size());
    }
    char *ReceiveSpace(qint32 part, qint64 maxBytes)
    {
        QByteArray &bytes = received[part];
        reserved = bytes.size();
        bytes.resize(reserved + maxBytes);
        return bytes.data() + reserved;
    }
    // With End 10, Position 8 and count 5, room is 2: the buffer is cut to reserved + 2 and
    // Position becomes 10, which finishes the part. An open-ended part takes the full count and
    // does not finish here.
    bool WriteReceived(qint32 part, qint64 count)
    {
        ++writes;
        TPart &target = parts[part];
        const qint64 room = target.End == OpenEnd ? count : qMin(count, target.End - target.Position);
        received[part].resize(reserved + qMax<qint64>(room, 0));
        target.Position += qMax<qint64>(room, 0);
        const bool finished = target.End != OpenEnd && target.Position >= target.End;
        if (finished && whenPartFinished)
            whenPartFinished(part);
        return finished;
    }
    bool RollbackPart(qint32 part)
    {
        ++rollbacks;
        TPart &target = parts[part];
        if (target.Rollback != 1)
            return false;
        const qint64 back = qMin(RollbackBytes, target.Position - target.Start);
        target.Position -= back;
        received[part].chop(back);
        target.Rollback = 0;
        return true;
    }

    std::array<TPart, PartCount> parts{};
    std::array<QByteArray, PartCount> received;
    // One value serves all parts, so a WriteReceived has to follow its own ReceiveSpace before
    // another part reserves space.
    qint64 reserved = 0;
    int copiedWrites = 0;
    int writes = 0;
    int rollbacks = 0;
    std::function<void(qint32 part)> whenPartFinished;
};
