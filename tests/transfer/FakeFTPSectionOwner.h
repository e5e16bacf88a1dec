#pragma once

#include <functional>
#include <vector>

#include <QStringList>

#include "transfer/DownloadFTPSection.h"
#include "transfer/TransferOwner.h"

// A transfer stand-in for FTP sections: records what a section reports and answers its questions from
// fields a test sets.
class FakeFTPSectionOwner : public IFTPSectionOwner
{
public:
    struct LogLine
    {
        qint32 kind;
        QString text;
    };

    explicit FakeFTPSectionOwner(TFTPTLSMode mode = TFTPTLSMode::Plain) : tlsMode(mode) {}
    ~FakeFTPSectionOwner() override
    {
        for (QSslSocket *socket : parked)
            delete socket;
    }

    // IFTPSectionOwner
    void AddLog(qint32, qint32 kind, const QString &text) override { log.push_back({kind, text}); }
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
    bool IsListingFolder() const override { return listingFolder; }
    bool FolderListInProgress() const override { return folderListInProgress; }
    void SetListed(bool value) override { listed = value; }
    TFTPTLSMode FTPTLSMode() const override { return tlsMode; }
    void SetSecureData(bool secure) override { secureData = secure; }
    bool UseFTPPASVMode() const override { return true; }
    bool ForcedPassive() const override { return false; }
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

    bool logged(qint32 kind, const QString &text) const
    {
        return std::any_of(log.begin(), log.end(), [&](const LogLine &line) {
            return line.kind == kind && line.text.contains(text);
        });
    }
    QString logText() const
    {
        QStringList lines;
        for (const LogLine &line : log)
            lines << QString::number(line.kind) + u' ' + line.text;
        return lines.join(u'\n');
    }

    TFTPTLSMode tlsMode;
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
};
