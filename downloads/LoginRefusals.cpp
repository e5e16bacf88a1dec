// A refused login holds the downloads that would send it to its server until the user answers the one
// login window that asks about it, and the answer goes to all of them.
#include <utility>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "services/MainWindowServices.h"
#include "transfer/HTTPResponseAnalysis.h"
#include "transfer/ShownReasons.h"

bool TServerLogin::operator==(const TServerLogin &other) const
{
    return SameOrigin(Origin, other.Origin) && User == other.User && Password == other.Password;
}

TServerLogin ServerLoginOf(const TURL &url)
{
    return url.HasUserInfo ? TServerLogin{url, url.User, url.Password} : TServerLogin{url, {}, {}};
}

namespace {

constexpr int loginNeededTextID = 30410;

// The login a download of recordURL sends to url's server first: url's own, else a site rule's.
TServerLogin firstLoginTo(TURL url, const QString &recordURL)
{
    if (!url.HasUserInfo) {
        IMainWindowServices *window = AppMainWindow();
        if (const auto rule = SiteRuleLoginFor(window ? window->SitePasswords() : nullptr, url, recordURL)) {
            url.HasUserInfo = true;
            url.User = rule->User;
            url.Password = rule->Password;
        }
    }
    return ServerLoginOf(url);
}

} // namespace

// --- The download ---

TServerLogin TDownloadFileData::LoginSentTo(const TURL &url) const
{
    TURL sent = url;
    ApplyOwnLogin(sent);
    return sent.HasUserInfo ? ServerLoginOf(sent) : firstLoginTo(url, OwnURL());
}

TServerLogin TDownloadFileData::LoginToSend() const
{
    return LoginSentTo(TURL(OwnURL()));
}

bool TDownloadFileData::LoginGivenFor(const TURL &url) const
{
    if (!url.HasUserInfo)
        return false;
    const TServerLogin sent = ServerLoginOf(url);
    return sent == LoginToSend() || (OtherOriginLogin && sent == *OtherOriginLogin);
}

void TDownloadFileData::AskForRefusedLogin(const QString &Message, const TURL &Refused)
{
    RefusedLogin = ServerLoginOf(Refused);
    RefusedSizeQuery = SizeQuery.Active != 0 && SizeQuery.StateToRestore == StatePaused;
    // Another download's window asks about this very refusal: its answer serves this download too.
    if (!LoginAwaited && List && List->UnansweredLogins().contains(*RefusedLogin))
        return;
    ShowLoginDialog(Message);
}

// A login refused to a request of no download (the add window's size request) is not sent again: the
// first download to send it asks the user first, as if its own request had been refused.
bool TDownloadFileData::askAboutRefusalOutsideDownloads()
{
    const TServerLogin login = LoginToSend();
    if (login.User.isEmpty() || !List || !List->TakeRefusalOutsideDownloads(login))
        return false;
    Log(0, TLogKind::Error, QStringLiteral("Login refused: the server refused this login to the size request"));
    ShowReason({ShownReasonText::LoginRefused, {}});
    IMainWindowServices *window = AppMainWindow();
    AskForRefusedLogin(window ? window->LanguageText(TLanguageSection::OtherForms, loginNeededTextID) : QString(),
                       login.Origin);
    // A paused download only asked its size: it stays paused, and the answer sends that request again.
    if (RefusedSizeQuery)
        SizeQuery.Active = 0;
    else
        SetState(StateError, SubStateConnecting, 0);
    return true;
}

void TDownloadFileData::DeclineLogin()
{
    LoginDeclined = std::exchange(LoginAwaited, false);
    if (!LoginDeclined || !RefusedLogin)
        return;
    const TServerLogin asked = *std::exchange(RefusedLogin, std::nullopt);
    if (List)
        answerWaitingDownloads(asked, List->WaitingForLoginAnswer(asked, *this), nullptr);
}

// Answer null: the question was closed unanswered. The queue waits until every one has the answer, or it
// would start those still waiting with the refused login.
void TDownloadFileData::answerWaitingDownloads(const TServerLogin &Asked, const QList<qint32> &IDs,
                                               const TSiteLogin *Answer)
{
    if (!List || IDs.isEmpty())
        return;
    HoldScheduler(false);
    for (const qint32 id : IDs) {
        if (TDownloadFileData *other = List->FindByID(id))
            other->takeAnswerOfAnother(Asked, Answer);
    }
    HoldScheduler(true);
}

// A download refused meanwhile starts again with the login typed; one that waited in the queue goes on
// waiting with it, or, when the window closed unanswered, ends as its server would have ended it. A paused
// download's size request goes on with the login typed, or ends unsent.
void TDownloadFileData::takeAnswerOfAnother(const TServerLogin &Asked, const TSiteLogin *Answer)
{
    const bool refused = std::exchange(RefusedLogin, std::nullopt).has_value();
    if (Answer) {
        takeLogin(Asked.Origin, Answer->User, Answer->Password);
        if (refused)
            sendRefusedRequestAgain();
    } else if (!refused && State == StatePaused) {
        SizeQuery.Active = 0;
    } else if (!refused) {
        Log(0, TLogKind::Error, QStringLiteral("Login refused: the login window closed without an answer"));
        ShowReason({ShownReasonText::LoginRefused, {}});
        SetState(StateError, SubStateConnecting, 0);
    }
}

// A paused download was refused only its size request: the answer sends that again, never the download.
void TDownloadFileData::sendRefusedRequestAgain()
{
    if (!std::exchange(RefusedSizeQuery, false)) {
        Queue(false);
        return;
    }
    // The refused size request still closes: it goes again once closed.
    if (SizeQuery.Active != 0) {
        SizeQuery.Again = 1;
        return;
    }
    SizeQuery.Active = 1;
    if (List)
        List->Schedule(false, NoPreferredID);
}

// --- The list ---

QList<TServerLogin> TDownloadFileList::UnansweredLogins() const
{
    QList<TServerLogin> logins;
    for (const auto &record : Items) {
        if (record && record->LoginAwaited && record->RefusedLogin)
            logins.append(*record->RefusedLogin);
    }
    return logins;
}

std::optional<QString> TDownloadFileList::AddressToAsk(const QString &URL) const
{
    const TURL url(URL);
    const TServerLogin login = firstLoginTo(url, URL);
    if (!login.User.isEmpty() && (UnansweredLogins().contains(login) || RefusedOutsideDownloads.contains(login)))
        return std::nullopt;
    return url.HasUserInfo || login.User.isEmpty() ? URL : URLWithLogin(URL, login.User, login.Password);
}

void TDownloadFileList::NoteLoginRefused(const QString &Address)
{
    const TURL url(Address);
    const TServerLogin login = ServerLoginOf(url);
    if (!login.User.isEmpty() && !RefusedOutsideDownloads.contains(login))
        RefusedOutsideDownloads.append(login);
}

bool TDownloadFileList::TakeRefusalOutsideDownloads(const TServerLogin &Login)
{
    return RefusedOutsideDownloads.removeAll(Login) > 0;
}

QList<qint32> TDownloadFileList::WaitingForLoginAnswer(const TServerLogin &Login,
                                                       const TDownloadFileData &Asker) const
{
    QList<qint32> ids;
    for (const auto &record : Items) {
        if (!record || record.get() == &Asker)
            continue;
        const bool refusedMeanwhile = !record->LoginAwaited && record->RefusedLogin == Login;
        const bool held = record->State == StateQueued ||
                          (record->State == StatePaused && record->SizeQuery.Active != 0);
        if (refusedMeanwhile || (held && record->LoginToSend() == Login))
            ids.append(record->ID);
    }
    return ids;
}
