/*
 * Implements the fake owner's recording and mirror lookups, and the fake transfer's start: the
 * base class starts first, the state becomes Downloading, and one section opens on the part that
 * planning allocates.
 */
#include "FakeTransfer.h"

#include "foundation/URL.h"

FakeTransferOwner::FakeTransferOwner()
{
    language.LoadFromFile(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
}

void FakeTransferOwner::SetState(quint8 state, quint8 subState, qint32 section)
{
    reports.push_back({state, subState, section});
    if (transfer && transfer->IsIdle())
        idleWhileReported = true;
}

std::optional<QString> FakeTransferOwner::CurrentMirrorURL()
{
    const TMirrorItem *item = mirrors.GetCurrentMirror();
    return item ? std::optional<QString>(item->URL) : std::nullopt;
}

std::optional<QString> FakeTransferOwner::SelectNextUntriedMirror()
{
    const TMirrorItem *item = mirrors.SelectNextUntried();
    return item ? std::optional<QString>(item->URL) : std::nullopt;
}

FakeTransfer::FakeTransfer(ITransferOwner *owner, qint64 size, bool readTrailer) : TDownloadFile(owner)
{
    SetSource(TURL(owner->GetURL()), nullptr, owner->GetFileName(), size, {}, {}, 0, readTrailer);
}

void FakeTransfer::Start()
{
    TDownloadFile::Start();
    ++starts;
    // Skipped if the base start already reached this state, so the owner is not told of it twice.
    if (State != TransferStates::Downloading)
        SetState(TransferStates::Downloading);
    openSection();
}

qint32 FakeTransfer::openSection()
{
    // A negative part means there is nothing to fetch: no section is made and the caller gets -1.
    const qint32 part = AllocatePart();
    return part >= 0 ? AddSection(std::make_unique<FakeSection>(part)) : -1;
}
