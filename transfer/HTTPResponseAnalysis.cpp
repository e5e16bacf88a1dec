#include "transfer/HTTPResponseAnalysis.h"

#include <initializer_list>
#include <limits>
#include <optional>

#include <QFileInfo>
#include <QUrl>

#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/AnswerFraming.h"
#include "transfer/DownloadHistory.h"
#include "transfer/HTTPTransferOwner.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ProxyChoice.h"
#include "transfer/ShownReasons.h"

namespace {

using namespace Qt::StringLiterals;

constexpr qint64 largestSize = std::numeric_limits<qint64>::max();
const QString httpResponseAnalysisCrlf = u"\r\n"_s;

// Texts of the download messages.
enum : int
{
    ErrorCaptionText = 20050,
    RedirectFailedText = 20051,
    ContentTypeChangedText = 20118,
    SameFileText = 20119,
    FoundInHistoryText = 20120,
    ResumeModeChangedText = 20121,
    SizeChangedText = 20117,
    DontAskSameFileText = 20124,
    MovedToPageText = 20130,
    IgnoredURLText = 20131,
    BrowserRetryText = 20320,
    BrowserRetry404Text = 20321,
    BrowserRetry403Text = 20322,
};
// Texts of other sections.
enum : int
{
    QuestionCaptionText = 13052, // general messages
    InformationCaptionText = 13054,
    NTLMFailedCaptionText = 14160, // user messages
    NTLMFailedText = 14161,
    DontShowAgainText = 30013, // other forms
    RealmText = 30412,
    LoginNeededText = 30410,
    HelpLinkText = 32303,
};

QString text(TLanguageSection section, int id)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->LanguageText(section, id) : QString();
}

QString httpResponseAnalysisDownloadText(int id)
{
    return text(TLanguageSection::DownloadMessages, id);
}

QString httpResponseAnalysisHelpLink(TErrorHelpPage page)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->AddLanguageParam(ErrorHelpURLs[page]) : ErrorHelpURLs[page];
}

// One message box with the common buttons of the analysis' questions.
TMessageBox messageBox(int icon, const QString &caption, const QString &message, int seconds, bool question)
{
    TMessageBox box;
    box.Icon = icon;
    box.Caption = caption;
    box.Text = message;
    box.CountdownSeconds = seconds;
    box.Buttons = question ? u"YES NO"_s : u"OK"_s;
    box.DefaultButton = question ? u"NO"_s : u"OK"_s;
    return box;
}

// A redirect may lead only to these schemes.
bool isFollowableScheme(const QString &protocol)
{
    const QString scheme = protocol.toLower();
    return scheme == "http"_L1 || scheme == "https"_L1 || scheme == "ftp"_L1;
}

class Analysis
{
public:
    Analysis(IHTTPResponseTarget &target, THTTPAnsweringSection &section, const QByteArray &raw)
        : target(target), record(target.Record()), flags(target.Flags()), section(section),
          H(raw, flags.LineBreak), framing(ReadAnswerFraming(raw)), range(ReadContentRange(raw)),
          options(record.Options())
    {
    }

    qint32 run();

private:
    // Paths.
    qint32 plainAnswer();
    qint32 resumableAnswer();
    qint32 notTaken(const QString &fault);
    bool goesPlain() const;
    bool refusesRanges() const;
    bool isWholeFileAsRange() const;
    qint32 redirect(qint32 code);
    qint32 followRedirect(qint32 code, const TURL &newURL);
    QString redirectTargetPath(const TURL &newURL);
    qint32 redirectNotFollowed(const QString &targetURL, const QString &reason);
    qint32 authentication();
    void noteChallengeScheme();
    bool loginStillDue(quint8 offered) const;
    QString realmText() const;
    bool trySiteRuleLogin();
    qint32 ntlmStart();
    qint32 ntlmChallengeAnswer();
    qint32 ntlmProxyFailed();
    qint32 loginFailed(const QString &realm);
    qint32 serverError(qint32 status);
    qint32 commonError(qint32 status, bool ignorable);
    qint32 videoForbidden();
    qint32 retryAsBrowser(qint32 status);
    qint32 otherStatus();

    // Steps shared by the paths.
    void naming(const QString &contentType);
    QString lastModifiedValue() const;
    qint32 changedContentType(bool plain);
    qint32 changedResumeMode();
    qint32 changeHandling(qint64 oldSize, qint64 newSize);
    qint32 sameFileChecks(qint64 total, bool resumable, qint32 code);
    std::optional<qint32> existingTargetQuestion(qint64 total);
    std::optional<qint32> historyQuestion(qint64 total);
    qint32 tail(qint64 total, qint32 code);
    void askToRestartFromScratch(const TMessageBox &box, std::optional<int> onceId);
    void stopWithErrorMessage(const QString &message, const QString &caption, const QString &link,
                              const QString &boxText);
    bool errorIgnoring();
    bool dialogsAllowed() const { return target.MayShowDialogs() && AppContext().MainWindow; }
    QString urlText() const { return target.CurrentURL().URL; }
    // The address as the user reads it in a question or a notice.
    QString shownURL() const { return URLAsShown(urlText()); }
    QString browserUserAgent() const { return options ? options->UserAgents[1] : QString(); }
    void log(TLogKind kind, const QString &text) { target.AddLog(section.Slot, kind, text); }
    // An error line of the log and the reason the download shows for it.
    void fail(const QString &text, const TShownReason &reason)
    {
        log(TLogKind::Error, text);
        target.ShowReason(reason);
    }
    bool mirrorsEnabled() const { return record.IsMirrorSelected(); }

