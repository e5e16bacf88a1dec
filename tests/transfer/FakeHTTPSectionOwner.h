/*
 * Lets an HTTP section run in a test without a real transfer. Received bytes go to the
 * FakePartStore base, and reports such as log lines, statuses and response headers pile up in
 * public lists. Answers come from public fields a test may change at any time, even while a
 * section is running. Two optional callbacks let a test step in at the moment a response header or
 * a certificate question arrives.
 */
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QStringList>

#include "FakePartStore.h"
#include "transfer/DownloadHTTPSection.h"

// A transfer stand-in for one section: keeps the part table and the received bytes per part, records
// what the section reports, and answers response headers with their status code unless told otherwise.
class FakeHTTPSectionOwner : public IHTTPSectionOwner, public FakePartStore
{
public:
    struct LogLine
    {
        TLogKind kind;
        QString text;
    };

    // Inside the initializer the outer name is the member and the inner one the parameter, so the
    // member is set correctly despite the shared name.
    explicit FakeHTTPSectionOwner(bool secure = false) : secure(secure) {}
    // Deletes the sockets that sections handed over through ParkSocket; until then they stay
    // alive, even if their section is gone.
    ~FakeHTTPSectionOwner() override
    {
        for (QObject *socket : parked)
            delete socket;
    }

    // ITransferHost
    qint64 GetSize() const override { return 0; }
    qint64 GetDownloaded() const override { return 0; }
    void UpdateProgress(qint32) override {}
    bool IsDownloading() const override { return true; }
    qint32 GetActiveSections() const override { return 1; }
    bool PartHasSection(qint32) const override { return true; }
    QString LanguageText(TLanguageSection, int) const override { return {}; }

    // ISectionHost and IHTTPSectionOwner
    void AddLog(qint32, TLogKind kind, const QString &text) override { log.push_back({kind, text}); }
    void SetSectionStatus(qint32 subState, qint32) override { statuses << subState; }
    void RemoveLogTab(qint32) override {}
    // Naming the base keeps this from calling itself, since both versions take the same argument.
    TPart &PartAt(qint32 part) override { return FakePartStore::PartAt(part); }
    // Both flags are dropped, so a test cannot tell forced writes from others with this owner.
    bool WriteData(qint32 part, QByteArrayView data, bool, bool) override
    {
        return FakePartStore::WriteData(part, data);
    }
    char *ReceiveSpace(qint32 part, qint64 maxBytes) override
    {
        return FakePartStore::ReceiveSpace(part, maxBytes);
    }
    bool WriteReceived(qint32 part, qint64 count, bool, bool) override
    {
        return FakePartStore::WriteReceived(part, count);
    }
    // Answers -1 without touching the socket or the last argument, so no bytes arrive by this
    // path.
    qint64 MoveFromSocket(qint32, int, qint64, bool, bool, bool &) override { return -1; }
    bool RollbackPart(qint32 part) override { return FakePartStore::RollbackPart(part); }
    bool PartComplete(qint32 part) override
    {
        completedParts << part;
        return true;
    }
    void GrantHangGrace(qint32) override {}
    // Only this answer depends on the flag; the write methods here do not look at it and pass
    // bytes on as they come.
    bool IsChunked() const override { return chunked; }
    bool ChunkedBodyCutShort() override { return false; }
    const void *ReadOwner() const override { return this; }
    void DeleteSectionLater(qint32 slot) override { deleteRequests << slot; }
    bool SectionAllowed() const override { return sectionAllowed; }
    bool SectionLeaving(qint32) const override { return leaving; }
    void NoteSectionRefused(qint32 code) override { refusals << code; }
    void ParkSocket(QObject *socket) override { parked.push_back(socket); }
    quint32 CurrentAttempt() const override { return 0; }
    void CountSectionFailure(quint32) override { ++errors; }
    bool StartsAnewInsteadOfRange(qint32) override { return false; }
    void ClearNoDataYet() override {}
    // Keeps just the latest code; an earlier one is overwritten.
    void SetLastSocketError(qint32 code) override { lastSocketError = code; }
    qint32 SwitchToNextMirror() override { return 0; }
    void StopWithError(bool retry) override { stoppedWithError << retry; }
    bool IsSizeQuery() const override { return sizeQuery; }
    qint32 AttemptPause() const override { return 2; }
    bool NotUseHTTPCache() const override { return false; }
    QByteArray PostData() const override { return postData; }
    const THTTPAnswerFlags &AnswerFlags() const override { return flags; }
    // Returned by reference, so a count raised for one request is still raised when the next one
    // asks.
    qint32 &DigestNonceCounter() override { return digestNonceCount; }
    quint8 LoginSchemeAtOnce(const TURL &) const override { return 0; }
    QString GetLogonUserName() const override { return logonUser; }
    QString GetLogonDomain() const override { return logonDomain; }
    QString GetRecordURL() const override { return {}; }
    void ApplyRefererRules(const QString &, QString &) override {}
    // The header is recorded before any decision, so headers also holds those a callback handles.
    qint32 AnalyzeResponse(qint32, const QByteArray &header, qint64) override
    {
        headers << header;
        // The test is needed because calling an empty std::function throws.
        if (analyze)
            return analyze(header);
        // In "HTTP/1.1 206 Partial Content" the characters 9 to 11 are "206", giving 206. This
        // relies on an eight-character version: "HTTP/2 200 OK" would yield "0 O", which is no
        // number and gives 0, as does a header that is too short.
        return header.mid(9, 3).toInt(); // "HTTP/1.x NNN"
    }
    TSpeedLimit *SpeedLimiter() override { return limiter; }
    bool IsSecure() const override { return secure; }
    qint32 TLSVersionIndex() const override { return tlsVersionIndex; }
    void SetTLSVersionIndex(qint32 index) override { tlsVersionIndex = index; }
    // The order matters: the flags are stored first, then the callback runs, and
    // acceptCertificates is read last. A callback can therefore inspect the flags and still change
    // the answer, or alter other state while the section waits for it.
    bool AcceptCertificate(const QString &flags, const QString &) override
    {
        certificateFlags << flags;
        if (whenCertificateAsked)
            whenCertificateAsked();
        return acceptCertificates;
    }
    // Leaves both strings as the caller had them, and SetClientCertificate drops its values, so
    // nothing set there can be read back.
    void GetClientCertificate(QString &, QString &) const override {}
    void SetClientCertificate(const QString &, const QString &) override {}

