#pragma once

#include <optional>

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#include "foundation/URL.h"
#include "transfer/HTTPResponseHeader.h"
#include "transfer/SiteRules.h"
#include "transfer/TransferTypes.h"

class IDownloadHistory;
class IHTTPTransferOwner;

// Codes of the analysis beside the HTTP status codes.
namespace AnswerCodes {
inline constexpr qint32 Retry = 666;          // close the connection and retry
inline constexpr qint32 IgnoreError = 667;    // error-ignoring mode: close and retry without giving up
inline constexpr qint32 LoginFailed = 668;    // the download stopped and the login dialog is shown
inline constexpr qint32 RetryAsBrowser = 669; // the analysis logged why: close, retry at once as a browser
inline constexpr qint32 Handled = 777;        // the analysis stopped, paused or restarted the download
inline constexpr qint32 RetryHTTP10 = 505;    // retry with "HTTP/1.0"
inline constexpr qint32 NTLMStep = 407;       // the section sends the next NTLM request
} // namespace AnswerCodes

// Followed redirects in a row, without an accepted answer between them, before the download fails.
inline constexpr qint32 MaxRedirects = 20;

// The login scheme a server asked for, for the first request of every further connection to its origin.
struct TLoginChallenge
{
    TURL Origin{QString()};
    quint8 Scheme = 0; // 0 none, 1 Basic, 2 Digest, 3 NTLM alone
};

// The transfer's fields that answers change; they live as long as the transfer object.
struct THTTPAnswerFlags
{
    QString LineBreak = QStringLiteral("\r\n");
    bool PlainAnswerAccepted = false; // a 200 was taken as the start of a resumable download
    bool RangesRefused = false;       // a range was answered with the whole file: none for this download
    bool ForceHTTP10 = false;
    bool GzipRangeProbe = false;       // a request at 0 asks "bytes=0-1"
    bool ProxyBasicSuppressed = false; // no proxy Basic login after a 502 through the proxy
    bool SiteRuleLoginTried = false;
    QString CollectedCookies;        // name=value pairs joined by "; "
    QString CookieOriginHost;        // the host that set them; they go back only to it
    bool CookieOriginSecure = false; // set over https: never sent over plain http
    QString VideoUserAgent;
    qint32 RedirectsInRow = 0;
    TLoginChallenge LoginChallenge; // of the last server that asked for a login
};

// The NTLM exchange of one section's connection.
struct TNTLMExchange
{
    bool Active = false;
    bool ForProxy = false;
    bool UseLogonUser = false; // the proxy named itself squid
    qint32 Step = 0;           // 1: the negotiate message goes next, 2: the authenticate message
    QString Challenge;         // Base64 of the server's challenge
};

// The section whose header is analysed: what the analysis reads of it and sets for its next request.
struct THTTPAnsweringSection
{
    qint32 Slot = 0;
    qint32 Part = 0;
    qint64 Position = 0;      // of the part: 0 fresh, above 0 resumed or split, below 0 a tail request
    qint64 PartStart = 0;     // the part has received nothing while Position is still here
    qint32 TunnelState = 0;   // 1: the header answers a CONNECT request
    quint8 AuthScheme = 0;    // 0 none, 1 Basic, 2 Digest
    QString DigestChallenge;  // parameters of the last Digest challenge
    QString DigestEntityText; // the 401 header without its status line
    TNTLMExchange NTLM;
    bool SkipRangeOnce = false;
};

// What the analysis reads of the HTTP transfer and does to it. The HTTP transfer implements it over its
// base transfer and its record; every call runs on the GUI thread inside the section's read handler.
class IHTTPResponseTarget
{
public:
    virtual ~IHTTPResponseTarget() = default;

    virtual IHTTPTransferOwner &Record() = 0;
    virtual THTTPAnswerFlags &Flags() = 0;
    // The address the transfer fetches now (after redirects), with its login.
    virtual TURL &CurrentURL() = 0;
    // The download history and the site rules; null when there are none.
    virtual IDownloadHistory *History() = 0;
    virtual const ISiteRules *SiteRules() = 0;

