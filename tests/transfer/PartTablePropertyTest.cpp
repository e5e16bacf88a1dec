#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "FakePlanningContext.h"

namespace {

// Byte ranges that really arrived, kept merged.
class ReceivedBytes
{
public:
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

// Random section starts, receptions, refusals and failures against a table, as one transfer's
// sections would bring them, download after download.
class Simulation
{
public:
    explicit Simulation(unsigned seed) : random(seed) { newDownload(); }

    qint32 downloadsCompleted = 0;

    void step()
    {
        const int roll = pick(0, 10);
        if (roll < 3)
            startSection();
        else if (roll < 9)
            receive(false);
        else if (roll == 9)
            refuse();
        else
            fail();
        afterStep();
    }

    // Only starts and receptions from here: every download must come to its end.
    bool finish()
    {
        const qint32 done = downloadsCompleted;
        int idleRounds = 0; // planning may need a round to join parts before it sees the end
        for (int i = 0; i < 100000 && downloadsCompleted == done; ++i) {
            const bool started = startSection();
            idleRounds = started || !transfer.sections.empty() ? 0 : idleRounds + 1;
            if (idleRounds > 3)
                return false;
            receive(true);
            afterStep();
        }
        return downloadsCompleted > done;
    }

    testing::AssertionResult consistent() const
    {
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
            if (used[i].Start > covered)
                return describe("gap before", used[i]);
            covered = std::max(covered, used[i].End);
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
        transfer.sections.clear();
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
        if (sizeKnown)
            transfer.table[0].End = size;
    }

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
        received.add(target.Position, std::min(target.Position + count, end));
        target.Rollback = pick(0, 1);
        const bool finished = transfer.table.AdvancePart(part, static_cast<qint32>(count));
        if (finished || (!sizeKnown && transfer.table[part].Position >= size)) {
            transfer.endSection(part);
            transfer.PartComplete(part);
        }
    }

    void refuse()
    {
        for (qint32 part : transfer.sections) {
            if (!transfer.table[part].HasReceived()) {
                transfer.endSection(part);
                return;
            }
        }
    }

    void fail()
    {
        if (!transfer.sections.empty())
            transfer.sections.erase(transfer.sections.begin() +
                                    pick(0, static_cast<int>(transfer.sections.size()) - 1));
    }

    void afterStep()
    {
        qint64 downloaded = 0;
        for (const TPart &part : transfer.table.Parts())
            downloaded += std::max<qint64>(part.Position - part.Start, 0);
        transfer.downloaded = downloaded;
        if (!transfer.completed)
            return;
        EXPECT_TRUE(wholeFileInOnePart());
        ++downloadsCompleted;
        newDownload();
    }

    testing::AssertionResult wholeFileInOnePart() const
    {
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

    FakePlanningContext transfer;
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
        ASSERT_TRUE(simulation.consistent());
        EXPECT_GT(simulation.downloadsCompleted, 3);
    }
}

} // namespace
