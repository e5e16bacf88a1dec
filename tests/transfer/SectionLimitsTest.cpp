/*
 * Checks how many sections a transfer may run: the cap learned from a server's refusals, the
 * user's limit, and what happens when that limit changes. Each test sets up a FakePlanningContext
 * with its running sections, limits and modes, then calls the section limits it holds. These read
 * the fake's state and leave their decisions in it as slots to delete, status slots and a count of
 * requested sections. Nothing is opened or closed, so the list of sections changes only when a
 * test assigns it.
 */
#include <gtest/gtest.h>

#include "FakePlanningContext.h"

namespace {

TEST(SectionLimits, RepeatedRefusalsCapTheSectionsBelowTheRunningCount)
{
    FakePlanningContext transfer;
    transfer.sections = {0, 1, 2};
    // Four refusals in a row leave the cap at 0, which means no cap: three running sections are
    // still allowed.
    for (int i = 0; i < 4; ++i)
        transfer.limits.NoteSectionRefused(503);
    EXPECT_EQ(transfer.limits.ServerSectionCap, 0);
    EXPECT_TRUE(transfer.limits.SectionAllowed());

    transfer.limits.NoteSectionRefused(503);
    // The fifth refusal sets the cap to one less than the three sections running. Three are then
    // too many, while two, a count equal to the cap, are allowed.
    EXPECT_EQ(transfer.limits.ServerSectionCap, 2);
    EXPECT_FALSE(transfer.limits.SectionAllowed());
    transfer.sections = {0, 1};
    EXPECT_TRUE(transfer.limits.SectionAllowed());

    transfer.limits.ClearRefusals();
    EXPECT_EQ(transfer.limits.ServerSectionCap, 0);
    EXPECT_EQ(transfer.limits.RefusalRepeats, 0);
    EXPECT_EQ(transfer.limits.LastRefusalCode, 0);
}

TEST(SectionLimits, RefusalsCountOnlyInARowWhileDataFlowsOnSeveralSections)
{
    struct Case
    {
        const char *name;
        std::vector<qint32> sections;
        bool receiving;
        std::vector<qint32> codes;
        qint32 expectedRepeats;
    };
    // In the second case the count goes 1, 2, then 1 for the 429 and 1 again for the last 503, as
    // each change of code starts a new row. With a single section or no data coming in, a refusal
    // is not counted at all.
    const Case cases[] = {
        {"same code", {0, 1, 2}, true, {503, 503, 503}, 3},
        {"another code breaks the row", {0, 1, 2}, true, {503, 503, 429, 503}, 1},
        {"one section", {0}, true, {503, 503}, 0},
        {"nothing received", {0, 1}, false, {503, 503}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.sections = c.sections;
        transfer.receiving = c.receiving;
        for (qint32 code : c.codes)
            transfer.limits.NoteSectionRefused(code);
        EXPECT_EQ(transfer.limits.RefusalRepeats, c.expectedRepeats);
    }
}

TEST(SectionLimits, SectionAllowedWithinTheUsersLimit)
{
    FakePlanningContext transfer;
    transfer.maxSections = 2;
    transfer.sections = {0, 1};
    EXPECT_TRUE(transfer.limits.SectionAllowed());
    transfer.sections = {0, 1, 2};
    EXPECT_FALSE(transfer.limits.SectionAllowed());
}

TEST(SectionLimits, LoweredLimitClosesTheTopSlots)
{
    struct Case
    {
        qint32 slot;
        std::vector<qint32> expectedSlots;
    };
    // Five sections run with a limit of 3. Slot -1 names none, so the top slots 3 and 4 go. Slot 1
    // is running, so it alone is closed, although four sections then remain. Slot 5 is not running
    // and is treated like -1.
    const Case cases[] = {{-1, {3, 4}}, {1, {1}}, {5, {3, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        FakePlanningContext transfer;
        transfer.sections = {0, 1, 2, 3, 4};
        transfer.maxSections = 3;
        transfer.limits.ApplySectionLimit(c.slot);
        EXPECT_EQ(transfer.slotsToDelete, c.expectedSlots);
        EXPECT_EQ(transfer.statusSlots, c.expectedSlots);
        // The new limit counts as applied even when just the one named slot was closed.
        EXPECT_EQ(transfer.limits.AppliedSectionLimit, 3);
        EXPECT_EQ(transfer.sectionRequests, 0);
    }
}

TEST(SectionLimits, RaisedLimitRequestsASectionWhileDataFlow)
{
    FakePlanningContext transfer;
    transfer.sections = {0, 1};
    transfer.maxSections = 4;
    transfer.limits.ApplySectionLimit(-1);
    EXPECT_EQ(transfer.sectionRequests, 1);
    EXPECT_TRUE(transfer.slotsToDelete.empty());

    transfer.subState = 1;
    transfer.limits.ApplySectionLimit(-1);
    // The counter runs on over both calls, so a 1 here means that the second call requested
    // nothing.
    EXPECT_EQ(transfer.sectionRequests, 1);
}

TEST(SectionLimits, CheckFollowsTheAllowedCount)
{
    struct Case
    {
        const char *name;
        qint32 applied;
        qint32 allowed;
        qint32 resumeMode;
        bool changedByUser;
        bool smartMode;
        qint32 expectedRequests;
        size_t expectedDeletions;
        qint32 expectedApplied;
    };
    // Three sections run in each case. A raise that cannot be used yet leaves the applied limit at
    // 2, so it still differs from the allowed 4. A limit lowered to 2 closes one section if the
    // user lowered it and none otherwise, but is noted as applied both times. In smart mode
    // nothing is closed or noted, even with the user's flag set.
    const Case cases[] = {
        {"raised while resumable data flow", 2, 4, 2, false, false, 1, 0, 4},
        {"raised, resuming unknown", 2, 4, 0, false, false, 0, 0, 2},
        {"lowered by the user", 4, 2, 2, true, false, 0, 1, 2},
        {"lowered by the speed mode", 4, 2, 2, false, false, 0, 0, 2},
        {"smart mode lowers on its own", 4, 2, 2, true, true, 0, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePlanningContext transfer;
        transfer.sections = {0, 1, 2};
        transfer.limits.AppliedSectionLimit = c.applied;
        transfer.maxSections = c.allowed;
        transfer.resumeMode = c.resumeMode;
        transfer.limits.SectionLimitChanged = c.changedByUser;
        transfer.smartMode = c.smartMode;
        transfer.limits.CheckSectionLimit();
        EXPECT_EQ(transfer.sectionRequests, c.expectedRequests);
        EXPECT_EQ(transfer.slotsToDelete.size(), c.expectedDeletions);
        EXPECT_EQ(transfer.limits.AppliedSectionLimit, c.expectedApplied);
        // The flag is used up by a single check, also where the check led to no action.
        EXPECT_FALSE(transfer.limits.SectionLimitChanged);
    }
}

} // namespace
