#include <stdexcept>

#include <gtest/gtest.h>

#include "downloads/LogList.h"
#include "support/FakeClock.h"

namespace {

struct RecordingLog
{
    std::vector<qint32> shownNumbers;
    int tabRefreshes = 0;
    TLogList log{[this](const TLogItem &item) { shownNumbers.push_back(item.Number); }};

    RecordingLog()
    {
        log.TabsChanged = [this] { ++tabRefreshes; };
    }
};

} // namespace

TEST(LogList, TrimsEvery400LinesAndKeepsNumbering)
{
    FakeClock clock(45123.25);
    TLogList log;
    for (int k = 1; k <= 398; ++k)
        log.Add(0, TLogKind::Information, QString::number(k));
    EXPECT_EQ(log.Items.size(), 398u);
    EXPECT_EQ(log.Trimmed, 0);

    log.Add(0, TLogKind::Information, QStringLiteral("399"));
    ASSERT_EQ(log.Items.size(), 200u);
    EXPECT_EQ(log.Trimmed, 199);
    EXPECT_EQ(log.Items.front().Number, 200);
    EXPECT_EQ(log.Items.back().Number, 399);
    EXPECT_EQ(log.Items.back().Time, 45123.25);

    // The next trim comes at line 799, again down to 200 items; numbers never restart.
    for (int k = 400; k <= 798; ++k)
        log.Add(1, TLogKind::Sent, QString::number(k));
    EXPECT_EQ(log.Items.size(), 599u);
    log.Add(1, TLogKind::Sent, QStringLiteral("799"));
    EXPECT_EQ(log.Items.size(), 200u);
    EXPECT_EQ(log.Trimmed, 599);
    EXPECT_EQ(log.Items.front().Number, 600);

    log.Clear();
    EXPECT_TRUE(log.Items.empty());
    EXPECT_EQ(log.Trimmed, 799);
    log.Add(0, TLogKind::Error, QStringLiteral("after clear"));
    EXPECT_EQ(log.Items.front().Number, 800);
}

TEST(LogList, FilterDecidesWhatTheViewReceives)
{
    RecordingLog r;
    r.log.Add(0, TLogKind::Information, QStringLiteral("hidden view")); // filter -1: stored only
    r.log.Filter = 0;
    r.log.Add(3, TLogKind::Sent, QStringLiteral("all lines"));
    r.log.Filter = 2;
    r.log.Add(3, TLogKind::Received, QStringLiteral("other section"));
    r.log.Add(2, TLogKind::Received, QStringLiteral("this section"));
    r.log.Add(0, TLogKind::Error, QStringLiteral("download's own line"));

    EXPECT_EQ(r.log.Items.size(), 5u);
    EXPECT_EQ(r.shownNumbers, (std::vector<qint32>{2, 4}));
}

TEST(LogList, RemovingTheFilteredTabFallsBackToAllLines)
{
    RecordingLog r;
    r.log.AddTab(1); // not shown: no refresh
    EXPECT_EQ(r.tabRefreshes, 0);
    r.log.Filter = 0;
    r.log.AddTab(2);
    r.log.AddTab(5);
    EXPECT_EQ(r.tabRefreshes, 2);
    EXPECT_EQ(r.log.GetTabCount(), 3);
    EXPECT_EQ(r.log.GetTabID(3), 5);
    EXPECT_EQ(r.log.GetTabID(0), 0);
    EXPECT_EQ(r.log.GetTabID(4), 0);
    EXPECT_EQ(r.log.IndexOfTab(-2), 0); // filter 0 is no tab
    EXPECT_EQ(r.log.IndexOfTab(7), 0);

    r.log.Filter = 2;
    EXPECT_EQ(r.log.IndexOfTab(-2), 2);
    r.log.Add(5, TLogKind::Information, QStringLiteral("section 5"));
    EXPECT_TRUE(r.shownNumbers.empty());

    r.log.RemoveTab(2);
    EXPECT_EQ(r.log.Filter, 0);
    EXPECT_EQ(r.log.Tabs, QStringList({QStringLiteral("1"), QStringLiteral("5")}));
    r.log.Add(5, TLogKind::Information, QStringLiteral("section 5 again"));
    EXPECT_EQ(r.shownNumbers, (std::vector<qint32>{2}));
    r.log.RemoveTab(9); // unknown: only the refresh
    EXPECT_EQ(r.log.GetTabCount(), 2);
}

TEST(LogList, ThrowingViewLosesOnlyTheCall)
{
    TLogList log([](const TLogItem &) { throw std::runtime_error("view gone"); });
    log.Filter = 0;
    EXPECT_NO_THROW(log.Add(0, TLogKind::Information, QStringLiteral("line")));
    EXPECT_EQ(log.Counter, 1);
}
