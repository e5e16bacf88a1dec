#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include "transfer/TransferHost.h"

class QObject;
class TSpeedLimit;

// What a section of any protocol needs of the transfer that owns it beyond the shared host. The
// transfer implements it; each protocol's section owner adds what only its sections need.
class ISectionHost : public virtual ITransferHost
{
public:
    virtual void RemoveLogTab(qint32 logTabID) = 0;

    // The part buffers. WriteData takes body bytes; ReceiveSpace lends room for up to maxBytes in the
    // part's buffer (null when there is none) and WriteReceived accepts what was read there. Both answer
    // true when the part is complete. With rollback the bytes came through a proxy, and a break may have
    // damaged their tail; with force they are taken also after the download stopped (the last reads of
    // a closing connection).
    virtual bool WriteData(qint32 part, QByteArrayView data, bool rollback, bool force) = 0;
    virtual char *ReceiveSpace(qint32 part, qint64 maxBytes) = 0;
    virtual bool WriteReceived(qint32 part, qint64 count, bool rollback, bool force) = 0;
    // Moves at most maxBytes of the part's body from a plain connection's socket descriptor straight into
    // the file: the count moved, 0 when the socket held none, -1 when the bytes must be read and handed
    // over as above instead. complete as there.
    virtual qint64 MoveFromSocket(qint32 part, int socket, qint64 maxBytes, bool rollback, bool force,
                                  bool &complete) = 0;
    // Takes back a possibly damaged tail of the part; true when it did.
    virtual bool RollbackPart(qint32 part) = 0;
    // The part starts a connection step that may take longer than the hang time-out.
    virtual void GrantHangGrace(qint32 part) = 0;
    virtual bool IsChunked() const = 0;
    // The connection of a chunked body ended. True, logged, when its last chunk had not arrived: the
    // part's data are cut short.
    virtual bool ChunkedBodyCutShort() = 0;

    // Sections and their sockets.
    virtual bool SectionAllowed() const = 0;
    // Whether the transfer is removing the section in slot: its part may be gone or taken by another.
    virtual bool SectionLeaving(qint32 slot) const = 0;
    virtual void NoteSectionRefused(qint32 code) = 0;
    // Takes over a socket that may still be inside one of its own signals and frees it later.
    virtual void ParkSocket(QObject *socket) = 0;

    // The process-wide speed limiter; null for none. Reads are queued there under ReadOwner, the
    // identity under which the transfer withdraws them all.
    virtual TSpeedLimit *SpeedLimiter() = 0;
    virtual const void *ReadOwner() const = 0;

    // Errors and retries. A failed attempt of the download counts once, however many sections it had
    // open: a section joins the current attempt as it connects, and its failure counts only while no
    // other section's failure has been counted since.
    virtual quint32 CurrentAttempt() const = 0;
    virtual void CountSectionFailure(quint32 attempt) = 0;
    // Before a section asks again for the rest of its part: true when the server said it has no ranges
    // and the transfer therefore begins the file anew instead; the section then has nothing to ask.
    virtual bool StartsAnewInsteadOfRange(qint32 part) = 0;
    // Data or an error came: the transfer is no longer waiting for its first byte.
    virtual void ClearNoDataYet() = 0;
    virtual void SetLastSocketError(qint32 code) = 0;
    // Non-zero when the download moved to a mirror.
    virtual qint32 SwitchToNextMirror() = 0;
    virtual bool IsSizeQuery() const = 0;

    // Logins and TLS.
    // The logged-on user's account name and domain, which NTLM names as the client.
    virtual QString GetLogonUserName() const = 0;
    virtual QString GetLogonDomain() const = 0;
    // The download record's address; empty when there is no record.
    virtual QString GetRecordURL() const = 0;
    virtual bool IsSecure() const = 0;
    // Whether to go on with a server certificate that has the flagged problems.
    virtual bool AcceptCertificate(const QString &flags, const QString &details) = 0;
    virtual void GetClientCertificate(QString &certificateFile, QString &keyFile) const = 0;
    virtual void SetClientCertificate(const QString &certificateFile, const QString &keyFile) = 0;
};

// One connection of a transfer, fetching one part of the file. The HTTP and FTP sections derive from it;
// the transfer owns its sections in ten slots and reaches them only through this interface.
class TDownloadSection
{
public:
    virtual ~TDownloadSection() = default;

    // The part this section fetches, -1 once that part is whole.
    virtual qint32 Part() const = 0;
    // Whether data arrived since the section last (re)started.
    virtual bool IsReceiving() const = 0;
    // Closes the connection. The section then reports its end with the transfer's DeleteSectionLater;
    // its socket goes to the transfer's park list, never freed inside its own events. Repeated calls
    // do nothing.
    virtual void Close() = 0;
    // Asks for the part again on a new request; with closeSocket the connection is dropped first.
    virtual void Restart(bool closeSocket) = 0;
    // Asked on each section-manager pass while the section is marked for deletion: true while it should
    // wait longer for its connection's events (each call counts one pass).
    virtual bool WaitBeforeDelete() { return false; }
    // No handler of the section is running: it may be freed.
    virtual bool CanFree() const { return true; }
    // Seconds until the section tries again after a failure; 0 while it does not wait.
    virtual qint32 RetrySeconds() const { return 0; }
    // The section failed and has not yet heard from the server again: further sections wait for its word.
    virtual bool AwaitsRetry() const { return RetrySeconds() > 0; }
};
