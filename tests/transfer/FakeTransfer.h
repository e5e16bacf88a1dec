/*
 * Runs the real TDownloadFile between two fakes: an owner that answers from plain fields and
 * records reports, and sections that transfer no data. Starting the transfer opens one FakeSection
 * on an allocated part, and each later request opens another. The test then plays the network's
 * role, setting fields on the sections, ending them and ticking the section timer by hand. What
 * the transfer did is read from the counters and lists on the owner, the sections and the transfer
 * itself.
 */
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QStringList>
#include <QTemporaryDir>

#include "downloads/Mirrors.h"
#include "foundation/Language.h"
#include "transfer/DownloadFile.h"
#include "transfer/DownloadSection.h"
#include "transfer/TransferOwner.h"
#include "transfer/ZIP.h"

// A section that fetches nothing: it remembers what the transfer asked of it.
class FakeSection : public TDownloadSection
{
public:
    explicit FakeSection(qint32 part) : part(part) {}

    qint32 Part() const override { return part; }
    bool IsReceiving() const override { return receiving; }
    void Close() override { ++closes; }
    void Restart(bool closeSocket) override { restarts.push_back(closeSocket); }
    // Each call uses up one pass: with waitPasses at 2 the answers are true, true, false. The
    // count goes on falling below zero, where the answer stays false until a test sets it again.
    bool WaitBeforeDelete() override { return waitPasses-- > 0; }
    // Independent of the waiting above: a section may have no passes left and still be kept from
    // being freed by busy.
    bool CanFree() const override { return !busy; }

    qint32 part;
    int waitPasses = 0; // section-manager passes a deletion still waits
    bool busy = false;
    bool receiving = false;
    int closes = 0;
    std::vector<bool> restarts;
};

// A download record reduced to what a transfer asks of it, with the English texts.
class FakeTransferOwner : public ITransferOwner
{
public:
    FakeTransferOwner();

    struct Report
    {
        quint8 state;
        quint8 subState;
        qint32 section;
    };
    std::vector<Report> reports;
    QStringList logs;
    TLanguage language;
    TTransferOptionValues options;
    QTemporaryDir folder; // the partial file is written here
    QString url = QStringLiteral("http://files.example/file.bin");
    // Built from folder, so folder has to stay declared before it. The directory and what was
    // written into it disappear with the owner.
    QString fileName = folder.filePath(QStringLiteral("file.bin"));
    QString pendingFileName;
    bool hidden = false;
    quint8 ftpsMode = 0;
    bool sizeQueryActive = false;
    quint8 stateToRestore = 0;
    bool hasList = true;
    qint32 imgSrcForID = 0;
    QStringList trustedHosts;
    bool ytdlPending = false;
    QString nextURL;
    bool isGzip = false;
    bool resolvesVideoPage = false;
    bool hasNextPlaylistPage = false;
    TMirrors mirrors;
    bool mirrorRotationStarted = false;
    bool originRetried = false;
    QString restoreURL;
    // Calls that leave nothing else to look at.
    int queuePassRequests = 0;
    int listDeletions = 0;
    int completionsProcessed = 0;
    int partCompletedMarks = 0;
    // Once set it stays set, so it tells whether the transfer was idle during one of its reports,
    // not during which one.
    bool idleWhileReported = false;
    std::vector<qint64> sizes; // sizes learnt from the partial file
    // Stays at -1 until the first progress report, which sets it apart from a report of 0 bytes.
    qint64 reportedDownloaded = -1;
    // Not owned, and null until the test sets it. SetState skips its idle check while it is null,
    // which covers states reported before the test has a transfer to point to.
    class TDownloadFile *transfer = nullptr; // looked at while it reports
    std::shared_ptr<TZIP> zip;
    bool wantsZipMembers = false;
    int zipDirectoryLoads = 0;