    IHTTPResponseTarget &target;
    IHTTPTransferOwner &record;
    THTTPAnswerFlags &flags;
    THTTPAnsweringSection &section;
    THTTPResponseHeader H;
    const TAnswerFraming framing;
    const std::optional<TContentRange> range;
    TProgrammOptions *options;
    QString contentType;
};

qint32 Analysis::run()
{
    target.SetRangesSupported(false);
    const qint32 status = H.Status;
    if (section.TunnelState == 1 && (status == 200 || status == 206))
        return status;
    if (const QString fault = AnswerFramingFault(H.Raw, H.Status, section.Position); !fault.isEmpty())
        return notTaken(fault);
    const bool redirectStatus = status == 301 || status == 302 || status == 303 || status == 307;
    if (!redirectStatus)
        flags.RedirectsInRow = 0;
    // What the server did outweighs what its header promises.
    if ((status == 200 && section.Position > 0) || isWholeFileAsRange())
        flags.RangesRefused = true;
    if ((status == 200 && goesPlain()) || isWholeFileAsRange())
        return plainAnswer();
    if (status == 206 || status == 200)
        return resumableAnswer();
    if (redirectStatus)
        return redirect(status);
    if (status == 305)
        return redirectNotFollowed(H.Value("location"_L1), u"A server asked to use a proxy: not followed"_s);
    if (status == 401 || status == 407)
        return authentication();
    return serverError(status);
}

// An answer whose body ends where nothing can say, or whose range is not the one asked for, is not read
// at all: taking it at one of its lengths would call a wrong file complete.
qint32 Analysis::notTaken(const QString &fault)
{
    fail(u"Answer not taken: "_s + fault, {ShownReasonText::AnswerNotUnderstood, {}});
    return AnswerCodes::Retry;
}

bool Analysis::goesPlain() const
{
    return flags.PlainAnswerAccepted || flags.RangesRefused || H.Has("accept-ranges: none"_L1) ||
           framing.Kind != TAnswerFraming::TKind::Length ||
           (H.Has("content-type: text"_L1) && !H.Has("accept-ranges: bytes"_L1));
}

// A whole file that names no ranges says nothing of them: only the answer to a range request does.
bool Analysis::refusesRanges() const
{
    return flags.RangesRefused || H.Has("accept-ranges: none"_L1) ||
           framing.Kind != TAnswerFraming::TKind::Length;
}

// A range asked from further on, answered with the whole file: the range was ignored, as by a 200.
bool Analysis::isWholeFileAsRange() const
{
    return H.Status == 206 && section.Position > 0 && range && range->IsWholeFile();
}

// --- The whole file from its start ---

qint32 Analysis::plainAnswer()
{
    if (target.ActiveSections() == 1 && record.GetResumeMode() == ResumeNotSupported &&
        section.Position > 0 && !isWholeFileAsRange()) {
        target.Restart(1);
        return 0;
    }
    const bool othersReceiving = target.AnySectionReceiving();
    if (flags.PlainAnswerAccepted || othersReceiving) {
        target.SetSectionStatus(2, section.Slot);
        record.SetResumeMode(ResumeNotSupported);
        // With nothing flowing, a server that answers every new try this way would be asked forever.
        if (!othersReceiving && section.Position == section.PartStart)
            target.CountFailedAttempt(section.Slot);
        target.StopSection(section.Slot);
        return 0;
    }
    target.ClearZipPartialWanted();
    if (framing.Kind == TAnswerFraming::TKind::Chunked)
        target.SetChunked();

    contentType = ParseContentType(H);
    const QString lowerType = contentType.toLower();
    if (!record.GetContentType().isEmpty() && lowerType == "text/html"_L1 &&
        lowerType != record.GetContentType().toLower())
        return changedContentType(true);
    if (record.GetResumeMode() == ResumeSupported && target.TotalSize() > 100000 &&
        target.Downloaded() > 50000)
        return changedResumeMode();
    if (H.Has("content-encoding: gzip"_L1))
        record.SetGzip();

    naming(contentType);
    const QString lastModified = lastModifiedValue();
    target.SetLastModifiedText(lastModified);
    record.SetLastModified(lastModified);

    record.InitFileName();
    record.SetResumeMode(refusesRanges() ? ResumeNotSupported : ResumeUndetermined);
    target.ResetFile();
    target.StopSections(section.Slot);
    const qint64 total = ParseTotalSize(H, true);

    if (!record.GetPendingFileName().isEmpty()) {
        if (total == record.GetSize())
            target.Stop();
        else
            target.ForgetPendingName();
    }
    CollectSetCookies(H, target.CurrentURL(), flags);
    record.SetContentType(contentType);
    record.SetSize(total);
    target.SetFileSize(total);
    target.CheckTargetName();
    return tail(total, sameFileChecks(total, false, 200));
}

// --- A range of the file ---

