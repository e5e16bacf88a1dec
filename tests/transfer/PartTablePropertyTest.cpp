/*
 * Runs a part table and a partial file together through long random transfers, checking the table
 * after each step and the file's bytes when a download completes. Simulation keeps the true size
 * and the ranges that really arrived apart from the table, so the parts' claims are checked
 * against an independent record. Both sides share one FakePlanningContext: the simulation starts
 * and ends sections on it, while the partial file reaches the same table through TableFileHost. A
 * completed download is replaced by a new one on the same objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include <QFile>

#include "FakePlanningContext.h"
#include "PartialFileCrash.h"
#include "PartialFileTestAccess.h"
#include "TestFolders.h"
#include "transfer/PartialFile.h"

namespace {

// Byte ranges that really arrived, kept merged.
class ReceivedBytes
{
public:
    // Keeps the ranges disjoint and not even touching, which lets holds() look at a single range.
    // With 0 to 100 held, add(100, 150) finds that the range before reaches 100, takes it in and
    // leaves 0 to 150.
    void add(qint64 from, qint64 to)
    {
        if (from >= to)
            return;
        auto next = ranges.upper_bound(from);
        if (next != ranges.begin() && std::prev(next)->second >= from) {
            --next;
            from = next->first;
            to = std::max(to, next->second);
            next = ranges.erase(next);
        }
        // The new range may bridge several later ones: those starting at or before its end are
        // swallowed, and the end grows with them.
        while (next != ranges.end() && next->first <= to) {
            to = std::max(to, next->second);
            next = ranges.erase(next);
        }
        ranges[from] = to;
    }
    bool holds(qint64 from, qint64 to) const
    {
        if (from >= to)
            return true;
        auto found = ranges.upper_bound(from);
        return found != ranges.begin() && std::prev(found)->second >= to;
    }

private:
    std::map<qint64, qint64> ranges;
};

// The partial file's view of the simulated transfer: the planning table, its buffers and its size.
class TableFileHost : public IPartialFileHost
{
public:
    explicit TableFileHost(FakePlanningContext &transfer) : transfer(transfer) {}

    // Hands out references into the live table, so a change made through them is what planning and
    // consistent() see next.
    TPart &PartAt(qint32 part) override { return transfer.table[part]; }
    TFTSBuffer &BufferAt(qint32 part) override { return transfer.table.Buffer(part); }
    bool AdvancePart(qint32 part, qint32 count) override { return transfer.table.AdvancePart(part, count); }
    void ResetParts() override { transfer.table.ResetParts(); }
    void UpdateProgress(qint32) override {}
    qint64 GetDownloaded() const override { return transfer.downloaded; }
    qint64 GetSize() const override { return transfer.size; }
    void SetSize(qint64 size) override { transfer.size = size; }
    bool IsDownloading() const override { return true; }
    qint32 GetActiveSections() const override { return transfer.GetActiveSections(); }
    bool PartHasSection(qint32 part) const override { return transfer.PartHasSection(part); }
    void SetSectionStatus(qint32, qint32) override {}
    void DeleteSectionLater(qint32) override {}
    // Closes nothing here: the simulation calls transfer.PartComplete() itself, at once or some
    // steps after the last data.
    bool PartComplete(qint32) override { return false; }
    void StopWithError(bool) override { ADD_FAILURE() << "the partial file stopped the transfer"; }
    void ClearMediaCheckPending() override {}
    void ResetHangRecords() override {}
    QString TrailerURL() const override { return QStringLiteral("http://example.com/f.bin"); }
    void AddLog(qint32, TLogKind, const QString &) override {}
    QString LanguageText(TLanguageSection, int) const override { return {}; }
    void ShowMessageBox(const TMessageBox &) override {}
    QString SizeToText(int, int, qint64 bytes) const override { return QString::number(bytes); }
    void SetWriteBackLagging(bool) override {}
    void HoldReads(bool) override {}
    void CheckZipTail(qint32) override {}
    void CheckZipDirectoryFetched(qint32, qint64) override {}
    void SaveZipRanges() override {}
    bool ZipKeepsFileOnReset() const override { return false; }
    void ClearZipRangesDone() override {}

private:
    FakePlanningContext &transfer;
};

// Random section starts, receptions, refusals and failures against a table and its partial file, as
// one transfer's sections would bring them, download after download. Finished sections may linger in
// their slots, and the file's space may be being reserved while parts finish and merge.
class Simulation
{
public:
    explicit Simulation(unsigned seed) : random(seed)
    {
        partial.FreeSpaceReader = [](const QString &) { return std::optional<qint64>(qint64(1) << 40); };
        // A reservation that lasts until a step ends it.
        partial.AllocationStarter = [](TPartialFile &, const QString &path, qint64) {
            QFile(path).open(QIODevice::WriteOnly);
        };
        newDownload();
    }

    qint32 downloadsCompleted = 0;

    // Of 14 equally likely rolls, 3 start a section, 6 deliver data, 2 touch the reservation, and
    // refusing, failing and closing get 1 each.
    void step()
    {
        const int roll = pick(0, 13);
        if (roll < 3)
            startSection();
        else if (roll < 9)
            receive(false);
        else if (roll == 9)
            refuse();
        else if (roll == 10)
            fail();
        else if (roll == 11)
            closeFinishedSection();
        else
            toggleReservation();
        afterStep();
    }

    // Only starts and receptions from here: every download must come to its end.
    bool finish()
    {
        const qint32 done = downloadsCompleted;
        int idleRounds = 0; // planning may need a round to join parts before it sees the end
        for (int i = 0; i < 100000 && downloadsCompleted == done; ++i) {
            // Also true when planning has just completed the transfer; receive() then does nothing
            // and afterStep() counts the download.
            const bool started = startSection();
            if (!started)
                closeFinishedSection();
            idleRounds =
                started || !transfer.sections.empty() || !transfer.finishing.empty() ? 0 : idleRounds + 1;
            // Four rounds in a row with nothing started, running or lingering mean that planning
            // is stuck before the end.
            if (idleRounds > 3)
                return false;
            receive(true);
            afterStep();
        }
        return downloadsCompleted > done;
    }

    testing::AssertionResult consistent() const
    {
        // With an unknown size the parts must reach OpenEnd, so one of them has to stay open.
        const qint64 end = sizeKnown ? size : OpenEnd;
        std::vector<TPart> used;
        for (const TPart &part : transfer.table.Parts()) {
            if (part.IsFree())
                continue;
            if (part.Start < 0 || part.Start > part.Position || part.Position > part.End || part.End > end)
                return describe("malformed part", part);
            if (!received.holds(part.Start, part.Position))
                return describe("claims bytes that never arrived", part);
            used.push_back(part);
        }
        std::sort(used.begin(), used.end(), [](const TPart &a, const TPart &b) { return a.Start < b.Start; });
        qint64 covered = 0;
        for (size_t i = 0; i < used.size(); ++i) {
            // covered is the furthest end so far. After a part ending at 50000, one starting at
            // 60000 would leave 10000 bytes that nobody fetches.
            if (used[i].Start > covered)
                return describe("gap before", used[i]);
            covered = std::max(covered, used[i].End);
            // {55000, 55000, 100000} inside {0, 10000, 100000} is allowed: it has no data, shares
            // the end and starts ahead of the outer position. With the outer part at 60000 it
            // would be an overlap, as that part has run past the inner start.
            for (size_t j = i + 1; j < used.size(); ++j) {
                const TPart &cutFrom = used[i];
                const TPart &cut = used[j];
                if (cut.Start >= cutFrom.End || cut.Start == cut.End)
                    continue;
                // Only a split-off part waiting for its first data lies inside the part it came from.
                if (cut.HasReceived() || cut.End != cutFrom.End || cutFrom.Start >= cut.Start ||
                    cutFrom.Position > cut.Start)
                    return describe("overlap", cut) << " inside {" << cutFrom.Start << ", "
                                                    << cutFrom.Position << ", " << cutFrom.End << "}";
            }
        }
        if (covered < end)
            return testing::AssertionFailure() << "table covers only " << covered << " of " << end;
        for (qint32 part : transfer.sections) {
            if (transfer.table[part].IsFree())
                return testing::AssertionFailure() << "a section fetches the free part " << part;
        }
        // A finished section still refers to its part by index until it closes. If the index
        // passed to an unfinished range, the late PartComplete() would hit the wrong part.
        for (qint32 part : transfer.finishing) {
            const TPart &left = transfer.table[part];
            // An open part ends where its body ended, once its section has closed.
            if (left.Position != left.End && left.End != OpenEnd)
                return describe("a finished section's index went to", left);
        }
        return testing::AssertionSuccess();
    }

    // After a flush, every range the file's trailer claims holds the bytes that belong there.
    testing::AssertionResult fileHoldsClaimedRanges()
    {
        // finish() does not end reservations, so a download can complete during one; it has to end
        // before the flush and the comparison.
        if (partial.IsAllocating())
            partial.AllocationDone();
        partial.FlushAll();
        QFile file(partial.PartialPath());
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (const TPart &part : partial.WrittenParts()) {
            const qint64 length = part.Position - part.Start;
            if (length > 0 && content.mid(part.Start, length) != PatternBytes(part.Start, length))
                return describe("the file does not hold", part);
        }
        return testing::AssertionSuccess();
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    qint64 pick64(qint64 low, qint64 high)
    {
        return std::uniform_int_distribution<qint64>(low, high)(random);
    }

    void newDownload()
    {
        // The old file is removed before its path is replaced. The new name takes its number from
        // downloadsCompleted, which afterStep() raises before it calls this.
        if (!partial.PartialPath().isEmpty())
            QFile::remove(partial.PartialPath());
        partial.SetPartialPath(folders.root() + QStringLiteral("d%1.bin.QKF").arg(downloadsCompleted));
        transfer.sections.clear();
        transfer.finishing.clear();
        transfer.completed = false;
        transfer.reRequestPart = -1;
        transfer.minSection = std::array<qint64, 3>{1000, 4096, 16384}[pick(0, 2)];
        transfer.preview = pick(0, 2) == 0;
        sizeKnown = pick(0, 3) != 0;
        const std::array<qint64, 4> sizes{1, 3000, 40000, pick64(1, 400000)};
        size = sizes[pick(0, 3)];
        received = ReceivedBytes();
        // A server that does not tell the size takes one connection and no ranges.
        transfer.rangesSupported = sizeKnown;
        transfer.maxSections = sizeKnown ? 10 : 1;
        transfer.size = sizeKnown ? size : 0;
        transfer.table.ResetParts();
        // The reset leaves part 0 open-ended; a known size gives it its real end.
        if (sizeKnown)
            transfer.table[0].End = size;
        TPartialFileTestAccess::ForgetWrittenData(partial);
        partial.SetFileSize(transfer.size);
        if (pick(0, 1) == 0)
            toggleReservation();
    }

    // Returns true if a section was started or planning completed the transfer instead, and false
    // if the section limit is reached or no part can be handed out now.
    bool startSection()
    {
        if (transfer.GetActiveSections() >= transfer.maxSections)
            return false;
        const qint32 part = transfer.table.AllocatePart();
        if (transfer.completed)
            return true;
        if (part < 0)
            return false;
        EXPECT_FALSE(transfer.PartHasSection(part)) << "part " << part << " handed out twice";
        transfer.sections.push_back(part);
        return true;
    }

    // Delivers up to 100 bytes more than the part lacks, if the size is known. For a part at 2900
    // of 3000, a count of 150 passes 2900 to 3050 to WriteData(), but only 2900 to 3000 is noted
    // as received, so a part that claims the surplus fails consistent().
    void receive(bool large)
    {
        if (transfer.sections.empty() || transfer.completed)
            return;
        const qint32 part = transfer.sections[pick(0, static_cast<int>(transfer.sections.size()) - 1)];
        TPart &target = transfer.table[part];
        const qint64 end = sizeKnown ? target.End : size;
        const qint64 left = std::max<qint64>(end - target.Position, 0);
        qint64 count = large ? pick64(1, left + 100) : pick64(1, std::min<qint64>(left + 100, 5000));
        if (!sizeKnown)
            count = std::min(count, std::max<qint64>(left, 1));
        // Read before WriteData(), which moves the position and may merge the part into another.
        const qint64 from = target.Position;
        received.add(from, std::min(from + count, end));
        const bool finished = partial.WriteData(part, PatternBytes(from, count), pick(0, 1), true);
        // An open part has no end to reach in the table, so reaching the true size finishes it.
        if (finished || (!sizeKnown && transfer.table[part].Position >= size)) {
            transfer.endSection(part);
            // Its connection closes later: the section stays in its slot meanwhile.
            if (pick(0, 1) == 0)
                transfer.finishing.push_back(part);
            else
                transfer.PartComplete(part);
        }
    }

    void closeFinishedSection()
    {
        if (transfer.finishing.empty())
            return;
        const qint32 part = transfer.finishing.front();
        transfer.finishing.erase(transfer.finishing.begin());
        transfer.PartComplete(part);
    }

    // Ends a running reservation with one chance in eight, or starts one if the size is known and
    // no file exists yet. With 2 of 14 rolls coming here, a reservation lasts about 56 random
    // steps on average, unless the download completes first.
    void toggleReservation()
    {
        // The space is reserved when the file is made; it takes a good while.
        if (partial.IsAllocating() && pick(0, 7) == 0) {
            partial.AllocationDone();
            EXPECT_TRUE(fileHoldsClaimedRanges());
        } else if (sizeKnown && !QFile::exists(partial.PartialPath())) {
            TPartialFileTestAccess::SkipCreation(partial);
            partial.AllocateInThread(partial.PartialPath(), size);
        }
    }

    // Ends the first section that has no data yet, as when a server turns the connection down.
    void refuse()
    {
        for (qint32 part : transfer.sections) {
            if (!transfer.table[part].HasReceived()) {
                transfer.endSection(part);
                return;
            }
        }
    }

    // Drops a random section but leaves its part in the table as it stands, for planning to hand
    // out again.
    void fail()
    {
        if (!transfer.sections.empty())
            transfer.sections.erase(transfer.sections.begin() +
                                    pick(0, static_cast<int>(transfer.sections.size()) - 1));
    }

    // Sums downloaded anew from the parts, which the step may have moved or merged. A completed
    // download is checked, then counted, then replaced: newDownload() resets the table and removes
    // the file that the checks read.
    void afterStep()
    {
        qint64 downloaded = 0;
        for (const TPart &part : transfer.table.Parts())
            downloaded += std::max<qint64>(part.Position - part.Start, 0);
        transfer.downloaded = downloaded;
        if (!transfer.completed)
            return;
        EXPECT_TRUE(wholeFileInOnePart());
        EXPECT_TRUE(fileHoldsClaimedRanges());
        ++downloadsCompleted;
        newDownload();
    }

    testing::AssertionResult wholeFileInOnePart() const
    {
        // Rollback is zeroed in the copies, so it does not affect the comparison. With an unknown
        // size the end stays open even when the whole file has arrived.
        const TPart whole{0, size, sizeKnown ? size : OpenEnd, 0};
        std::vector<TPart> used;
        for (TPart part : transfer.table.Parts()) {
            part.Rollback = 0;
            if (!part.IsFree())
                used.push_back(part);
        }
        if (used.size() == 1 && used[0] == whole)
            return testing::AssertionSuccess();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "completed with";
        for (const TPart &part : used)
            failure << " {" << part.Start << ", " << part.Position << ", " << part.End << "}";
        return failure << ", size " << size;
    }

    static testing::AssertionResult describe(const char *what, const TPart &part)
    {
        return testing::AssertionFailure()
               << what << " {" << part.Start << ", " << part.Position << ", " << part.End << "}";
    }

    // The order of these members matters: host refers to transfer and partial is built on host, so
    // each is built after what it uses and destroyed before it. The folders outlive them all.
    TestFolders folders;
    FakePlanningContext transfer;
    TableFileHost host{transfer};
    TPartialFile partial{host};
    std::mt19937 random;
    ReceivedBytes received;
    qint64 size = 0;
    bool sizeKnown = true;
};

TEST(PartTableProperty, RandomSectionHistoriesKeepTheTableWholeAndEndInOnePart)
{
    for (unsigned seed : {1u, 7u, 42u, 1234u, 98765u, 20240601u}) {
        SCOPED_TRACE(seed);
        Simulation simulation(seed);
        for (int step = 0; step < 5000; ++step) {
            simulation.step();
            ASSERT_TRUE(simulation.consistent()) << "step " << step;
        }
        ASSERT_TRUE(simulation.finish());
        // The completed download has already been replaced, so this looks at the new one's table.
        ASSERT_TRUE(simulation.consistent());
        // finish() completes exactly one download, so more than 3 means that the random steps
        // completed at least three by themselves.
        EXPECT_GT(simulation.downloadsCompleted, 3);
    }
}

} // namespace