    // Whether some log line of the kind holds the text.
    bool logged(TLogKind kind, const QString &text) const
    {
        // Compares with case and accepts a match anywhere in the line; an empty log gives false.
        return std::any_of(log.begin(), log.end(), [&](const LogLine &line) {
            return line.kind == kind && line.text.contains(text);
        });
    }
    // Puts the kind as a number before the text, one entry per line in the order logged, so a
    // failed check can show the whole course of events.
    QString logText() const
    {
        QStringList lines;
        for (const LogLine &line : log)
            lines << QString::number(int(line.kind)) + u' ' + line.text;
        return lines.join(u'\n');
    }

    bool secure;
    // AnswerFlags returns a reference to this, so a change made by a test is visible through a
    // reference already taken.
    THTTPAnswerFlags flags;
    std::vector<LogLine> log;
    QList<qint32> statuses, completedParts, deleteRequests, refusals;
    // Holds the retry argument per call, so false entries count as stops too.
    QList<bool> stoppedWithError;
    QList<QByteArray> headers;
    QStringList certificateFlags;
    // When set, its result replaces the status code read from the header, which allows codes that
    // the header does not contain.
    std::function<qint32(const QByteArray &)> analyze;
    std::function<void()> whenCertificateAsked;
    // Stays the property of the test; the destructor leaves it alone.
    TSpeedLimit *limiter = nullptr;
    std::vector<QObject *> parked;
    int errors = 0;
    qint32 lastSocketError = 0;
    qint32 tlsVersionIndex = 0;
    bool chunked = false;
    bool sectionAllowed = true;
    bool leaving = false; // the transfer is removing the section
    bool acceptCertificates = false;
    qint32 digestNonceCount = 1;
    bool sizeQuery = false;
    QByteArray postData;
    // Filled by default, so a section asking for logon data gets a user and a domain; clear both
    // to test the case without them.
    QString logonUser = QStringLiteral("ann");
    QString logonDomain = QStringLiteral("office");
};