qint32 Analysis::resumableAnswer()
{
    if (!flags.PlainAnswerAccepted && H.Status == 200)
        flags.PlainAnswerAccepted = true;
    target.SetPartStartFromReply(section.Part, H.Text);
    // One decoder serves the whole file: a range comes without chunks, which HTTP/1.0 never gets.
    if (framing.Kind == TAnswerFraming::TKind::Chunked) {
        flags.ForceHTTP10 = true;
        return AnswerCodes::RetryHTTP10;
    }

    contentType = ParseContentType(H);
    const bool pageInstead = !record.GetContentType().isEmpty() && contentType.toLower() == "text/html"_L1 &&
                             contentType.toLower() != record.GetContentType().toLower();
    const bool sameSize = ParseContentLength(H) + section.Position == target.TotalSize();
    if (pageInstead && !sameSize)
        return changedContentType(false);

    naming(contentType);
    record.InitFileName();
    // The whole file from a server that has answered a range with the whole file before promises none.
    target.SetRangesSupported(H.Status == 206 || H.Has("accept-ranges: bytes"_L1) ||
                              record.GetResumeMode() != ResumeNotSupported);
    const QString lastModified = lastModifiedValue();

    qint64 newTotal = 0;
    if (H.Status == 206) {
        newTotal = ParseTotalSize(H, false);
        record.SetResumeMode(ResumeSupported);
    } else {
        newTotal = ParseTotalSize(H, true);
        if (H.Has("accept-ranges: bytes"_L1))
            record.SetResumeMode(ResumeSupported);
    }

    if (H.Has("content-encoding: gzip"_L1)) {
        if (!flags.GzipRangeProbe) {
            log(TLogKind::Information, u"Restart download. GZIP compression. Try Range: 0-"_s);
            flags.GzipRangeProbe = true;
            target.Restart(1);
            return AnswerCodes::Retry;
        }
        record.SetGzip();
    }
    if (!(pageInstead && sameSize))
        record.SetContentType(contentType);
    CollectSetCookies(H, target.CurrentURL(), flags);

    const qint64 oldSize = target.TotalSize();
    const bool sizeChanged = oldSize != 0 && newTotal > 0 && qAbs(newTotal - oldSize) > 1;
    const QString knownDate = target.LastModifiedText();
    const bool dateChanged = options &&
                             (options->UseCheckLastModified || !record.GetPendingFileName().isEmpty()) &&
                             !mirrorsEnabled() && !knownDate.isEmpty() &&
                             NormalizeHTTPDate(knownDate) != NormalizeHTTPDate(lastModified);
    if (sizeChanged || dateChanged)
        return changeHandling(oldSize, newTotal);

    qint32 code = 206;
    if (!record.GetPendingFileName().isEmpty()) {
        target.Stop();
    } else {
        if (newTotal > 0) {
            record.SetSize(newTotal);
            // Subtracted: a server may name the largest size there is.
            if (target.TotalSize() - 1 != newTotal)
                target.SetTotalSize(newTotal);
        }
        if (!mirrorsEnabled()) {
            target.SetLastModifiedText(lastModified);
            record.SetLastModified(lastModified);
        }
        if (target.ActiveSections() == 1) {
            target.SetFileSize(target.TotalSize());
            target.CheckTargetName();
            code = sameFileChecks(newTotal, true, code);
        }
    }
    target.SetReRequestPart(section.Part);
    return tail(newTotal, code);
}

// --- Naming ---

void Analysis::naming(const QString &type)
{
    QString name;
    if (record.GetSaveAs().isEmpty())
        name = ShortenPathMiddle(ParseDispositionName(H), record.GetSaveDir());
    if (!name.isEmpty() && record.GetFileName().isEmpty()) {
        record.GetTargetPath(name, false);
        target.SetPartialPath(
            CleanFileName(record.GetSaveDir() + record.GetDisplayFileName() + u".QKF"_s, true));
        return;
    }

    const QString current = record.GetDisplayFileName();
    const QString ext = u'.' + QFileInfo(current).suffix().toLower();
    const auto isExt = [&ext](std::initializer_list<QLatin1StringView> list) {
        for (QLatin1StringView item : list) {
            if (ext == item)
                return true;
        }
        return false;
    };
    // G with from replaced by to when the first "from" ends G.
    const auto replacedAtEnd = [&current](const QString &from, const QString &to) -> std::optional<QString> {
        const qsizetype at = current.indexOf(from, 0, Qt::CaseInsensitive);
        if (at < 0 || at + from.size() != current.size())
            return std::nullopt;
        return QString(current).replace(from, to, Qt::CaseInsensitive);
    };
    const auto videoName = [&](const QString &newExt) {
        if (auto name = replacedAtEnd(u".flv"_s, newExt))
            return *name;
        if (auto name = replacedAtEnd(u".mp3"_s, newExt))
            return *name;
        return current + newExt;
    };

    QString newName;
    if ((type == "video/x-flv"_L1 || type == "flv-application/octet-stream"_L1) &&
        !current.contains(".flv"_L1))
        newName = ext == ".mp3"_L1 ? current.left(current.size() - 4) + u".flv"_s : current + u".flv"_s;
    else if ((type == "video/mp4"_L1 || type == "mp4-application/octet-stream"_L1) && ext != ".mp4"_L1)
        newName = videoName(u".mp4"_s);
    else if (type == "video/webm"_L1 && ext != ".webm"_L1)
        newName = videoName(u".webm"_s);
    else if (type == "video/3gpp"_L1 && ext != ".3gp"_L1)
        newName = videoName(u".3gp"_s);
    else if ((type == "audio/mpeg"_L1 || type == "audio/mp3"_L1) &&
             !isExt({".mp3"_L1, ".mpeg"_L1, ".mpa"_L1, ".m4a"_L1}))
        newName = current + u".mp3"_s;
    else if (type == "audio/ogg"_L1 && !isExt({".ogg"_L1, ".mp3"_L1, ".mpeg"_L1, ".mpa"_L1, ".m4a"_L1}))
        newName = current + u".ogg"_s;
    if (newName.isEmpty())
        return;
    record.GetTargetPath(newName, true);
    target.SetPartialPath(CleanFileName(record.GetSaveDir() + record.GetDisplayFileName() + u".QKF"_s, true));
}

QString Analysis::lastModifiedValue() const
{
    if (H.Text.contains("X-Archive-Orig-last-modified: "_L1))
        return H.Value("X-Archive-Orig-last-modified"_L1);
    return H.RestOfLineAfter("last-modified: "_L1);
}

// --- Questions ---

