/*
 * Neutral defaults for the optional part of the owner interface: notices are dropped, and queries
 * answer with an empty string, false or a null pointer, so a caller of ShowInfoWhenErrorOption has
 * to test the pointer before it reads or clears the option.
 */
#include "transfer/TransferOwner.h"

void ITransferOwner::UpdateProgress(qint32, qint64, qint64, double) {}
void ITransferOwner::ShowRetryWait(const std::optional<TRetryWait> &) {}
void ITransferOwner::ShowReason(const TShownReason &) {}

void ITransferOwner::ShowBalloon(int, const QString &, const QString &, const QString &) {}

bool *ITransferOwner::ShowInfoWhenErrorOption()
{
    return nullptr;
}

void ITransferOwner::SetCommentIfEmpty(const QString &) {}

QString ITransferOwner::GetDisplayFileName() const
{
    return QString();
}

bool ITransferOwner::IsVideoToolBusy() const
{
    return false;
}

QString ITransferOwner::GetContentType() const
{
    return QString();
}

QString ITransferOwner::GetVideoPageURL() const
{
    return QString();
}

bool ITransferOwner::IsAudioOfVideo() const
{
    return false;
}
