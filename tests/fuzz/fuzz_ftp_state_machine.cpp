#include <QCoreApplication>
#include <QStringList>

#include "foundation/ProgrammOptions.h"
#include "transfer/DownloadFTPSection.h"

namespace {

// A transfer that agrees to everything; the first input byte chooses its modes.
class QuietOwner : public IFTPSectionOwner
{
public:
    explicit QuietOwner(quint8 choices)
        : mode(TFTPTLSMode(choices & 3)), listing(choices & 4), listed(choices & 8), fullPath(choices & 16),
          size(choices & 32 ? 1234 : 0)
    {
    }
    ~QuietOwner() override { qDeleteAll(parked); }
    qint64 GetSize() const override { return size; }
    qint64 GetDownloaded() const override { return 0; }
    void UpdateProgress(qint32) override {}
    bool IsDownloading() const override { return true; }
    qint32 GetActiveSections() const override { return 1; }
    bool PartHasSection(qint32) const override { return true; }
    QString LanguageText(TLanguageSection, int) const override { return {}; }
    bool IsChunked() const override { return false; }
    bool ChunkedBodyCutShort() override { return false; }
    void SetLastSocketError(qint32) override {}
    QString GetLogonUserName() const override { return {}; }
    QString GetLogonDomain() const override { return {}; }
    QString GetRecordURL() const override { return {}; }
    bool IsSecure() const override { return mode != TFTPTLSMode::Plain; }
    void AddLog(qint32, TLogKind, const QString &) override {}
    void SetSectionStatus(qint32, qint32) override {}
    void RemoveLogTab(qint32) override {}
    TPart &PartAt(qint32) override { return part; }
    bool WriteData(qint32, QByteArrayView, bool, bool) override { return false; }
    char *ReceiveSpace(qint32, qint64) override { return nullptr; }
    bool WriteReceived(qint32, qint64, bool, bool) override { return false; }
    qint64 MoveFromSocket(qint32, int, qint64, bool, bool, bool &) override { return -1; }
    bool RollbackPart(qint32) override { return false; }
    bool PartComplete(qint32) override { return false; }
    void GrantHangGrace(qint32) override {}
    void DeleteSectionLater(qint32) override {}
    bool SectionAllowed() const override { return true; }
    bool SectionLeaving(qint32) const override { return false; }
    void NoteSectionRefused(qint32) override {}
    void ParkSocket(QObject *socket) override { parked << socket; }
    TSpeedLimit *SpeedLimiter() override { return nullptr; }
    const void *ReadOwner() const override { return this; }
    quint32 CurrentAttempt() const override { return 0; }
    void CountSectionFailure(quint32) override {}
    bool StartsAnewInsteadOfRange(qint32) override { return false; }
    void ClearNoDataYet() override {}
    qint32 SwitchToNextMirror() override { return 0; }
    void Stop(bool) override {}
    void StopWithError(bool) override {}
    bool IsSizeQuery() const override { return false; }
    qint32 AttemptPause() const override { return 1; }
    void Restart(qint32) override {}
    bool AnySectionReceiving() const override { return false; }
    void CapSectionsBelowActive() override {}
    void AskLogin(const QString &) override {}
    qint32 DownloadID() const override { return 1; }
    bool MayShowDialogs() const override { return false; }
    bool ApplySizeReply(qint32, const QString &, bool, const QString &) override { return true; }
    void DataWentPastSize(qint32) override {}
    void MarkResumable() override {}
    void MarkNotResumable(qint32) override {}
    void NoteSectionPart(qint32) override {}
    void SetPartStartFromReply(qint32, const QString &) override {}
    bool UseFullPath() const override { return fullPath; }
    void SetUseFullPath(bool value) override { fullPath = value; }
    bool Listed() const override { return listed; }
    void SetListed(bool value) override { listed = value; }
    bool IsListingFolder() const override { return listing; }
    bool FolderListInProgress() const override { return true; }
    qint32 ListedFolderKind() const override { return 0; }
    void SetListedFolderKind(qint32) override {}
    void FolderListed() override {}
    void OnFolderListFailed(qint32, const QString &) override {}
    TFTPTLSMode FTPTLSMode() const override { return mode; }
    void SetFTPTLSMode(TFTPTLSMode value) override { mode = value; }
    bool SecureData() const override { return secure; }
    void SetSecureData(bool value) override { secure = value; }
    bool TLSCappedAt12() const override { return false; }
    void CapTLSAt12() override {}
    bool ForcedPassive() const override { return passive; }
    void ForcePassive() override { passive = true; }
    void EndForcedPassive() override { passive = false; }
    TProgrammOptions &Options() override { return options; }
    void SaveOptions() override {}
    QString HTTPVersion() const override { return QStringLiteral("HTTP/1.1"); }
    bool AcceptCertificate(const QString &, const QString &) override { return false; }
    void GetClientCertificate(QString &, QString &) const override {}
    void SetClientCertificate(const QString &, const QString &) override {}
    QStringList ParseListing(const QString &) override { return {}; }
    bool AllFromFolder() const override { return false; }
    void RestartWithURL(const QString &) override {}
    QString FolderTarget() override { return {}; }
    void AddFolderFiles(const QStringList &, bool) override {}
    void DeleteFromList() override {}

    TFTPTLSMode mode;
    bool listing, listed, fullPath;
    qint64 size;
    bool secure = false;
    bool passive = false;
    TPart part{0, 100, 1000, 0};
    TProgrammOptions options;
    QList<QObject *> parked;
};

} // namespace

// Hands the state machine a sequence of replies (lines of the input after its first byte) on a section
// whose connection is down, so every command it chooses changes its state but nothing is sent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_ftp_state_machine";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    if (size == 0)
        return 0;
    QuietOwner owner(data[0]);
    TURL url(QStringLiteral("ftp://me:secret@files.test/pub/file.bin"));
    TProxySettings proxy;
    TDownloadFTPSection section(&owner, 1);
    section.Setup(data[0] >> 6, &url, &proxy, 0);
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    for (const QString &reply : input.split(u'\n'))
        section.OnReply(reply);
    return 0;
}
