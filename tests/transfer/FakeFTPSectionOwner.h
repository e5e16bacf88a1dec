#pragma once

#include <functional>
#include <vector>

#include <QStringList>

#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/FTPListing.h"
#include "transfer/TransferOwner.h"

using namespace Qt::StringLiterals;

// A transfer stand-in for FTP sections: records what a section reports and answers its questions from
// fields a test sets.
class FakeFTPSectionOwner : public IFTPSectionOwner
{
public:
    struct LogLine
    {
        TLogKind kind;
        QString text;
    };

    explicit FakeFTPSectionOwner(TFTPTLSMode mode = TFTPTLSMode::Plain) : tlsMode(mode) {}
    ~FakeFTPSectionOwner() override
    {
        for (QSslSocket *socket : parked)
            delete socket;
    }

    // IFTPSectionOwner
    void AddLog(qint32, TLogKind kind, const QString &text) override { log.push_back({kind, text}); }
    void SetSectionStatus(qint32 subState, qint32) override { statuses << subState; }
    void RemoveLogTab(qint32) override {}
    const TPart &PartAt(qint32) override { return part; }
    void RollbackPart(qint32) override { ++rollbacks; }
    void GrantHangGrace(qint32) override {}
    void DeleteSectionLater(qint32 slot) override { deleteRequests << slot; }
    bool SectionAllowed() override { return sectionAllowed; }
    void NoteSectionRefused(qint32 slot) override { refusals << slot; }
    void ParkSocket(QSslSocket *socket) override { parked.push_back(socket); }
    void IncErrorCount() override { ++errors; }
    void ClearNoDataYet() override {}
    qint32 SwitchToNextMirror() override { return 0; }
    void Stop(bool requeue) override { stops << requeue; }
    void StopWithError(bool retry) override { stoppedWithError << retry; }
    bool IsSizeQuery() const override { return false; }
    qint32 AttemptPause() const override { return attemptPause; }
    void Restart(qint32 delay) override { restarts << delay; }
    bool AnySectionReceiving() const override { return anySectionReceiving; }
    void AskLogin(const QString &reply) override { loginAsked << reply; }
    qint32 DownloadID() const override { return 42; }
    bool MayShowDialogs() const override { return mayShowDialogs; }
    qint64 TotalSize() const override { return totalSize; }
    void ApplySizeReply(qint32, const QString &reply, bool fromTransferStart, const QString &) override
    {
        sizeReplies << (fromTransferStart ? u"RETR "_s : u"SIZE "_s) + reply;
    }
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
    void OnFolderListFailed(qint32 code) override { folderListFailures << code; }
    QStringList ParseListing(const QString &text) override
    {
        errors = 0;
        return TFTPListing(dateTimeValueNow(), 0).ListLines(text);
    }
    bool AllFromFolder() const override { return allFromFolder; }
    void RestartWithURL(const QString &url) override { restartURLs << url; }
    QString FolderTarget() override { return folderTarget; }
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
    bool ForcedPassive() const override { return forcedPassive; }
    void ForcePassive() override { forcedPassive = true; }
    void EndForcedPassive() override { forcedPassive = false; }
    TProgrammOptions &Options() override { return options; }
    void SaveOptions() override { ++optionSaves; }
    QString HTTPVersion() const override { return QStringLiteral("HTTP/1.1"); }
    bool AcceptCertificate(const QString &flags, const QString &) override
    {
        certificateFlags << flags;
        return acceptCertificates;
    }
    void GetClientCertificate(QString &certificateFile, QString &keyFile) override
    {
        certificateFile = clientCertificate;
        keyFile = clientKey;
    }
    void SetClientCertificate(const QString &certificateFile, const QString &keyFile) override
    {
        clientCertificate = certificateFile;
        clientKey = keyFile;
    }

    bool logged(TLogKind kind, const QString &text) const
    {
        return std::any_of(log.begin(), log.end(), [&](const LogLine &line) {
            return line.kind == kind && line.text.contains(text);
        });
    }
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
    bool mayShowDialogs = false;
    bool resumable = false;
    bool useFullPath = false;
    bool forcedPassive = false;
    TPart part{0, 0, OpenEnd, 0};
    std::vector<LogLine> log;
    QList<qint32> statuses, deleteRequests, refusals;
    QList<bool> stops, stoppedWithError;
    QStringList certificateFlags;
    std::vector<QSslSocket *> parked;
    QString clientCertificate, clientKey;
    qint32 attemptPause = 2;
    int rollbacks = 0;
    int errors = 0;
    bool sectionAllowed = true;
    bool listingFolder = false;
    bool folderListInProgress = false;
    bool listed = false;
    bool secureData = false;
    bool acceptCertificates = false;
    bool allFromFolder = false;
    QString folderTarget = u"/downloads/pub/"_s;
    QStringList restartURLs;
    QList<QStringList> folderFiles;
    QList<bool> folderFilesAll;
    int deletedFromList = 0;
};