void Analysis::askToRestartFromScratch(const TMessageBox &box, std::optional<int> onceId)
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const int answer = onceId ? window->ShowMessageBoxOnce(*onceId, box) : window->ShowMessageBox(box);
    if (answer != MessageBoxYes)
        return;
    target.ForgetPendingName();
    record.SetContentType(QString());
    target.Restart(1);
}

qint32 Analysis::changedContentType(bool plain)
{
    fail(u"Error download. Content-type changed"_s, {ShownReasonText::FileChanged, {}});
    if (target.SwitchToNextMirror())
        return AnswerCodes::Handled;
    const bool pending = !record.GetPendingFileName().isEmpty();
    if (pending)
        record.SetRemoteFileName(QString());
    record.HoldScheduler(false);
    target.StopWithError();
    const QString caption = text(TLanguageSection::GeneralMessages, QuestionCaptionText) + u' ' + shownURL();
    if (pending) {
        TMessageBox box = messageBox(MessageBoxError, caption,
                                     FormatTemplate(httpResponseAnalysisDownloadText(ContentTypeChangedText),
                                                    record.GetDisplayFileName()),
                                     60, true);
        askToRestartFromScratch(box, plain ? std::optional<int>(ContentTypeChangedText) : std::nullopt);
    } else if (IMainWindowServices *window = AppContext().MainWindow) {
        QString link = urlText();
        const int answer = window->AskAboutIgnoredURL(
            {.Caption = caption,
             .Text = FormatTemplate(httpResponseAnalysisDownloadText(IgnoredURLText),
                                    record.GetDisplayFileName()),
             .CountdownSeconds = 500},
            link);
        if (answer == MessageBoxYes) {
            target.ForgetPendingName();
            record.SetContentType(QString());
            target.Restart(1);
        } else if (answer == MessageBoxOK) {
            record.ChangeURL(link);
        }
    }
    record.HoldScheduler(true);
    return AnswerCodes::Handled;
}

qint32 Analysis::changedResumeMode()
{
    fail(u"Error download. Resume mode changed"_s, {ShownReasonText::FileChanged, {}});
    if (target.SwitchToNextMirror())
        return AnswerCodes::Handled;
    if (!record.GetPendingFileName().isEmpty())
        record.SetRemoteFileName(QString());
    record.HoldScheduler(false);
    target.StopWithError();
    const QString caption = text(TLanguageSection::GeneralMessages, QuestionCaptionText) + u' ' + shownURL();
    askToRestartFromScratch(messageBox(MessageBoxError, caption,
                                       FormatTemplate(httpResponseAnalysisDownloadText(ResumeModeChangedText),
                                                      record.GetDisplayFileName()),
                                       60, true),
                            std::nullopt);
    record.HoldScheduler(true);
    return AnswerCodes::Handled;
}

qint32 Analysis::changeHandling(qint64 oldSize, qint64 newSize)
{
    target.ForgetPendingName();
    if (oldSize != 0 && qAbs(newSize - oldSize) > 1) {
        log(TLogKind::Information, u"File size already changed"_s);
        if (record.GetPendingFileName().isEmpty() && target.SwitchToNextMirror())
            return AnswerCodes::Handled;
        log(TLogKind::Information, u"Pause download."_s);
        record.HoldScheduler(false);
        const bool downloaded = target.Downloaded() > 0;
        bool restart = !downloaded;
        if (downloaded) {
            target.Stop();
            const bool defaultNo =
                record.GetContentType() == "text/html"_L1 || double(newSize) < double(oldSize) / 2;
            TMessageBox box = messageBox(
                MessageBoxError,
                text(TLanguageSection::GeneralMessages, QuestionCaptionText) + u' ' + shownURL(),
                FormatTemplate(httpResponseAnalysisDownloadText(SizeChangedText), record.GetDisplayFileName(),
                               QString::number(oldSize), QString::number(newSize)),
                60, true);
            box.DefaultButton = defaultNo ? u"NO"_s : u"YES"_s;
            IMainWindowServices *window = AppContext().MainWindow;
            restart = window && window->ShowMessageBoxOnce(SizeChangedText, box) == MessageBoxYes;
        }
        if (restart) {
            target.SetTotalSize(0);
            target.SetLastModifiedText(QString());
            record.SetLastModified(QString());
            target.Restart(1);
        }
        record.HoldScheduler(true);
        return AnswerCodes::Handled;
    }
    record.SetSize(newSize);
    target.SetTotalSize(0);
    target.SetLastModifiedText(QString());
    record.SetLastModified(QString());
    record.SetCheckExistingFile(false);
    log(TLogKind::Information, u"Restart download. File date already changed"_s);
    target.Restart(1);
    return AnswerCodes::Retry;
}

// --- Existing files ---

qint32 Analysis::sameFileChecks(qint64 total, bool resumable, qint32 code)
{
    if (target.IsSizeQuery() || total <= 0 || total == largestSize || !record.GetCheckExistingFile() ||
        !record.GetPendingFileName().isEmpty() || !target.IsDownloading())
        return code;
    if (auto answered = existingTargetQuestion(total))
        return *answered;
    if (resumable && (record.GetImgSrcForID() > 0 || record.IsPaired()))
        return code;
    if (auto answered = historyQuestion(total))
        return *answered;
    return code;
}

