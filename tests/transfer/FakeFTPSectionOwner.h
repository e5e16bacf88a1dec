/*
 * Lets an FTP section run in a test with no real transfer behind it. Data writes go to the
 * FakePartStore base, reports are appended to lists or counted, and questions are answered from
 * public fields or fixed values. Some state makes a round trip: the TLS mode, the passive flag or
 * the folder kind that a section stores is what it is told when it asks again. Requests to stop,
 * restart or delete start no action here; a test reads them from the lists and acts on them
 * itself.
 */
#pragma once

#include <functional>
#include <vector>

#include <QStringList>

#include "FakePartStore.h"
#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/FTPListing.h"
#include "transfer/TransferOwner.h"

using namespace Qt::StringLiterals;

// A transfer stand-in for FTP sections: keeps the parts and what they received, records what a section
// reports and answers its questions from fields a test sets.
class FakeFTPSectionOwner : public IFTPSectionOwner, public FakePartStore
{
public:
    // The leading number passed to AddLog is not kept, so lines from several sections would mix in
    // call order.
    struct LogLine
    {
        TLogKind kind;
        QString text;
    };

    // The part is set up in the body, after the default initializers have run; the size given here
    // therefore replaces the 0 that totalSize starts with.
    explicit FakeFTPSectionOwner(TFTPTLSMode mode = TFTPTLSMode::Plain, qint64 size = 0) : tlsMode(mode)
    {
        SetPartRange(size);
    }
    // Parked sockets belong to this object until it dies, so nothing else may delete one after
    // handing it over.
    ~FakeFTPSectionOwner() override
    {
        for (QObject *socket : parked)
            delete socket;
    }
    // Part 0 covers the whole file of size (open when 0), as for the first section.
    void SetPartRange(qint64 size)
    {
        // A size of 1000 gives a part ending at 1000; 0 or a negative size gives OpenEnd, while
        // totalSize keeps the number as passed. Only the entry for part 0 is replaced.
        parts[0] = TPart{0, 0, size > 0 ? size : OpenEnd, 0};
        totalSize = size;
    }

    // ITransferHost
    qint64 GetSize() const override { return totalSize; }
    qint64 GetDownloaded() const override { return 0; }
    void UpdateProgress(qint32) override {}
    bool IsDownloading() const override { return true; }
    qint32 GetActiveSections() const override { return 1; }
    bool PartHasSection(qint32) const override { return true; }
    QString LanguageText(TLanguageSection, int) const override { return {}; }

