/*
 * Declares the adapter that lets transfer code work against an interface instead of the download
 * record itself. The transfer calls the virtual methods, and each one ends in the single record
 * bound at construction. Nothing is cached between calls, so an answer reflects the record at that
 * moment, and a value set through one method is what the matching getter returns next if both use
 * the same field.
 */
#pragma once

#include "transfer/HTTPTransferOwner.h"

// A forward declaration is enough here because the class holds just a reference; the full record
// type is needed only where the methods are defined.
class TDownloadFileData;

// The download record as its running transfer sees it: reports go to the record, questions are
// answered from its fields, its options, its list and its mirrors.
class TRecordTransferOwner final : public IHTTPTransferOwner
{
public:
    // Binds the member to the caller's record; inside the parentheses the name means the
    // parameter. Explicit keeps a record from turning into an adapter unnoticed in a call.
    explicit TRecordTransferOwner(TDownloadFileData &record) : record(record) {}

    void SetState(quint8 state, quint8 subState, qint32 section) override;
    void Log(qint32 sectionLogId, TLogKind kind, const QString &text) override;
    void RefreshURLView() override;
    void SetSize(qint64 size) override;
    // Each call uses up one id, so a caller keeps the result for as long as it logs to that
    // section.
    qint32 NewSectionLogID() override;
    void AddLogTab(qint32 tab) override;
    void RemoveLogTab(qint32 tab) override;
    QString LanguageText(TLanguageSection section, int id) const override;

    TTransferOptionValues OptionValues() const override;
    qint32 GetID() const override;
    QString GetURL() const override;
    QString GetFileName() const override;
    bool IsHidden() const override;
    quint8 GetFTPSSLMode() const override;
    quint8 GetAllFromFolder() const override;
    qint32 GetMaxSections(bool plain) const override;
    qint32 GetResumeMode() const override;
    qint32 GetImgSrcForID() const override;

    QString GetPendingFileName() const override;
    void SetPendingFileName(const QString &name) override;
    void TakePendingFile() override;
    void SetFileName(const QString &path) override;
    void CloseProgressWindow() override;
    void MarkForRetry() override;
    void RunAfterDownload() override;
    void NotifyTaskPlugin(quint8 state) override;

    // These four handle one size query. Ending it touches neither the state to restore nor the
    // permission to pass the limit, so both can still be read after EndSizeQuery.
    bool IsSizeQueryActive() const override;
    quint8 SizeQueryStateToRestore() const override;
    bool SizeQueryMayBypassLimit() const override;
    void EndSizeQuery() override;

    // Tells whether the next three calls have a list to work on; each of them copes with a missing
    // one by itself.
    bool HasList() const override;
    void RequestQueuePass() override;
    void DeleteFromList() override;
    QStringList *TrustedHosts() override;
    bool SecureOnly() const override;

    bool IsYtdlPending() const override;
    QString GetNextURL() const override;
    void SetPartCompleted() override;
    void ResolveNameConflict() override;
    QString TakeNumberedName() override;
    void SwitchURL(const QString &url) override;
    bool IsOwnHost(const QString &host) const override;
    void ApplyOwnLogin(TURL &url) const override;
    bool LoginGivenFor(const TURL &url) const override;
    bool IsGzip() const override;
    void ClearGzip() override;
    bool ResolveVideoPage() override;
    bool HasNextPlaylistPage() override;
    void ProcessCompleted() override;

    // The two flags below, for a started rotation and a retried origin, are only stored. The
    // transfer decides when to set and clear them, and as they sit in the record they outlast this
    // object.
    bool HasMirrors() const override;
    bool GetMirrorRotationStarted() const override;
    void SetMirrorRotationStarted(bool started) override;
    bool GetOriginRetried() const override;
    void SetOriginRetried(bool retried) override;
    std::optional<QString> CurrentMirrorURL() override;
    void ResetUntriedMirrors() override;
    std::optional<QString> SelectNextUntriedMirror() override;
    QString GetRestoreURL() const override;

    std::shared_ptr<TZIP> GetZIP() const override;
    void SetZIP(std::shared_ptr<TZIP> zip) override;
    bool WantsZipMembers() const override;
    void LoadZipDirectory() override;

    // Certificate and key are read and written as a pair, so one is not left over from an earlier
    // choice.
    void GetClientCertificate(QString &certFile, QString &keyFile) const override;
    void SetClientCertificate(const QString &certFile, const QString &keyFile) override;

    void UpdateProgress(qint32 speed, qint64 size, qint64 downloaded, double timeLeft) override;
    void ShowRetryWait(const std::optional<TRetryWait> &wait) override;
    void ShowReason(const TShownReason &reason) override;
    void ShowBalloon(int kind, const QString &text, const QString &linkCaption,
                     const QString &linkURL) override;
    bool *ShowInfoWhenErrorOption() override;
    void SetCommentIfEmpty(const QString &comment) override;
    QString GetDisplayFileName() const override;
    bool IsVideoToolBusy() const override;

    // Points at the shared options, not a snapshot, and may be null; check it before use.
    TProgrammOptions *Options() const override;
    QString GetReferer() const override;
    QString GetUserAgent() const override;
    QString GetExtraCookies() const override;
    void SetExtraCookies(const QString &cookies) override;
    qint64 GetSize() const override;
    void SetResumeMode(TResumeMode mode) override;
    QString GetContentType() const override;
    QString GetVideoPageURL() const override;
    bool IsAudioOfVideo() const override;
    void SetContentType(const QString &type) override;
    void SetGzip() override;
    void SetLastModified(const QString &date) override;
    void NoteRedirectTarget(const QString &url) override;
    bool GetCheckExistingFile() const override;
    void SetCheckExistingFile(bool check) override;
    QString TakeFreeTargetName() override;
    // Just a stored count: neither this getter nor the setter starts or stops a retry.
    qint32 GetRetryPending() const override;
    void SetRetryPending(qint32 count) override;
    QString GetSaveDir() const override;
    void SetSaveDir(const QString &folder) override;
    QString GetSaveAs() const override;
    QString GetURLFileName() const override;
    QString GetTargetPath(const QString &name, bool updateSaveAs) override;
    void InitFileName() override;
    void SetRemoteFileName(const QString &name) override;
    void RefreshNameView() override;
    void HoldScheduler(bool release) override;
    void ChangeURL(const QString &url) override;
    void AskForRefusedLogin(const QString &message, const TURL &refused) override;
    void SetURL(const QString &url) override;
    QString GetFolderTarget() override;
    void AddFolderFiles(const QStringList &urls, bool allFromFolder) override;
    bool FolderEntriesKnown(const QStringList &urls) override;
    void PrepareTransfer(const TURL &target) override;
    void AddDownloadTime(qint32 seconds) override;
    bool IsPaired() const override;
    bool IsMirrorSelected() const override;
    bool IsVideoToolRunning() const override;
    qint32 GetYtdlRetryPause() const override;
    void SetYtdlRetryPause(qint32 seconds) override;
    // Besides the result, needsModules carries a second answer back from the record through the
    // reference.
    bool StartYtdlLinkRefresh(bool &needsModules) override;
    bool RestoreLinkWithYtdl() override;
    bool IsPairedPartDownloading() override;
    bool RestartStalledPairedPart() override;

private:
    // Not owned: the record must outlive this object. As a reference it cannot be bound to another
    // record, and the const methods still reach a record that is open to change.
    TDownloadFileData &record;
};