    void SetState(quint8 state, quint8 subState, qint32 section) override;
    void Log(qint32, TLogKind, const QString &text) override { logs << text; }
    void RefreshURLView() override {}
    void SetSize(qint64 size) override { sizes.push_back(size); }
    qint32 NewSectionLogID() override { return 0; }
    void AddLogTab(qint32) override {}
    void RemoveLogTab(qint32) override {}
    QString LanguageText(TLanguageSection section, int id) const override
    {
        return language.GetText(section, id);
    }
    TTransferOptionValues OptionValues() const override { return options; }
    qint32 GetID() const override { return 7; }
    QString GetURL() const override { return url; }
    QString GetFileName() const override { return fileName; }
    bool IsHidden() const override { return hidden; }
    quint8 GetFTPSSLMode() const override { return ftpsMode; }
    quint8 GetAllFromFolder() const override { return 0; }
    qint32 GetMaxSections(bool) const override { return 10; }
    qint32 GetResumeMode() const override { return 2; }
    void SetResumeMode(TResumeMode) override {}
    qint32 GetImgSrcForID() const override { return imgSrcForID; }
    QString GetPendingFileName() const override { return pendingFileName; }
    void ResolveNameConflict() override {}
    QString TakeNumberedName() override { return {}; }
    void SwitchURL(const QString &) override {}
    bool IsOwnHost(const QString &) const override { return true; }
    void ApplyOwnLogin(TURL &) const override {}
    bool LoginGivenFor(const TURL &) const override { return false; }
    void SetPendingFileName(const QString &name) override { pendingFileName = name; }
    // Moves the pending name into fileName and leaves the pending one empty, so a second call
    // without a new pending name would make fileName empty as well.
    void TakePendingFile() override { fileName = std::exchange(pendingFileName, QString()); }
    void SetFileName(const QString &path) override { fileName = path; }
    void CloseProgressWindow() override {}
    void MarkForRetry() override {}
    void RunAfterDownload() override {}
    void NotifyTaskPlugin(quint8) override {}
    bool IsSizeQueryActive() const override { return sizeQueryActive; }
    quint8 SizeQueryStateToRestore() const override { return stateToRestore; }
    bool SizeQueryMayBypassLimit() const override { return false; }
    void EndSizeQuery() override { sizeQueryActive = false; }
    bool HasList() const override { return hasList; }
    void RequestQueuePass() override { ++queuePassRequests; }
    void DeleteFromList() override { ++listDeletions; }
    // Null without a list, so hasList switches both this and HasList. With a list, the transfer
    // gets the field itself and a host it adds shows up in trustedHosts.
    QStringList *TrustedHosts() override { return hasList ? &trustedHosts : nullptr; }
    bool SecureOnly() const override { return false; }
    bool IsYtdlPending() const override { return ytdlPending; }
    QString GetNextURL() const override { return nextURL; }
    void SetPartCompleted() override { ++partCompletedMarks; }
    bool IsGzip() const override { return isGzip; }
    void ClearGzip() override { isGzip = false; }
    bool ResolveVideoPage() override { return resolvesVideoPage; }
    bool HasNextPlaylistPage() override { return hasNextPlaylistPage; }
    void ProcessCompleted() override { ++completionsProcessed; }
    // Follows from the mirrors a test put in, with no flag of its own. The lookups for the current
    // and the next untried mirror return nullopt if there is none.
    bool HasMirrors() const override { return mirrors.GetCount() > 0; }
    bool GetMirrorRotationStarted() const override { return mirrorRotationStarted; }
    void SetMirrorRotationStarted(bool started) override { mirrorRotationStarted = started; }
    bool GetOriginRetried() const override { return originRetried; }
    void SetOriginRetried(bool retried) override { originRetried = retried; }
    std::optional<QString> CurrentMirrorURL() override;
    void ResetUntriedMirrors() override { mirrors.ResetUntried(); }
    std::optional<QString> SelectNextUntriedMirror() override;
    QString GetRestoreURL() const override { return restoreURL; }
    std::shared_ptr<TZIP> GetZIP() const override { return zip; }
    void SetZIP(std::shared_ptr<TZIP> state) override { zip = std::move(state); }
    bool WantsZipMembers() const override { return wantsZipMembers; }
    void LoadZipDirectory() override { ++zipDirectoryLoads; }
    void GetClientCertificate(QString &, QString &) const override {}
    void SetClientCertificate(const QString &, const QString &) override {}

    void UpdateProgress(qint32, qint64, qint64 downloaded, double) override
    {
        reportedDownloaded = downloaded;
    }

    // 255 means that nothing has been reported yet.
    quint8 lastReportedState() const { return reports.empty() ? 255 : reports.back().state; }
};

// A transfer whose sections are fakes: a start opens one section on the planned part, and every
// further section request opens one more. It fetches the owner's address into the owner's file.
class FakeTransfer : public TDownloadFile
{
public:
    // Reads the owner's address and file name while it is being built, so a test sets those first.
    // With readTrailer the base class is asked to take up an existing partial file, which then has
    // to be in place too.
    explicit FakeTransfer(ITransferOwner *owner, qint64 size = 0, bool readTrailer = false);

    void Start() override;
    // The cast holds because openSection, the one place here that adds sections, makes them all
    // FakeSection. The transfer owns the section, so the pointer must not be used after the
    // section is freed.
    FakeSection *section(qint32 slot) const { return static_cast<FakeSection *>(SectionInSlot(slot)); }
    // A closed section's connection ends and it reports so.
    void endSection(qint32 slot) { DeleteSectionLater(slot); }
    // The section manager's body runs on every second tick.
    void sectionTick()
    {
        // Two calls give one run of the body, whichever of the two ticks it falls on. A single
        // call could leave a test waiting for a run that has not happened.
        OnSectionTimer();
        OnSectionTimer();
    }
    qint32 openSection();

    int starts = 0;
    int errorSeconds = 0;
    QStringList mirrorRestarts;

protected:
    // Opens the section at once, inside the request. If no part can be allocated, the -1 is
    // dropped and the request has no effect.
    void OpenRequestedSection() override { openSection(); }
    void OnErrorSecond() override { ++errorSeconds; }
    qint32 ErrorLimit() const override { return 0; }
    // Notes the address and returns 1 without starting anything, so starts does not rise. Tests
    // check mirrorRestarts to see which mirror was chosen.
    qint32 RestartWithMirror(const QString &url) override
    {
        mirrorRestarts << url;
        return 1;
    }
    bool CanReuseConnection() override { return false; }
};