    // ISectionHost and IFTPSectionOwner
    bool IsChunked() const override { return false; }
    bool ChunkedBodyCutShort() override { return false; }
    void SetLastSocketError(qint32) override {}
    QString GetLogonUserName() const override { return {}; }
    QString GetLogonDomain() const override { return {}; }
    QString GetRecordURL() const override { return {}; }
    // Derived from tlsMode, so a section that changes the mode through SetFTPTLSMode also changes
    // this answer.
    bool IsSecure() const override { return tlsMode != TFTPTLSMode::Plain; }
    void AddLog(qint32, TLogKind kind, const QString &text) override { log.push_back({kind, text}); }
    void SetSectionStatus(qint32 subState, qint32) override { statuses << subState; }
    void RemoveLogTab(qint32) override {}
    // The base must be named: an unqualified call would pick this override again and recurse
    // without end.
    TPart &PartAt(qint32 part) override { return FakePartStore::PartAt(part); }
    bool WriteData(qint32 part, QByteArrayView data, bool, bool force) override
    {
        // The bool adds 1 or 0, so forcedWrites counts the calls with force set, here and in
        // WriteReceived together.
        forcedWrites += force;
        return FakePartStore::WriteData(part, data);
    }
    char *ReceiveSpace(qint32 part, qint64 maxBytes) override
    {
        return FakePartStore::ReceiveSpace(part, maxBytes);
    }
    bool WriteReceived(qint32 part, qint64 count, bool, bool force) override
    {
        forcedWrites += force;
        return FakePartStore::WriteReceived(part, count);
    }
    // Moves nothing and leaves the last argument as the caller set it; data reaches the part store
    // only through the other write methods.
    qint64 MoveFromSocket(qint32, int, qint64, bool, bool, bool &) override { return -1; }
    bool RollbackPart(qint32 part) override { return FakePartStore::RollbackPart(part); }
    bool PartComplete(qint32 part) override
    {
        completedParts << part;
        return true;
    }
    void GrantHangGrace(qint32) override {}
    // Notes the slot but deletes nothing, so the section stays alive until the test destroys it.
    void DeleteSectionLater(qint32 slot) override { deleteRequests << slot; }
    bool SectionAllowed() const override { return sectionAllowed; }
    bool SectionLeaving(qint32) const override { return leaving; }
    void NoteSectionRefused(qint32 slot) override { refusals << slot; }
    void ParkSocket(QObject *socket) override { parked.push_back(socket); }
    TSpeedLimit *SpeedLimiter() override { return limiter; }
    const void *ReadOwner() const override { return this; }
    quint32 CurrentAttempt() const override { return 0; }
    // The attempt number is ignored: a failure counts whichever attempt it came from.
    void CountSectionFailure(quint32) override { ++errors; }
    bool StartsAnewInsteadOfRange(qint32) override { return false; }
    void ClearNoDataYet() override {}
    qint32 SwitchToNextMirror() override { return 0; }
    // IsDownloading still answers true after this, so a section that goes on asking sees a running
    // transfer.
    void Stop(bool requeue) override { stops << requeue; }
    void StopWithError(bool retry) override { stoppedWithError << retry; }
    bool IsSizeQuery() const override { return false; }
    qint32 AttemptPause() const override { return attemptPause; }
    void Restart(qint32 delay) override { restarts << delay; }
    bool AnySectionReceiving() const override { return anySectionReceiving; }
    void CapSectionsBelowActive() override { ++sectionCaps; }
    void AskLogin(const QString &reply) override { loginAsked << reply; }
    qint32 DownloadID() const override { return 42; }
    bool MayShowDialogs() const override { return mayShowDialogs; }
    // The prefix tells where a reply came from: "213 1000" is noted as "SIZE 213 1000" when
    // fromTransferStart is false. The text is not parsed and totalSize stays as it was; the
    // section only learns the value of sizeFromReplies.
    bool ApplySizeReply(qint32, const QString &reply, bool fromTransferStart, const QString &) override
    {
        sizeReplies << (fromTransferStart ? u"RETR "_s : u"SIZE "_s) + reply;
        return sizeFromReplies;
    }
    void DataWentPastSize(qint32) override { ++pastSize; }
    void MarkResumable() override { resumable = true; }
    void MarkNotResumable(qint32) override { resumable = false; }
    void NoteSectionPart(qint32 slot) override { notedParts << slot; }
    void SetPartStartFromReply(qint32, const QString &) override {}
    bool UseFullPath() const override { return useFullPath; }
    void SetUseFullPath(bool value) override { useFullPath = value; }
    bool Listed() const override { return listed; }
    void SetListed(bool value) override { listed = value; }
    bool IsListingFolder() const override { return listingFolder; }
    bool FolderListInProgress() const override { return folderListInProgress; }
    qint32 ListedFolderKind() const override { return folderKind; }
    void SetListedFolderKind(qint32 kind) override { folderKind = kind; }
    void FolderListed() override { folderListInProgress = false; }
    // Keeps the code only and leaves folderListInProgress as it was; FolderListed is the call that
    // ends it.
    void OnFolderListFailed(qint32 code, const QString &) override { folderListFailures << code; }
    // Uses the real TFTPListing, so a section gets properly split lines rather than canned ones.
    // The failure count restarts at 0 here, which means a test reading errors after a listing sees
    // only the failures that followed it.
    QStringList ParseListing(const QString &text) override
    {
        errors = 0;
        listings << text;
        return TFTPListing(dateTimeValueNow(), 0).ListLines(text);
    }
    bool AllFromFolder() const override { return allFromFolder; }
    void RestartWithURL(const QString &url) override { restartURLs << url; }
    QString FolderTarget() override { return folderTarget; }
    // One call adds one element to both lists, even for empty urls, so the same index in
    // folderFiles and folderFilesAll belongs to the same call.
    void AddFolderFiles(const QStringList &urls, bool all) override
    {
        folderFiles << urls;
        folderFilesAll << all;
    }
    void DeleteFromList() override { ++deletedFromList; }
    TFTPTLSMode FTPTLSMode() const override { return tlsMode; }
    void SetFTPTLSMode(TFTPTLSMode mode) override { tlsMode = mode; }
    bool SecureData() const override { return secureData; }
    void SetSecureData(bool secure) override { secureData = secure; }
    bool TLSCappedAt12() const override { return tls12Only; }
    // No method here lifts the cap again, unlike ForcePassive, which EndForcedPassive undoes.
    void CapTLSAt12() override { tls12Only = true; }
    bool ForcedPassive() const override { return forcedPassive; }
    void ForcePassive() override { forcedPassive = true; }
    void EndForcedPassive() override { forcedPassive = false; }
    // Hands out the member itself, so changes by the section show in options at once. SaveOptions
    // only counts and stores nothing.
    TProgrammOptions &Options() override { return options; }
    void SaveOptions() override { ++optionSaves; }
    QString HTTPVersion() const override { return QStringLiteral("HTTP/1.1"); }
    // Refuses by default; a test that needs the connection to go on sets acceptCertificates
    // beforehand.
    bool AcceptCertificate(const QString &flags, const QString &) override
    {
        certificateFlags << flags;
        return acceptCertificates;
    }
    void GetClientCertificate(QString &certificateFile, QString &keyFile) const override
    {
        certificateFile = clientCertificate;
        keyFile = clientKey;
    }
    void SetClientCertificate(const QString &certificateFile, const QString &keyFile) override
    {
        clientCertificate = certificateFile;
        clientKey = keyFile;
    }

