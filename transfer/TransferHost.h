#pragma once

#include <QString>
#include <QtGlobal>

#include "foundation/Language.h"
#include "transfer/PartTable.h"
#include "transfer/TransferTypes.h"

// What the transfer's helpers (its section planning, partial file, progress and sections) share of it.
// Each helper's own host interface adds what only that helper needs and derives from this one
// virtually, so the transfer implements every operation once.
class ITransferHost
{
public:
    virtual ~ITransferHost() = default;

    // The part table.
    virtual TPart &PartAt(qint32 part) = 0;
    virtual qint64 GetSize() const = 0;       // total size, 0 while unknown
    virtual qint64 GetDownloaded() const = 0; // bytes fetched so far
    // Count bytes were just accounted; 0 recomputes the downloaded bytes from the table.
    virtual void UpdateProgress(qint32 count) = 0;
    // A part's data ended (-1: nothing is left to plan); true when the file is complete.
    virtual bool PartComplete(qint32 part) = 0;

    // Sections.
    virtual bool IsDownloading() const = 0;
    virtual qint32 GetActiveSections() const = 0;
    virtual bool PartHasSection(qint32 part) const = 0;
    // The phase shown for a slot (0 connecting, 1 sending the request, 2 downloading).
    virtual void SetSectionStatus(qint32 subState, qint32 slot) = 0;
    // The section in slot ended; it is freed outside its own events.
    virtual void DeleteSectionLater(qint32 slot) = 0;

    // Reports. Log id 0 is a line of the download itself, any other a section's tab.
    virtual void AddLog(qint32 logId, TLogKind kind, const QString &text) = 0;
    // Why the download fails, said after the error line of the log that it explains.
    virtual void ShowReason(const TShownReason &) {}
    virtual QString LanguageText(TLanguageSection section, int id) const = 0;
    virtual void StopWithError(bool retry) = 0;
};