    // Fields of the transfer.
    virtual qint64 TotalSize() const = 0;
    virtual void SetTotalSize(qint64 size) = 0;
    virtual qint64 Downloaded() const = 0;
    virtual QString LastModifiedText() const = 0;
    virtual void SetLastModifiedText(const QString &text) = 0;
    virtual void SetRangesSupported(bool supported) = 0;
    virtual qint32 ActiveSections() const = 0;
    virtual bool AnySectionReceiving() = 0;
    virtual bool IsDownloading() const = 0;
    virtual bool IsSizeQuery() const = 0;
    virtual bool MayShowDialogs() const = 0;
    virtual bool HasProxy() const = 0;
    virtual bool HasPostData() const = 0;
    virtual void ClearPostData() = 0;
    virtual void SetPartialPath(const QString &path) = 0;
    virtual bool PartialFileExists() const = 0;
    // A size as the windows show it, in the language in use.
    virtual QString SizeText(qint64 bytes) const = 0;
    virtual bool DiskSpaceChecked() const = 0;
    virtual void SetDiskSpaceChecked() = 0;
    virtual void SetReRequestPart(qint32 part) = 0;
    // The body comes in chunks and is decoded as it is written.
    virtual void SetChunked() = 0;

    // Acts on the transfer and its sections.
    virtual void AddLog(qint32 slot, TLogKind kind, const QString &text) = 0;
    virtual void ShowReason(const TShownReason &reason) = 0;
    virtual void SetSectionStatus(qint32 status, qint32 slot) = 0;
    virtual void StopSection(qint32 slot) = 0;
    // A section ended without bringing anything: one error of the attempt it belongs to, and no new
    // section before the retry pause.
    virtual void CountFailedAttempt(qint32 slot) = 0;
    virtual void StopSections(qint32 exceptSlot) = 0;
    // A non-zero reason starts the file from nothing.
    virtual void Restart(quint8 reason) = 0;
    virtual void Stop() = 0;
    // Stops with an error and no retry.
    virtual void StopWithError() = 0;
    // True when the download moved to a mirror.
    virtual bool SwitchToNextMirror() = 0;
    virtual void ResetFile() = 0;
    virtual void SetFileSize(qint64 size) = 0;
    // Another download that writes the same target stops this one or renames it.
    virtual void CheckTargetName() = 0;
    // False when the disk is too full: the transfer then stopped and told the user.
    virtual bool CheckDiskSpace() = 0;
    // Drops the final name of an update check: the download continues into its own file.
    virtual void ForgetPendingName() = 0;
    // A tail request learns its start from the Content-Range of the answer.
    virtual void SetPartStartFromReply(qint32 part, const QString &header) = 0;
    // The remote ZIP no longer wants its partial mode.
    virtual void ClearZipPartialWanted() = 0;
    // Points the transfer at target (keeping its proxy, unless chooseProxy asks for a new choice for
    // the new scheme) with fileName as the target path; the restart follows separately.
    virtual void RedirectTo(const TURL &target, const QString &fileName, bool chooseProxy) = 0;

    // Acts on the record.
    virtual void ShowBalloon(const QString &text, const QString &link, const QString &linkText) = 0;
    // The record keeps its first address and restarts on url (an ftp address).
    virtual void SwitchURL(const QString &url) = 0;
    virtual QString VideoPageURL() = 0;
    virtual bool IsPairedPartDownloading() = 0;
    // True when a refresh of the video link started.
    virtual bool RestoreLinkWithYtdl() = 0;
    virtual void RestartStalledPairedPart() = 0;
};

// Decides what the download does with a complete response header and acts on it; the code the
// section acts on (an HTTP status or one of AnswerCodes).
qint32 AnalyzeResponse(IHTTPResponseTarget &target, THTTPAnsweringSection &section, const QByteArray &header);

// Appends the Set-Cookie values of an answer from url's host; cookies of another host are dropped.
void CollectSetCookies(const THTTPResponseHeader &header, const TURL &url, THTTPAnswerFlags &flags);
// The collected cookies that may go to url: only to the host that set them, never from https to http.
QString CollectedCookiesFor(const THTTPAnswerFlags &flags, const TURL &url);
// The site rule whose login may go to url: found by url itself, or by the record's address while url is
// still on the record's origin; none when the download began on https and url is plain http.
std::optional<TSiteLogin> SiteRuleLoginFor(const ISiteRules *rules, const TURL &url,
                                           const QString &recordURL);
// A browser user agent for the retry after 403 or 404; false when one is set already.
bool TryBrowserUserAgent(THTTPAnswerFlags &flags, const QString &browserUserAgent);