    // Kind and text must match in the same line. The text may stand anywhere in it, case matters,
    // and an empty text matches any line of that kind.
    bool logged(TLogKind kind, const QString &text) const
    {
        return std::any_of(log.begin(), log.end(), [&](const LogLine &line) {
            return line.kind == kind && line.text.contains(text);
        });
    }
    // Gives the log as one string for failure messages or comparison: a line of kind 2 with text
    // "QUIT" becomes "2 QUIT". An empty log gives an empty string.
    QString logText() const
    {
        QStringList lines;
        for (const LogLine &line : log)
            lines << QString::number(int(line.kind)) + u' ' + line.text;
        return lines.join(u'\n');
    }

    TFTPTLSMode tlsMode;
    TProgrammOptions options;
    int optionSaves = 0;
    QList<qint32> restarts, notedParts, folderListFailures;
    QStringList loginAsked, sizeReplies;
    qint64 totalSize = 0;
    qint32 folderKind = 0;
    bool anySectionReceiving = false;
    int sectionCaps = 0;
    bool mayShowDialogs = false;
    bool resumable = false;
    bool useFullPath = false;
    bool forcedPassive = false;
    bool tls12Only = false;
    bool sizeFromReplies = true;
    int pastSize = 0; // reports of data past the size
    QList<qint32> completedParts;
    int forcedWrites = 0;
    // Not deleted by the destructor, so whoever sets it must keep it alive while sections may ask
    // for it.
    TSpeedLimit *limiter = nullptr;
    std::vector<LogLine> log;
    QList<qint32> statuses, deleteRequests, refusals;
    // The entries are the requeue and retry arguments, so a false entry still records a stop;
    // check the list size to learn whether one happened.
    QList<bool> stops, stoppedWithError;
    QStringList certificateFlags;
    std::vector<QObject *> parked;
    QString clientCertificate, clientKey;
    qint32 attemptPause = 2;
    // Raised by CountSectionFailure and set back to 0 by ParseListing.
    int errors = 0;
    bool sectionAllowed = true;
    bool leaving = false; // the transfer is removing the section
    bool listingFolder = false;
    bool folderListInProgress = false;
    bool listed = false;
    bool secureData = false;
    bool acceptCertificates = false;
    bool allFromFolder = false;
    QString folderTarget = u"/downloads/pub/"_s;
    QStringList restartURLs, listings;
    QList<QStringList> folderFiles;
    QList<bool> folderFilesAll;
    int deletedFromList = 0;
};