std::optional<qint32> Analysis::existingTargetQuestion(qint64 total)
{
    const QString path = CleanFileName(record.GetTargetPath(QString(), false), true);
    const QFileInfo existing(path);
    if (!existing.isFile() || existing.size() != total || target.PartialFileExists())
        return std::nullopt;
    record.SetCheckExistingFile(false);
    log(TLogKind::Information, u"File with same name and size already downloaded"_s);
    record.HoldScheduler(false);
    target.Stop();
    IMainWindowServices *window = AppContext().MainWindow;
    const QString host = target.CurrentURL().Host;
    int answer = MessageBoxNo;
    if (window && record.GetImgSrcForID() <= 0 && !record.IsPaired()) {
        const int remembered = window->RecalledSameFileAnswer(host);
        if (remembered == MessageBoxYes) {
            answer = MessageBoxYes;
        } else if (remembered == 0) {
            TMessageBox box = messageBox(
                MessageBoxQuestion,
                text(TLanguageSection::GeneralMessages, InformationCaptionText) + u' ' + shownURL(),
                FormatTemplate(httpResponseAnalysisDownloadText(SameFileText), path, target.SizeText(total)),
                60, true);
            bool askAgain = true;
            answer = window->ShowMessageBoxDontAsk(box, httpResponseAnalysisDownloadText(DontAskSameFileText),
                                                   askAgain, false) == MessageBoxYes
                         ? MessageBoxYes
                         : MessageBoxNo;
            if (!askAgain)
                window->RememberSameFileAnswer(host, answer);
        }
    }
    if (answer == MessageBoxYes) {
        // The file there may be another address's: the new copy goes beside it, never over it.
        if (const QString named = record.TakeFreeTargetName(); !named.isEmpty())
            target.SetPartialPath(named + PartialFileSuffix);
        target.Restart(1);
    } else {
        record.SetPendingFileName(record.GetFileName());
    }
    record.HoldScheduler(true);
    return AnswerCodes::Handled;
}

std::optional<qint32> Analysis::historyQuestion(qint64 total)
{
    IDownloadHistory *history = target.History();
    if (!options || !options->UseSearchFileInHistory || target.PartialFileExists() || !history)
        return std::nullopt;
    const QString found = history->FindDownloadedFile(urlText(), total);
    if (found.isEmpty())
        return std::nullopt;
    record.SetCheckExistingFile(false);
    log(TLogKind::Information, u"File with same name and size already downloaded (Found in History)"_s);
    record.HoldScheduler(false);
    target.Stop();
    IMainWindowServices *window = AppContext().MainWindow;
    TMessageBox box = messageBox(
        MessageBoxQuestion,
        text(TLanguageSection::GeneralMessages, InformationCaptionText) + u' ' + shownURL(),
        FormatTemplate(httpResponseAnalysisDownloadText(FoundInHistoryText),
                       CleanFileName(record.GetDisplayFileName(), false), target.SizeText(total), found),
        60, true);
    if (window && window->ShowMessageBoxOnce(FoundInHistoryText, box) == MessageBoxYes) {
        target.Restart(1);
    } else {
        record.SetFileName(found);
        record.SetSaveDir(NormalizeDir(QFileInfo(found).path()));
        record.SetPendingFileName(record.GetFileName());
    }
    record.HoldScheduler(true);
    return AnswerCodes::Handled;
}

qint32 Analysis::tail(qint64 total, qint32 code)
{
    if (!target.DiskSpaceChecked() && !target.IsSizeQuery() && total > 0 && total != largestSize &&
        record.GetPendingFileName().isEmpty() && target.IsDownloading()) {
        target.SetDiskSpaceChecked();
        if (!target.CheckDiskSpace())
            return AnswerCodes::Handled;
    }
    if (target.IsSizeQuery())
        target.Stop();
    if (total == largestSize) {
        fail(u"File size too big. Can't download this file"_s, {ShownReasonText::FileTooBig, {}});
        target.StopWithError();
    }
    record.SetRetryPending(0);
    return code;
}

// --- Redirects ---

qint32 Analysis::redirect(qint32 code)
{
    const QString location = H.Value("location"_L1);
    if (location.isEmpty())
        return code;
    CollectSetCookies(H, target.CurrentURL(), flags);
    const TURL &current = target.CurrentURL();
    QString targetURL = ResolveLocation(current, location);

    record.NoteRedirectTarget(targetURL);

    const QString scheme = QUrl(targetURL).scheme();
    if (!scheme.isEmpty() && !isFollowableScheme(scheme))
        return redirectNotFollowed(targetURL, u"Redirect to an unsupported address"_s);
    TURL newURL(targetURL);
    const bool alone = !target.AnySectionReceiving() && target.ActiveSections() <= 1;
    if ((!newURL.Valid || newURL.Host.isEmpty()) && alone) {
        targetURL = current.Protocol + u"://"_s + current.Host + u'/' + location;
        newURL = TURL(targetURL);
    }
    if (!newURL.Valid || !alone || !isFollowableScheme(newURL.Protocol))
        return redirectNotFollowed(targetURL, QString());
    if (record.SecureOnly() && newURL.Protocol.compare("https"_L1, Qt::CaseInsensitive) != 0) {
        fail(u"Redirect away from https: not followed"_s, {ShownReasonText::RedirectNotFollowed, {}});
        target.StopWithError();
        return H.Status;
    }
    if (flags.RedirectsInRow >= MaxRedirects)
        return redirectNotFollowed(targetURL, u"Too many redirects (%1)"_s.arg(MaxRedirects));
    ++flags.RedirectsInRow;
    return followRedirect(code, newURL);
}

// A file not begun yet takes the target's name, over FTP as over HTTP: the name stays when the run ends
// on the first address.
QString Analysis::redirectTargetPath(const TURL &newURL)
{
    if (!record.GetFileName().isEmpty())
        return record.GetFileName();
    const QString path = record.GetTargetPath(SingleFileName(newURL.FileName), false);
    record.RefreshNameView();
    return path;
}

