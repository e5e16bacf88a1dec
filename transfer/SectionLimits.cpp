/*
 * Decides whether a transfer may run or open another section, from the user's limit and a cap
 * learnt from refusals. Refusals feed the cap, the two queries read it, and the periodic check
 * compares the allowed count with the one last applied to request or close sections.
 */
#include "transfer/SectionLimits.h"

#include "transfer/PlanningContext.h"

namespace {
constexpr qint32 SectionLimitsSubStateReceiving = 2;
constexpr qint32 RefusalsBeforeCap = 4;
} // namespace

void TSectionLimits::ClearRefusals()
{
    LastRefusalCode = 0;
    RefusalRepeats = 0;
    ServerSectionCap = 0;
}

// Judges sections already running, so equality passes; MayOpenSection needs room for one more.
// With 4 active and 4 allowed, this is true and that is false.
bool TSectionLimits::SectionAllowed() const
{
    const qint32 active = context.GetActiveSections();
    return active <= context.GetMaxSections(false) && (ServerSectionCap == 0 || active <= ServerSectionCap);
}

void TSectionLimits::NoteSectionRefused(qint32 code)
{
    // A refusal while no data flows says nothing about how many connections the server takes.
    if (context.GetActiveSections() <= 1 || !context.AnySectionReceiving())
        return;
    if (LastRefusalCode == 0 || LastRefusalCode == code) {
        ++RefusalRepeats;
        LastRefusalCode = code;
    } else {
        RefusalRepeats = 0;
    }
    // The fifth refusal in a row with the same code sets the cap: with 8 sections active it
    // becomes 7.
    if (RefusalRepeats > RefusalsBeforeCap)
        CapBelowActive();
}

void TSectionLimits::CapBelowActive()
{
    ServerSectionCap = qMax(1, context.GetActiveSections() - 1);
}

bool TSectionLimits::MayOpenSection() const
{
    const qint32 active = context.GetActiveSections();
    return active < context.GetMaxSections(false) && (ServerSectionCap == 0 || active < ServerSectionCap);
}

void TSectionLimits::CheckSectionLimit()
{
    const qint32 allowed = context.GetMaxSections(false);
    // Until resuming is supported and data is arriving, AppliedSectionLimit stays as it was, so
    // the next check tries again.
    if (AppliedSectionLimit < allowed && context.GetResumeMode() == ResumeSupported &&
        context.GetSubState() == SectionLimitsSubStateReceiving) {
        context.RequestSection();
        AppliedSectionLimit = allowed;
    } else if (!context.IsSmartSpeedMode() && allowed < AppliedSectionLimit) {
        // The smart mode lowers the count on its own; sections are closed only for the user's change.
        if (SectionLimitChanged)
            ApplySectionLimit(-1);
        AppliedSectionLimit = allowed;
    }
    SectionLimitChanged = false;
}

void TSectionLimits::ApplySectionLimit(qint32 slot)
{
    const qint32 limit = context.GetMaxSections(false);
    AppliedSectionLimit = limit;
    const qint32 active = context.GetActiveSections();
    if (active < limit && context.IsDownloading() && context.GetSubState() == SectionLimitsSubStateReceiving)
        context.RequestSection();
    if (limit >= active)
        return;
    // A slot outside the active range is treated like -1. With 6 active and a limit of 4, slot -1
    // closes 4 and 5, while slot 2 closes only 2.
    const bool oneSlot = slot >= 0 && slot < active;
    for (qint32 s = oneSlot ? slot : limit; s < (oneSlot ? slot + 1 : active); ++s) {
        context.DeleteSectionLater(s);
        context.SetSectionStatus(SectionLimitsSubStateReceiving, s);
    }
}
