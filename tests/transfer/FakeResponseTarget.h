/*
 * Runs the response analysis on a header without a connection. A test sets the fields the analysis
 * reads, calls analyze and then looks at two things: values the setters stored, and the ordered
 * list of calls kept by CallRecorder. Actions such as stopping, restarting or resetting are only
 * recorded and have no effect on the fields. State and recorded calls carry over from one analyze
 * to the next on the same object, so a sequence of replies can be played through it.
 */
#pragma once

#include "downloads/DownloadFileData.h"
#include "fakes/CallRecorder.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "transfer/HTTPResponseAnalysis.h"

// An HTTP transfer reduced to what the response analysis reads and does: fields to set up, and every
// action recorded as a call. The download record is a real one saving into folder.
class FakeResponseTarget final : public IHTTPResponseTarget, public CallRecorder
{
public:
    // Members are built in the order of their declaration, so options exists before download gets
    // its address, and is destroyed after it. The record and url start from the same address.
    explicit FakeResponseTarget(const QString &folder,
                                const QString &address = QStringLiteral("http://files.test/dir/file.bin"))
        : download(0, nullptr, &options, false), url(address)
    {
        download.SaveDir = folder;
        download.SetURL(address);
    }

    // One analysis of a header given as lines; the section fetches part 0 at position.
    qint32 analyze(const QByteArray &lines, qint64 position = 0)
    {
        // Only Position is set here. Anything else a test needs in the section or the flags has to
        // be in place before the call, and what an earlier analysis left there is still present.
        section.Position = position;
        return AnalyzeResponse(*this, section, lines);
    }
    // Picks out calls by the start of their recorded text, so the name passed to record in AddLog
    // and this prefix have to stay the same.
    QStringList logLines() const { return callsStartingWith(QStringLiteral("AddLog(")); }

    TProgrammOptions options;
    TDownloadFileData download;
    THTTPAnswerFlags flags;
    THTTPAnsweringSection section;
    TURL url;
    // Null unless a test supplies one, as is siteRules below. Neither is owned, so the object has
    // to live as long as the analysis uses it.
    IDownloadHistory *history = nullptr;
    const ISiteRules *siteRules = nullptr;

    qint64 size = 0;
    qint64 downloaded = 0;
    QString lastModified;
    bool rangesSupported = false;
    qint32 activeSections = 1;
    bool receiving = false;
    bool downloading = true;
    bool sizeQuery = false;
    bool hasProxy = false;
    bool hasPostData = false;
    QString partialPath;
    bool partialExists = false;
    bool diskSpaceChecked = false;
    bool diskSpaceSuffices = true;
    bool mirrorTakesOver = false;
    QString videoPage;

    IHTTPTransferOwner &Record() override { return download.AsTransferOwner(); }
    THTTPAnswerFlags &Flags() override { return flags; }
    TURL &CurrentURL() override { return url; }
    IDownloadHistory *History() override { return history; }
    const ISiteRules *SiteRules() override { return siteRules; }

    qint64 TotalSize() const override { return size; }
    // Stores the value, which TotalSize then returns. SetFileSize further down is a different
    // action: it is recorded and leaves size alone.
    void SetTotalSize(qint64 value) override { size = value; }
    qint64 Downloaded() const override { return downloaded; }
    QString LastModifiedText() const override { return lastModified; }
    void SetLastModifiedText(const QString &text) override { lastModified = text; }
    void SetRangesSupported(bool supported) override { rangesSupported = supported; }
    qint32 ActiveSections() const override { return activeSections; }
    bool AnySectionReceiving() override { return receiving; }
    bool IsDownloading() const override { return downloading; }
    bool IsSizeQuery() const override { return sizeQuery; }
    bool MayShowDialogs() const override { return true; }
    bool HasProxy() const override { return hasProxy; }
    bool HasPostData() const override { return hasPostData; }
    void ClearPostData() override { record(QStringLiteral("ClearPostData")); }
    void SetPartialPath(const QString &path) override { partialPath = path; }
    bool PartialFileExists() const override { return partialExists; }
    QString SizeText(qint64 bytes) const override { return QString::number(bytes); }
    bool DiskSpaceChecked() const override { return diskSpaceChecked; }
    void SetDiskSpaceChecked() override { diskSpaceChecked = true; }
    void SetReRequestPart(qint32 part) override { record(QStringLiteral("SetReRequestPart"), part); }
    void SetChunked() override { record(QStringLiteral("SetChunked")); }

