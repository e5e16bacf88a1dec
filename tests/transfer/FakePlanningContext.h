/*
 * Gives the part table and the section limits a transfer made of plain fields, so that planning
 * can be tested without connections. A test sets the fields, lays out parts with setParts and
 * lists the running sections; table and limits then call back through the overrides. Some of those
 * calls change the state that later planning sees, others are only written down for the test to
 * check.
 */
#pragma once

#include <algorithm>
#include <vector>

#include <QStringList>

#include "transfer/PartTable.h"
#include "transfer/PlanningContext.h"
#include "transfer/SectionLimits.h"

// A transfer reduced to what planning asks of it: sections are the parts they fetch, and every
// call that planning makes is recorded.
class FakePlanningContext : public TPlanningContext
{
public:
    qint64 size = 0;
    qint64 downloaded = 0;
    bool rangesSupported = true;
    qint64 minSection = 1000;
    std::vector<qint32> sections; // the part each running section fetches
    // Sections whose part finished and that still sit in their slots, bound to it, until their
    // connections have closed.
    std::vector<qint32> finishing;
    qint32 reRequestPart = -1;
    bool receiving = true;
    qint32 maxSections = 10;
    qint32 resumeMode = 2;
    qint32 subState = 2;
    bool downloading = true;
    bool smartMode = false;
    bool preview = false;
    bool audioOfVideo = false;
    bool zipMemberMode = false;
    qint32 zipState = 0;
    bool zipSelectionApplied = false;
    bool zipAwaitsChoice = false;
    qint64 zipDirectoryOffset = 0;
    qint32 zipPendingRange = -1;
    qint32 zipRangePart = -1;
    bool sizeQueryBypass = false;

    QStringList logs;
    qint32 sectionRequests = 0;
    std::vector<qint32> deletedSections; // parts whose section was deleted
    std::vector<qint32> slotsToDelete;
    std::vector<qint32> statusSlots;
    std::vector<qint32> takenRanges;
    qint32 completionChecks = 0;
    bool completed = false;

    // Both get a reference to this object and stand after the plain fields, so those are
    // initialised by the time the two are built.
    TPartTable table{*this};
    TSectionLimits limits{*this};

    qint64 GetSize() const override { return size; }
    qint64 GetDownloaded() const override { return downloaded; }
    bool GetRangesSupported() const override { return rangesSupported; }
    qint64 GetMinSectionSize() const override { return minSection; }
    // Counts finishing sections too, because they still hold their slots: two running and one
    // finishing give 3. PartHasSection looks through the same two lists.
    qint32 GetActiveSections() const override
    {
        return static_cast<qint32>(sections.size() + finishing.size());
    }
    qint32 GetReRequestPart() const override { return reRequestPart; }
    void SetReRequestPart(qint32 part) override { reRequestPart = part; }

    bool PartHasSection(qint32 part) const override
    {
        return std::find(sections.begin(), sections.end(), part) != sections.end() ||
               std::find(finishing.begin(), finishing.end(), part) != finishing.end();
    }
    bool AnySectionReceiving() const override { return receiving; }
    // Only counts the request. No part is added to sections, so the active count stays as it was
    // until the test changes the list itself.
    void RequestSection() override { ++sectionRequests; }
    // Takes effect at once: the part leaves sections, so the next PartHasSection no longer finds
    // it there. An entry in finishing stays. DeleteSectionLater, in contrast, records a slot and
    // changes neither list.
    void DeleteSection(qint32 part) override
    {
        deletedSections.push_back(part);
        endSection(part);
    }
    void DeleteSectionLater(qint32 slot) override { slotsToDelete.push_back(slot); }
    void SetSectionStatus(qint32, qint32 slot) override { statusSlots.push_back(slot); }
    qint32 GetMaxSections(bool) const override { return maxSections; }
    qint32 GetResumeMode() const override { return resumeMode; }
    qint32 GetSubState() const override { return subState; }
    bool IsDownloading() const override { return downloading; }
    bool IsSmartSpeedMode() const override { return smartMode; }

    void AddLog(qint32, TLogKind, const QString &text) override { logs << text; }
    QString LanguageText(TLanguageSection, int) const override { return {}; }
    void StopWithError(bool) override {}
    TPart &PartAt(qint32 part) override { return table[part]; }
    void UpdateProgress(qint32) override {}
    // Ignores which part is meant and checks the whole table against size. completed therefore
    // holds the result of the latest check, not whether one ever succeeded.
    bool PartComplete(qint32) override
    {
        ++completionChecks;
        completed = table.CheckCompletion(size, false).Complete;
        return completed;
    }
    void ScheduleMediaCheck() override {}

    bool PreviewPlanningWanted() const override { return preview; }
    bool IsAudioOfVideo() const override { return audioOfVideo; }

    bool GetZipMemberMode() const override { return zipMemberMode; }
    qint32 GetZipState() const override { return zipState; }
    bool GetZipSelectionApplied() const override { return zipSelectionApplied; }
    bool ZipAwaitsChoice() const override { return zipAwaitsChoice; }
    qint64 GetZipDirectoryOffset() const override { return zipDirectoryOffset; }
    qint32 ZipNextPendingRange() const override { return zipPendingRange; }
    // Answers with the part the test put in zipRangePart, whichever range is taken. The table is
    // not changed, so a test that needs the range laid out has to do that itself.
    qint32 TakeZipRange(qint32 range) override
    {
        takenRanges.push_back(range);
        return zipRangePart;
    }
    bool SizeQueryBypassesLimit() const override { return sizeQueryBypass; }

    // Test helpers.
    void setParts(std::initializer_list<TPart> laidOut)
    {
        // Clears all the slots first so that nothing from an earlier layout stays behind. The list
        // may hold at most PartCount parts, as the copy below does not check its index.
        for (qint32 i = 0; i < PartCount; ++i)
            table[i].Clear();
        qint32 i = 0;
        for (const TPart &part : laidOut)
            table[i++] = part;
    }
    void endSection(qint32 part)
    {
        // Removes one entry at most, so if two sections fetch the same part the other one remains.
        // A part that is not listed is ignored.
        const auto found = std::find(sections.begin(), sections.end(), part);
        if (found != sections.end())
            sections.erase(found);
    }
};