qint32 Analysis::followRedirect(qint32 code, const TURL &newURL)
{
    const bool toFTP = newURL.Protocol.compare("ftp"_L1, Qt::CaseInsensitive) == 0;
    if (toFTP) {
        redirectTargetPath(newURL);
        target.SwitchURL(newURL.URL);
    } else {
        const QString targetExt = QFileInfo(newURL.FileName).suffix().toLower();
        const bool pageTarget =
            u" htm html shtml php php3 asp "_s.contains(u' ' + targetExt + u' ') && !targetExt.isEmpty();
        const QString ownName = record.GetURLFileName();
        if (pageTarget && !record.GetContentType().isEmpty() && record.GetContentType() != "text/html"_L1 &&
            options && ExtInList(ownName.toUpper(), options->DefaultExtensions)) {
            fail(u"File \""_s + ownName + u"\" not found. Moved to "_s + newURL.URL, {MovedToPageText, {}});
            target.ShowBalloon(httpResponseAnalysisDownloadText(MovedToPageText), newURL.URL,
                               text(TLanguageSection::OtherForms, HelpLinkText));
            target.StopWithError();
            return AnswerCodes::Retry;
        }
        // Another host or scheme may need another proxy, or none: the bypass list and the site rules say.
        const bool chooseProxy = ProxyChoiceMayChange(target.CurrentURL(), newURL);
        target.RedirectTo(newURL, redirectTargetPath(newURL), chooseProxy);
    }
    log(TLogKind::Information, u"Restart download. Server reply code: "_s + QString::number(code));
    if (!toFTP)
        target.Restart(0);
    return code;
}

qint32 Analysis::redirectNotFollowed(const QString &targetURL, const QString &reason)
{
    if (target.AnySectionReceiving() || target.ActiveSections() != 1) {
        target.StopSection(section.Slot);
        return H.Status;
    }
    if (!reason.isEmpty())
        log(TLogKind::Error, reason);
    fail(httpResponseAnalysisDownloadText(ErrorCaptionText) + u". "_s +
             httpResponseAnalysisDownloadText(RedirectFailedText),
         {RedirectFailedText, {}});
    if (target.SwitchToNextMirror())
        return H.Status;
    stopWithErrorMessage(httpResponseAnalysisDownloadText(RedirectFailedText),
                         httpResponseAnalysisDownloadText(ErrorCaptionText), QString(),
                         httpResponseAnalysisDownloadText(RedirectFailedText) + httpResponseAnalysisCrlf +
                             targetURL);
    return H.Status;
}

// --- Authentication ---

qint32 Analysis::authentication()
{
    flags.ProxyBasicSuppressed = false;
    const TNTLMExchange &ntlm = section.NTLM;
    if (ntlm.Active && ntlm.Step == 1)
        return ntlmChallengeAnswer();
    if (ntlm.Active && ntlm.ForProxy)
        return ntlmProxyFailed();
    if (ntlm.Active)
        return loginFailed(QString());
    const quint8 offered = section.AuthScheme;
    noteChallengeScheme();
    const bool loginKnown = target.CurrentURL().HasUserInfo && loginStillDue(offered);
    if (!loginKnown && trySiteRuleLogin())
        return 401;
    if (H.Text.contains("Authenticate: NTLM"_L1))
        return ntlmStart();
    if (!loginKnown)
        return loginFailed(realmText());
    return 401;
}

void Analysis::noteChallengeScheme()
{
    section.AuthScheme = 1;
    if (H.Has("www-authenticate: digest"_L1) || H.Has("www-authenticate:digest"_L1)) {
        section.AuthScheme = 2;
        if (H.Has("digest "_L1)) {
            section.DigestChallenge = H.RestOfLineAfter("digest "_L1);
            const qsizetype firstEnd = H.Text.indexOf(H.LineBreak);
            section.DigestEntityText = firstEnd < 0 ? QString() : H.Text.mid(firstEnd + H.LineBreak.size());
        }
    }
    if (H.Status != 401)
        return;
    const bool ntlmAlone = H.Text.contains("Authenticate: NTLM"_L1) && !H.Has("www-authenticate: basic"_L1);
    flags.LoginChallenge = {target.CurrentURL(), ntlmAlone ? quint8(3) : section.AuthScheme};
}

// Whether the login, offered in the scheme given, goes again in the one the server asks for now: it was
// not offered yet, or only in Basic to a server that asks for Digest. Offered as asked, it was refused.
bool Analysis::loginStillDue(quint8 offered) const
{
    return offered == 0 || (offered == 1 && section.AuthScheme == 2);
}

QString Analysis::realmText() const
{
    const qsizetype realmAt = H.Text.indexOf(" realm=\""_L1, 0, Qt::CaseInsensitive);
    if (realmAt < 0)
        return QString();
    const qsizetype from = realmAt + 8;
    const QString realm = H.Text.mid(from, H.Text.indexOf(u'"', from) - from);
    return httpResponseAnalysisCrlf + text(TLanguageSection::OtherForms, RealmText) + u" «"_s + realm + u'»';
}

// Once per transfer, so a rule with a wrong password cannot restart it forever.
bool Analysis::trySiteRuleLogin()
{
    if (flags.SiteRuleLoginTried)
        return false;
    flags.SiteRuleLoginTried = true;
    TURL &url = target.CurrentURL();
    const auto login = SiteRuleLoginFor(target.SiteRules(), url, record.GetURL());
    if (!login)
        return false;
    url.HasUserInfo = true;
    url.User = login->User;
    url.Password = login->Password;
    target.Restart(0);
    return true;
}

qint32 Analysis::ntlmStart()
{
    TNTLMExchange &ntlm = section.NTLM;
    ntlm.Active = true;
    ntlm.UseLogonUser = H.Has(" squid"_L1);
    ntlm.ForProxy = H.Status == 407;
    ntlm.Step = 1;
    return AnswerCodes::NTLMStep;
}