    void AddLog(qint32 slot, TLogKind kind, const QString &text) override
    {
        record(QStringLiteral("AddLog"), slot, kind, text);
    }
    // Joins the values with commas into one argument: the values 10 and 20 are recorded as
    // "10,20".
    void ShowReason(const TShownReason &reason) override
    {
        record(QStringLiteral("ShowReason"), reason.TextID, reason.Values.join(u','));
    }
    void SetSectionStatus(qint32 status, qint32 slot) override
    {
        record(QStringLiteral("SetSectionStatus"), status, slot);
    }
    // Leaves activeSections and receiving unchanged, like the other stop calls below. A test that
    // wants the next analysis to see fewer sections sets those fields itself.
    void StopSection(qint32 slot) override { record(QStringLiteral("StopSection"), slot); }
    void CountFailedAttempt(qint32 slot) override { record(QStringLiteral("CountFailedAttempt"), slot); }
    void StopSections(qint32 exceptSlot) override { record(QStringLiteral("StopSections"), exceptSlot); }
    void Restart(quint8 reason) override { record(QStringLiteral("Restart"), reason); }
    void Stop() override { record(QStringLiteral("Stop")); }
    void StopWithError() override { record(QStringLiteral("StopWithError")); }
    // The answer comes from mirrorTakesOver, but the call is recorded either way, so a test can
    // tell a mirror that was tried in vain from one never asked for.
    bool SwitchToNextMirror() override
    {
        record(QStringLiteral("SwitchToNextMirror"));
        return mirrorTakesOver;
    }
    void ResetFile() override { record(QStringLiteral("ResetFile")); }
    void SetFileSize(qint64 value) override { record(QStringLiteral("SetFileSize"), value); }
    void CheckTargetName() override { record(QStringLiteral("CheckTargetName")); }
    // Does not set diskSpaceChecked. That flag changes only through SetDiskSpaceChecked or the
    // test, which shows whether the analysis marks the check as done.
    bool CheckDiskSpace() override
    {
        record(QStringLiteral("CheckDiskSpace"));
        return diskSpaceSuffices;
    }
    void ForgetPendingName() override { record(QStringLiteral("ForgetPendingName")); }
    // The reply text is left out of the record; only the part number can be checked.
    void SetPartStartFromReply(qint32 part, const QString &) override
    {
        record(QStringLiteral("SetPartStartFromReply"), part);
    }
    void ClearZipPartialWanted() override { record(QStringLiteral("ClearZipPartialWanted")); }
    // Makes the target the current address, so a following analysis works from it. url is built
    // anew from the address text alone. The download record keeps its own address, and SwitchURL
    // below changes neither of them.
    void RedirectTo(const TURL &target, const QString &fileName, bool chooseProxy) override
    {
        record(QStringLiteral("RedirectTo"), target.URL, fileName, chooseProxy);
        url = TURL(target.URL);
    }
    void ShowBalloon(const QString &text, const QString &link, const QString &linkText) override
    {
        record(QStringLiteral("ShowBalloon"), text, link, linkText);
    }
    void SwitchURL(const QString &address) override { record(QStringLiteral("SwitchURL"), address); }
    QString VideoPageURL() override { return videoPage; }
    bool IsPairedPartDownloading() override { return false; }
    bool RestoreLinkWithYtdl() override { return false; }
    void RestartStalledPairedPart() override { record(QStringLiteral("RestartStalledPairedPart")); }
};
