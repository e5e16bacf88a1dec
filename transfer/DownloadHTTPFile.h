#pragma once

#include <QString>

#include "transfer/DownloadFile.h"
#include "transfer/DownloadHTTPSection.h"
#include "transfer/HTTPResponseAnalysis.h"
#include "transfer/HTTPTransferOwner.h"

class IDownloadHistory;
class ISiteRules;
class TProgrammOptions;

// The transfer of an http or https download, or of ftp through an HTTP proxy: up to ten HTTP sections,
// the section manager that opens them, the one-second tick that retries them and stops a download that
// keeps failing, the start of a run with its cookies, user agent and site-rule login, and the restart
// on a mirror. Everything runs on the GUI thread.
class TDownloadHTTPFile : public TDownloadFile, public IHTTPSectionOwner
{
public:
    // Owner is the download that owns the transfer; without one, options take their defaults and
    // nothing is reported.
    explicit TDownloadHTTPFile(IHTTPTransferOwner *Owner);
    ~TDownloadHTTPFile() override;

    void Start() override;
    void Stop(bool requeue) override;
    void StopWithError(bool retry) override;
    // Only while fewer sections run than allowed and the download is downloading; waits for a dial-up
    // connection first when one is configured and down.
    void RequestSection() override;
    // Any section received data lately: every 30 calls the sections' flags start afresh.
    bool AnySectionReceiving() const override;
    // A tail request learns its start from the Content-Range of the answer; the head part before it
    // ends there.
    void SetPartStartFromReply(qint32 part, const QString &header);
    void ClearCookies();
    // The transfer fetches target into fileName from its next start on (a redirect).
    void RedirectTo(const TURL &target, const QString &fileName);
    // A tray notice of an error of this download, with a link.
    using TDownloadFile::ShowBalloon;
    void ShowBalloon(const QString &message, const QString &link, const QString &linkText);
    TDownloadHTTPSection *HTTPSection(qint32 slot) const;

    // IHTTPSectionOwner
    qint32 AttemptPause() const override;
    bool NotUseHTTPCache() const override;
    QByteArray PostData() const override { return TDownloadFile::PostData.toUtf8(); }
    const THTTPAnswerFlags &AnswerFlags() const override { return Flags; }
    qint32 &DigestNonceCounter() override { return DigestNonceCount; }
    quint8 LoginSchemeAtOnce(const TURL &url) const override;
    void ApplyRefererRules(const QString &url, QString &referer) override;
    qint32 AnalyzeResponse(qint32 slot, const QByteArray &header, qint64 position) override;
    qint32 TLSVersionIndex() const override { return tlsVersionIndex; }
    void SetTLSVersionIndex(qint32 index) override { tlsVersionIndex = index; }

    // --- Fields ---

    IHTTPTransferOwner *HTTPOwner = nullptr; // the same object as Owner

    // What the servers' answers set; the first two only for one run.
    THTTPAnswerFlags Flags;
    QString CookieText; // cookies sent with every request
    mutable qint32 ReceivingCheckCountdown = 0;
    qint32 DigestNonceCount = 1;
    qint32 SectionPauseSeconds = 0; // no new section opens before this many error ticks
    // The site rules whose logins a run may take and the download history that answers may be found
    // in; either may be absent.
    const ISiteRules *SiteRules = nullptr;
    IDownloadHistory *History = nullptr;

protected:
    void OpenRequestedSection() override;
    void OnErrorSecond() override;
    qint32 ErrorLimit() const override;
    qint32 RestartWithMirror(const QString &url) override;
    void ForgetRangeAnswers() override;
    bool CanReuseConnection() override { return false; }

private:
    class TResponseTarget;

    const TProgrammOptions *options() const;
    void takeCookies();
    void takeVideoUserAgent();
    void takeSiteRuleLogin();
    bool loginGivenFor(const TURL &url) const;
    bool waitForDialUp();
    QString sectionCookie() const;
    QString sectionReferer() const;
    QString sectionUserAgent() const;
    void countDownloadTime();
    void reachErrorLimit(bool withSizeQueryText);
    QString text(TLanguageSection section, int id) const;

    qint32 tlsVersionIndex = 0;
};