qint32 Analysis::ntlmChallengeAnswer()
{
    TNTLMExchange &ntlm = section.NTLM;
    const QLatin1StringView label =
        ntlm.ForProxy ? "proxy-authenticate: ntlm "_L1 : "www-authenticate: ntlm "_L1;
    if (H.Has(label)) {
        ntlm.Challenge = H.RestOfLineAfter(label);
        ntlm.Step = 2;
        return AnswerCodes::NTLMStep;
    }
    ntlm.Active = false;
    if (target.AnySectionReceiving())
        return AnswerCodes::Retry;
    fail(u"NTLM-Authorization failed"_s, {ShownReasonText::LoginRefused, {}});
    target.StopWithError();
    return AnswerCodes::NTLMStep;
}

qint32 Analysis::ntlmProxyFailed()
{
    section.NTLM.Active = false;
    if (target.AnySectionReceiving())
        return AnswerCodes::Retry;
    fail(u"NTLM-Authorization failed"_s, {ShownReasonText::LoginRefused, {}});
    target.ShowBalloon(text(TLanguageSection::UserMessages, NTLMFailedCaptionText),
                       httpResponseAnalysisHelpLink(ErrorHelpNtlm),
                       text(TLanguageSection::OtherForms, HelpLinkText));
    target.StopWithError();
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->ShowMessageBox(messageBox(
            MessageBoxWarning, text(TLanguageSection::UserMessages, NTLMFailedCaptionText),
            FormatTemplate(text(TLanguageSection::UserMessages, NTLMFailedText), u"Tarvelo"_s), 120, false));
    return 401;
}

qint32 Analysis::loginFailed(const QString &realm)
{
    section.NTLM.Active = false;
    fail(u"Authorization failed"_s, {ShownReasonText::LoginRefused, {}});
    if (errorIgnoring())
        return AnswerCodes::IgnoreError;
    // Told before the stop, which lets the queue start the server's next download.
    record.AskForRefusedLogin(text(TLanguageSection::OtherForms, LoginNeededText) + u' ' + realm,
                              target.CurrentURL());
    target.StopWithError();
    return AnswerCodes::LoginFailed;
}

// --- Errors ---

bool Analysis::errorIgnoring()
{
    return options && options->UseErrorIgnoring;
}

void Analysis::stopWithErrorMessage(const QString &message, const QString &caption, const QString &link,
                                    const QString &boxText)
{
    target.ShowBalloon(message, link,
                       link.isEmpty() ? QString() : text(TLanguageSection::OtherForms, HelpLinkText));
    target.StopWithError();
    if (!dialogsAllowed())
        return;
    bool askAgain = true;
    AppContext().MainWindow->ShowMessageBoxDontAsk(messageBox(MessageBoxWarning, caption, boxText, 30, false),
                                                   text(TLanguageSection::OtherForms, DontShowAgainText),
                                                   askAgain, true);
    if (options)
        options->IShowInfoWhenError = askAgain;
}

struct TErrorRow
{
    qint32 Status;
    int LogCaption;
    int Message;
    int BoxCaption;
    TErrorHelpPage Help;
    bool Ignorable;
};

constexpr TErrorRow errorRows[] = {
    {400, 20052, 20053, 20052, ErrorHelp400, true},  {403, 20054, 20055, 20054, ErrorHelp403, true},
    {404, 20054, 20056, 20054, ErrorHelp404, true},  {414, 20054, 20057, 20054, ErrorHelp414, false},
    {500, 20054, 20058, 20050, ErrorHelp500, true},  {501, 20050, 20059, 20050, ErrorHelp501, true},
    {502, 20060, 20061, 20060, ErrorHelp502, false}, {503, 20050, 20062, 20050, ErrorHelp503, true},
};

const TErrorRow *errorRow(qint32 status)
{
    for (const TErrorRow &row : errorRows) {
        if (row.Status == status)
            return &row;
    }
    return nullptr;
}

// The log line of a server's error: its caption and its message.
QString serverErrorLogLine(const TErrorRow &row)
{
    return httpResponseAnalysisDownloadText(row.LogCaption) + u". "_s +
           httpResponseAnalysisDownloadText(row.Message);
}

qint32 Analysis::serverError(qint32 status)
{
    const bool videoDownload = !target.VideoPageURL().isEmpty();
    if (status == 403 || (status == 404 && videoDownload))
        return videoForbidden();
    if (status == 416) {
        if (!target.AnySectionReceiving())
            section.SkipRangeOnce = true;
        return AnswerCodes::Retry;
    }
    if (status == 505) {
        flags.ForceHTTP10 = true;
        return AnswerCodes::RetryHTTP10;
    }
    const TErrorRow *row = errorRow(status);
    if (!row)
        return otherStatus();
    if (target.AnySectionReceiving())
        return AnswerCodes::Retry;
    if (status == 404 && TryBrowserUserAgent(flags, browserUserAgent()))
        return retryAsBrowser(status);
    if (status == 503 && H.Has("retry-after"_L1))
        return AnswerCodes::Retry;
    const bool temporary = status == 503 && H.Has("temporar"_L1);
    if (!temporary)
        fail(serverErrorLogLine(*row), {row->Message, {}});
    if (status == 502 && !flags.ProxyBasicSuppressed && target.HasProxy()) {
        flags.ProxyBasicSuppressed = true;
        return AnswerCodes::Retry;
    }
    if (target.SwitchToNextMirror())
        return status;
    if (status == 502)
        flags.ProxyBasicSuppressed = false;
    if (temporary)
        return AnswerCodes::Retry;
    if (row->Ignorable && errorIgnoring())
        return AnswerCodes::IgnoreError;
    stopWithErrorMessage(
        httpResponseAnalysisDownloadText(row->Message), httpResponseAnalysisDownloadText(row->BoxCaption),
        httpResponseAnalysisHelpLink(row->Help),
        httpResponseAnalysisDownloadText(row->Message) + httpResponseAnalysisCrlf + shownURL());
    return status;
}

