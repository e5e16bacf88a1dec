#pragma once

#include "transfer/DownloadFile.h"

// The transfer's own state, for tests that set up a situation directly or look at a timer or flag
// that no caller of the transfer reads.
struct TDownloadFileTestAccess
{
    static qint32 &ActiveSections(TDownloadFile &t) { return t.ActiveSections; }
    static qint64 &Size(TDownloadFile &t) { return t.Size; }
    static bool &RangesSupported(TDownloadFile &t) { return t.RangesSupported; }
    static qint32 &HandlerDepth(TDownloadFile &t) { return t.HandlerDepth; }
    static qint32 &LastSocketError(TDownloadFile &t) { return t.LastSocketError; }
    static TSectionLimits &Limits(TDownloadFile &t) { return t.Limits; }
    static TTransferProgress &Progress(TDownloadFile &t) { return t.Progress; }
    static TPartialFile &PartialFile(TDownloadFile &t) { return t.PartialFile; }
    static const QTimer &SectionTimer(TDownloadFile &t) { return t.SectionTimer; }
    static const QTimer &ErrorTimer(TDownloadFile &t) { return t.ErrorTimer; }
    static const QTimer &HangTimer(TDownloadFile &t) { return t.HangTimer; }
    static qint32 ErrorTimerTag(TDownloadFile &t) { return t.ErrorTimerTag; }
    static qint32 ErrorCount(TDownloadFile &t) { return t.ErrorCount; }
    static const std::vector<TParkedSocket> &ParkedSockets(TDownloadFile &t) { return t.ParkedSockets; }
    static bool RestartPending(TDownloadFile &t) { return t.RestartPending; }
    static bool SectionRequested(TDownloadFile &t) { return t.SectionRequested; }
    static bool RequeueAfterStop(TDownloadFile &t) { return t.RequeueAfterStop; }
    static bool CertQuestionPending(TDownloadFile &t) { return t.CertQuestionPending; }
    static quint8 FTPSSLMode(TDownloadFile &t) { return t.FTPSSLMode; }
    static QString &LastModified(TDownloadFile &t) { return t.LastModified; }
    static bool &CompletionPending(TDownloadFile &t) { return t.CompletionPending; }
    // One second of the error timer, without waiting for its ticks.
    static void OnErrorSecond(TDownloadFile &t) { t.OnErrorSecond(); }
};