qint32 Analysis::videoForbidden()
{
    if (target.AnySectionReceiving())
        return AnswerCodes::Retry;
    if (target.VideoPageURL().isEmpty() && !record.IsPaired()) {
        if (TryBrowserUserAgent(flags, browserUserAgent()))
            return retryAsBrowser(403);
        return commonError(403, true);
    }
    if (record.GetRetryPending() >= 3) {
        target.StopWithError();
        return 403;
    }
    if (target.IsPairedPartDownloading() || target.RestoreLinkWithYtdl())
        return 403;
    if (record.GetRetryPending() >= 3) {
        target.StopWithError();
        record.SetRetryPending(1);
        target.RestartStalledPairedPart();
    } else {
        target.Restart(0);
    }
    return 403;
}

qint32 Analysis::commonError(qint32 status, bool ignorable)
{
    const TErrorRow *row = errorRow(status);
    fail(serverErrorLogLine(*row), {row->Message, {}});
    if (target.SwitchToNextMirror())
        return status;
    if (ignorable && errorIgnoring())
        return AnswerCodes::IgnoreError;
    stopWithErrorMessage(
        httpResponseAnalysisDownloadText(row->Message), httpResponseAnalysisDownloadText(row->BoxCaption),
        httpResponseAnalysisHelpLink(row->Help),
        httpResponseAnalysisDownloadText(row->Message) + httpResponseAnalysisCrlf + shownURL());
    return status;
}

// The server's answer is the reason the download waits for, not a header it could not read.
qint32 Analysis::retryAsBrowser(qint32 status)
{
    fail(serverErrorLogLine(*errorRow(status)) + u' ' + httpResponseAnalysisDownloadText(BrowserRetryText),
         {status == 403 ? BrowserRetry403Text : BrowserRetry404Text, {}});
    return AnswerCodes::RetryAsBrowser;
}

qint32 Analysis::otherStatus()
{
    if (target.SwitchToNextMirror())
        return 0;
    if (target.ActiveSections() == 1 && target.HasPostData() && !target.AnySectionReceiving())
        target.ClearPostData();
    return AnswerCodes::Retry;
}

} // namespace

// --- The header ---

void CollectSetCookies(const THTTPResponseHeader &header, const TURL &url, THTTPAnswerFlags &flags)
{
    const bool secure = url.Protocol.compare("https"_L1, Qt::CaseInsensitive) == 0;
    if (flags.CookieOriginHost.compare(url.Host, Qt::CaseInsensitive) != 0 ||
        flags.CookieOriginSecure != secure) {
        if (!header.Text.contains("Set-Cookie: "_L1))
            return;
        flags.CollectedCookies.clear();
        flags.CookieOriginHost = url.Host;
        flags.CookieOriginSecure = secure;
    }
    const QLatin1StringView label = "Set-Cookie: "_L1;
    for (qsizetype at = header.Text.indexOf(label); at >= 0; at = header.Text.indexOf(label, at + 1)) {
        const qsizetype from = at + label.size();
        const qsizetype end = header.Text.indexOf(header.LineBreak, from);
        QString value = header.Text.mid(from, end < 0 ? -1 : end - from).trimmed();
        const qsizetype path = value.indexOf("path="_L1);
        if (path >= 0) {
            value = value.left(path).trimmed();
            if (value.endsWith(u';'))
                value.chop(1);
        }
        if (value.isEmpty())
            continue;
        if (!flags.CollectedCookies.isEmpty())
            flags.CollectedCookies += u"; "_s;
        flags.CollectedCookies += value;
    }
}

QString CollectedCookiesFor(const THTTPAnswerFlags &flags, const TURL &url)
{
    const bool secure = url.Protocol.compare("https"_L1, Qt::CaseInsensitive) == 0;
    if (flags.CookieOriginHost.compare(url.Host, Qt::CaseInsensitive) != 0 ||
        (flags.CookieOriginSecure && !secure))
        return QString();
    return flags.CollectedCookies;
}

std::optional<TSiteLogin> SiteRuleLoginFor(const ISiteRules *rules, const TURL &url, const QString &recordURL)
{
    if (!rules)
        return std::nullopt;
    const TURL first(recordURL);
    const auto isScheme = [](const TURL &address, QLatin1StringView scheme) {
        return address.Protocol.compare(scheme, Qt::CaseInsensitive) == 0;
    };
    if (isScheme(first, "https"_L1) && isScheme(url, "http"_L1))
        return std::nullopt;
    std::optional<TSiteLogin> login = rules->LoginForURL(url.URL);
    // The record's address may name its origin's host in another form (a national one, its case); another
    // port or scheme of that host is another server.
    if (!login && SameOrigin(first, url))
        login = rules->LoginForURL(recordURL);
    return login && !login->User.isEmpty() ? login : std::nullopt;
}

bool TryBrowserUserAgent(THTTPAnswerFlags &flags, const QString &browserUserAgent)
{
    if (!flags.VideoUserAgent.isEmpty() || browserUserAgent.isEmpty())
        return false;
    flags.VideoUserAgent = browserUserAgent;
    return true;
}

qint32 AnalyzeResponse(IHTTPResponseTarget &target, THTTPAnsweringSection &section, const QByteArray &header)
{
    return Analysis(target, section, header).run();
}
