// The reply state machine of an FTP section: its state is the verb of the last command sent, and each
// complete reply decides the next command.
#include <QFile>

#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFTPSection.h"
#include "transfer/FTPListing.h"
#include "transfer/TransferOwner.h"

using namespace Qt::StringLiterals;

namespace {

// The password of anonymous logins.
const QString AnonymousPassword = u"pokvan@"_s;
// The code 250 makes the CWD handlers take this text as success. The words after the code matter
// too: OnReply compares the 16 characters from position 4 with "internal command" to keep such
// replies out of the log.
const QString DownloadFTPSectionRepliesInternalCWD = u"250 internal command"_s;

enum : qint32
{
    DownloadErrorText = 20054, // download messages
    FolderQuestionText = 20122,
    FolderQuestionCheckText = 20123,
    FolderQuestionCaption = 14099, // user messages
    DownloadAllCaption = 13056,    // general messages
    OfferListCaption = 13055,
    DownloadFTPSectionRepliesDontShowAgainText = 30013, // other forms
    DownloadFTPSectionRepliesHelpLinkText = 32303,
};

// Gives an empty string when there is no main window, so callers can build messages without
// testing for one.
QString languageText(TLanguageSection section, qint32 id)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->LanguageText(section, id) : QString();
}

QString downloadText(qint32 id)
{
    return languageText(TLanguageSection::DownloadMessages, id);
}

QString formText(qint32 id)
{
    return languageText(TLanguageSection::OtherForms, id);
}

QString helpLink(TErrorHelpPage page)
{
    IMainWindowServices *window = AppContext().MainWindow;
    return window ? window->AddLanguageParam(ErrorHelpURLs[page]) : ErrorHelpURLs[page];
}

// Compares leading digits only, so a continuation line such as "226-" matches as well as "226 ".
bool startsWithAnyCode(const QString &reply, std::initializer_list<int> codes)
{
    for (const int code : codes)
        if (reply.startsWith(QString::number(code)))
            return true;
    return false;
}

// Servers read LIST's argument as options, words and patterns: a name with blanks, pattern characters, a
// leading dash or letters outside ASCII may be listed as other names, or as none. Such a name is asked about
// with SIZE instead.
bool listsAsOneName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    // The allowed range leaves out blanks, control characters and everything from 0x7f up.
    // "setup-1.2.zip" passes, while "a[1].zip" fails on its brackets.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() > u' ' && c.unicode() < 0x7f && !QStringView(u"*?[]{}~\\").contains(c);
    });
}

} // namespace

// Builds the USER argument that tells an FTP proxy which server to reach, in the notation its
// greeting names. For port 2121 a greeting with "user@host port" gives "anonymous@host 2121", and
// one that names no notation gives "anonymous@host:2121".
QString FormatFTPProxyUser(const QString &greeting, const QString &user, const QString &host, qint32 port)
{
    const QString lower = greeting.toLower();
    const QString target = user + u'@' + host;
    if (lower.contains("user@host:port"_L1))
        return target + u':' + QString::number(port);
    if (lower.contains("user@host port"_L1))
        return target + u' ' + QString::number(port);
    // Tested after the two notations that demand a port, so those get ":21" or " 21" spelled out
    // while the others leave the default port off.
    if (port == 21)
        return target;
    return target + (lower.contains("user@host[ port]"_L1) ? u' ' : u':') + QString::number(port);
}

// Takes both the server's replies and those made by internalReply, so a handler may re-enter it.
// The checks ahead of the dispatch pick out replies that do not answer the current command; their
// order matters, as 421 must end the session whatever else is pending.
void TDownloadFTPSection::OnReply(const QString &reply)
{
    FTPSectionBusy busy(*this);
    if (!reply.isEmpty() && reply.mid(4, 16) != "internal command"_L1)
        log(TLogKind::Received, reply);
    if (reply.startsWith("421"_L1)) {
        CloseAndFree();
        return;
    }
    // The server's word on a data connection closed unused, never the answer to the command sent since.
    if (DroppedOpenData && startsWithAnyCode(reply, {226, 426})) {
        // One reply uses the flag up, so the next 226 counts for the command then running.
        // startReceiving and sendListing clear it too, or the completion of their own transfer
        // could be swallowed here.
        DroppedOpenData = false;
        return;
    }
    // The data connection has ended, but its handling was put off until the server's reply is
    // known. Replies of kind 1 or 3 change nothing here and go on to the normal dispatch with the
    // flag still set.
    if (DataEndDeferred) {
        // A refusal or another error decides on its own; after a completion the data end follows it.
        const int kind = reply.left(1).toInt();
        // The first digit is the class of the reply: "550 ..." gives 5 and drops the deferred end,
        // "226 ..." gives 2 and lets it run. Text without a leading digit gives 0.
        if (kind >= 4)
            DataEndDeferred = false;
        if (sessionReuseRefused(reply))
            return;
        if (kind == 2) {
            // The handler may open another data connection while it works on the reply. The number
            // is kept to notice this, because the deferred end belongs to the old connection and
            // must not be applied to a new one.
            const quint64 data = dataConnectionNumber;
            dispatchReply(reply);
            if (data == dataConnectionNumber)
                runDeferredDataEnd();
            return;
        }
    }
    dispatchReply(reply);
}

// Routes by verb, and a reply that fits no branch is ignored. SYST and TYPE are checked with
// NoContinuationLine rather than has, so the login goes on without asking for their success code.
// The usual path is greeting, USER, PASS, TYPE, REST, CWD, then PORT or PASV, and last LIST or
// RETR.
void TDownloadFTPSection::dispatchReply(const QString &reply)
{
    if (verb.isEmpty() || verb == "CONNECT"_L1)
        onGreeting(reply);
    else if (verb == "AUTH"_L1)
        onAuth(reply);
    else if (verb == "AUTHCONNECTED"_L1)
        SendCommand(u"PBSZ 0"_s);
    else if (verb == "PBSZ"_L1)
        has(reply, 200) ? sendUser() : refuseForGood(reply);
    else if (verb == "USER"_L1)
        onUser(reply);
    else if (verb == "PASS"_L1)
        onPass(reply);
    else if (verb == "SYST"_L1 && NoContinuationLine(215, reply))
        SendCommand(u"TYPE I"_s);
    else if (verb == "TYPE"_L1 && NoContinuationLine(200, reply))
        onType();
    else if (verb == "REST"_L1)
        onRest(reply);
    else if (verb == "SIZE"_L1)
        onSize(reply);
    else if (verb == "CWD"_L1)
        owner->IsListingFolder() ? onListingCwd(reply) : onCwd(reply);
    else if (verb == "PROT"_L1)
        onProt(reply);
    else if (verb == "PORT"_L1)
        onPort(reply);
    else if (verb == "PASV"_L1)
        onPasv(reply);
    else if (verb == "LIST"_L1)
        onList(reply);
    else if (verb == "RETR"_L1)
        onRetr(reply);
}

// A folder listing needs no restart support and goes straight to its folder. A file is first
// probed with an offset of 100, since only a server that accepts offsets can serve a part from the
// middle.
void TDownloadFTPSection::onType()
{
    if (owner->IsListingFolder()) {
        SendCommand(u"CWD "_s + URL->Document);
        return;
    }
    // Set before the command goes out: onRest reads it to tell the probe from the REST that
    // precedes a real transfer.
    RestProbe = true;
    SendCommand(u"REST 100"_s);
}

void TDownloadFTPSection::onProt(const QString &reply)
{
    if (!has(reply, 200)) {
        refuseForGood(reply);
        return;
    }
    // Lets protOrData skip PROT for later data connections of the same session; onGreeting clears
    // it for a new one.
    ProtDone = true;
    RequestDataConnection();
}

// The common gate to a data connection after the folder is settled. With secured data PROT P must
// be accepted first, and onProt then makes the request that is skipped here.
void TDownloadFTPSection::protOrData()
{
    if (owner->SecureData() && !ProtDone)
        SendCommand(u"PROT P"_s);
    else
        RequestDataConnection();
}

bool TDownloadFTPSection::has(const QString &reply, qint32 code)
{
    return ReplyHas(PendingCode, reply, code);
}

void TDownloadFTPSection::onGreeting(const QString &reply)
{
    // These hold only for one control connection, so a new greeting starts them afresh.
    SizeDone = ProtDone = Resumable = false;
    // HTTPS and FTP proxies are negotiated through this reply handler, SOCKS ones are not. The
    // empty verb limits the step to the proxy's own words: once the verb is CONNECT, replies are
    // read as the server's greeting.
    const bool ownProxyStep =
        ViaProxy && verb.isEmpty() && Proxy->ProxyType != ptSOCKS4 && Proxy->ProxyType != ptSOCKS5;
    if (ownProxyStep) {
        const QString user = URL->HasUserInfo ? URL->User : u"anonymous"_s;
        if (Proxy->ProxyType == ptHTTPS) {
            SendTunnelRequest();
        } else if (Proxy->ProxyType == ptFTP && !ProxyLogin && has(reply, 220)) {
            // With a proxy user the login runs twice: first the proxy's own USER and PASS, then
            // the server's. Without one, the first USER already carries the server's name in the
            // form user@host.
            ProxyLogin = !Proxy->User.isEmpty();
            SendCommand(u"USER "_s +
                        (ProxyLogin ? Proxy->User : FormatFTPProxyUser(reply, user, URL->Host, URL->Port)));
        } else if (Proxy->ProxyType == ptFTP && ProxyLogin && has(reply, 230)) {
            // Reached through the internal 230 that onPass sends after the proxy login. Clearing
            // the flag makes onUser answer the coming 331 with the server's password and not the
            // proxy's.
            ProxyLogin = false;
            SendCommand(u"USER "_s + FormatFTPProxyUser(reply, user, URL->Host, URL->Port));
        }
        return;
    }
    if (has(reply, 220)) {
        if (owner->FTPTLSMode() == TFTPTLSMode::AuthSSL)
            SendCommand(u"AUTH SSL"_s);
        else if (owner->FTPTLSMode() == TFTPTLSMode::AuthTLS)
            SendCommand(u"AUTH TLS"_s);
        else
            sendUser();
    } else if (NoContinuationLine(220, reply)) {
        // A reply other than 220 is passed over, not refused, when part of a longer greeting came
        // before it or when the verb is CONNECT.
        if (!GreetingContinued && verb != "CONNECT"_L1)
            refuse(reply);
    } else {
        GreetingContinued = true;
    }
}

// On 234 data protection is switched on and the control connection moves to TLS; the state
// AUTHCONNECTED then leads to PBSZ. Only 504 and 534 lead to the other AUTH name, and other
// refusals are final.
void TDownloadFTPSection::onAuth(const QString &reply)
{
    if (has(reply, 234)) {
        owner->SetSecureData(true);
        StartControlTLS();
        return;
    }
    if (has(reply, 504) || has(reply, 534)) {
        // Swaps SSL for TLS or TLS for SSL on the download itself, so the choice outlives this
        // section's connection. It has to happen before refuse.
        const TFTPTLSMode mode = owner->FTPTLSMode();
        if (mode == TFTPTLSMode::AuthSSL || mode == TFTPTLSMode::AuthTLS)
            owner->SetFTPTLSMode(mode == TFTPTLSMode::AuthSSL ? TFTPTLSMode::AuthTLS : TFTPTLSMode::AuthSSL);
        refuse(reply); // the next try asks the other way
        return;
    }
    refuseForGood(reply);
}

void TDownloadFTPSection::sendUser()
{
    SendCommand(u"USER "_s + (URL->HasUserInfo ? URL->User : u"anonymous"_s));
}

void TDownloadFTPSection::onUser(const QString &reply)
{
    if (has(reply, 230)) {
        // No password is wanted, so the same reply is handed on as if it had answered PASS. That
        // keeps the steps after a login in one place.
        verb = u"PASS"_s;
        onPass(reply);
    } else if (has(reply, 331)) {
        // The proxy's password comes first because, while ProxyLogin is set, it is the proxy that
        // is asking.
        const QString password = ProxyLogin         ? Proxy->Password
                                 : URL->HasUserInfo ? URL->Password
                                                    : AnonymousPassword;
        SendCommand(u"PASS "_s + password);
    } else if (has(reply, 530)) {
        loginRefused(reply, true);
    } else if (has(reply, 500) || has(reply, 503) || has(reply, 501) || has(reply, 332)) {
        const bool namesTLS = reply.contains("TLS"_L1);
        // An error text that mentions TLS or SSL tells that the server wants an encrypted login.
        // The switch is made only from Plain, so after the restart this branch cannot fire again
        // and loop; TLS wins if both are named.
        if (owner->FTPTLSMode() == TFTPTLSMode::Plain && (namesTLS || reply.contains("SSL"_L1))) {
            owner->SetFTPTLSMode(namesTLS ? TFTPTLSMode::AuthTLS : TFTPTLSMode::AuthSSL);
            owner->Restart(0);
        } else {
            refuseForGood(reply);
        }
    }
}

void TDownloadFTPSection::onPass(const QString &reply)
{
    if (has(reply, 230)) {
        if (ProxyLogin) {
            // Ends the proxy's login: the empty verb leads back to onGreeting, which finds
            // ProxyLogin and a 230 and sends USER for the real server.
            internalReply(QString(), u"230 internal command"_s);
        } else {
            SendCommand(Number != 0 || owner->Listed() ? u"TYPE I"_s : u"SYST"_s);
        }
    } else if (has(reply, 530)) {
        loginRefused(reply, false);
    } else if (has(reply, 202) || has(reply, 500) || has(reply, 501) || has(reply, 503) || has(reply, 332)) {
        refuseForGood(reply);
    }
}

// Sorts a 530 by its words. "530 Too many users" contains "too many" and goes to refuse, as a full
// server says nothing about the password. Otherwise receiving sections may take over, a hint at
// TLS may restart the download, and only then is the login reported as wrong and asked for.
void TDownloadFTPSection::loginRefused(const QString &reply, bool afterUser)
{
    static const QStringList tooMany{u" exceed"_s, u" reach"_s, u"maxim"_s, u"too many"_s, u"max "_s};
    const QString lower = reply.toLower();
    const bool busyServer = std::any_of(tooMany.begin(), tooMany.end(),
                                        [&](const QString &word) { return lower.contains(word); }) ||
                            (!afterUser && lower.contains("one time"_L1));
    if (busyServer || owner->Options().UseErrorIgnoring) {
        refuse(reply);
        return;
    }
    // A true result ends the matter here, so the download is neither stopped nor its user asked
    // for a login.
    if (leaveToReceivingSections(lastLine(reply)))
        return;
    const bool namesTLS = reply.contains("TLS"_L1);
    if (afterUser && owner->FTPTLSMode() == TFTPTLSMode::Plain && (namesTLS || reply.contains("SSL"_L1))) {
        owner->SetFTPTLSMode(namesTLS ? TFTPTLSMode::AuthTLS : TFTPTLSMode::AuthSSL);
        owner->Restart(0);
        return;
    }
    fail(numbered(u"Login refused: "_s + lastLine(reply)), {ShownReasonText::LoginRefused, {}});
    // Told before the stop, which lets the queue start the server's next download.
    owner->AskLogin(reply);
    owner->StopWithError(false);
}

// Serves three requests: the probe REST 100, the REST 0 that undoes it, and the REST before a
// transfer. RestProbe and CommandLine tell them apart.
void TDownloadFTPSection::onRest(const QString &reply)
{
    const bool probe100 = CommandLine == "REST 100"_L1;
    // Looks for an echoed offset of zero. "350 Restarting at 100" has no " 0" and proves the probe
    // worked; "350 Restarting at 0" in answer to REST 100 means the offset was ignored, and the
    // file counts as not resumable.
    const bool zeroOffset = reply.contains(" 0"_L1);
    const bool answered350 = has(reply, 350);
    if (answered350 && RestProbe && probe100 && !zeroOffset) {
        owner->MarkResumable();
        Resumable = true;
        // Takes back the offset of 100, which would otherwise stay set for the next transfer on
        // this connection.
        SendCommand(u"REST 0"_s);
    } else if (answered350 && !RestProbe) {
        // The REST of a real transfer: for Position 5000 a reply of "350 Restarting at 5000"
        // starts the RETR, while one that echoes zero does not.
        const qint64 position = owner->PartAt(PartIndex).Position;
        if (position == 0 || (position > 0 && !zeroOffset)) {
            ListingMode = false;
            startReceiving();
        }
    } else if (RestProbe && NoContinuationLine(350, reply) &&
               (!reply.contains("350 "_L1) || (answered350 && probe100 && zeroOffset))) {
        owner->MarkNotResumable(Number);
        Resumable = false;
        cwdStepA();
    } else if (RestProbe && answered350) {
        // The first section still has to find out whether the path is a folder and tries CWD on
        // the whole path. The others, or a download already listed, go straight to the parent
        // directory.
        Number != 0 || owner->Listed() ? cwdStepB() : cwdStepA();
    }
}

void TDownloadFTPSection::onSize(const QString &reply)
{
    if (has(reply, 213)) {
        owner->ApplySizeReply(Number, reply, false, FileNameOf(URL->Document));
        // The size came for the full path, after CWD into the directory had failed or because full
        // paths were already in use. RETR then has to name the file the same way.
        if (CommandLine == "SIZE "_L1 + URL->Document)
            owner->SetUseFullPath(true);
        if (owner->IsSizeQuery()) {
            owner->Stop(false);
            return;
        }
    }
    // A 226 here is the late completion of an earlier transfer, not the answer to SIZE, so the
    // state must stay as it is.
    if (!NoContinuationLine(213, reply) || (reply.startsWith("226"_L1) && !reply.startsWith("213"_L1)))
        return;
    // Set for refusals too: a server without SIZE is asked only once, and the download goes on
    // with the size unknown.
    SizeDone = true;
    // Rejoins the normal path: onCwd sees a success and goes on to the data connection.
    // CommandLine still holds the SIZE command, so the path is not mistaken for a folder.
    internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
}

// For a file the CWD on the whole path is expected to fail, and that failure leads to the parent
// directory. If it succeeds, the path is a folder and is marked so. Success on any other directory
// leads on to SIZE or to the data connection.
void TDownloadFTPSection::onCwd(const QString &reply)
{
    const bool cwdOfDocument = CommandLine == "CWD "_L1 + URL->Document;
    if (has(reply, 250)) {
        // A listing has run but gave no size, so SIZE is asked by name before the file is fetched.
        if (!SizeDone && ListingMode && owner->GetSize() == 0) {
            SendCommand(u"SIZE "_s + FileNameOf(URL->Document));
            return;
        }
        if (cwdOfDocument) {
            markPathFolder();
            PathIsFolder = true;
        }
        if (sizeInsteadOfListing())
            return;
        protOrData();
    } else if (cwdOfDocument && NoContinuationLine(250, reply) && reply.left(3).toInt() >= 1) {
        cwdStepB();
    } else if (NoContinuationLine(250, reply) && PendingCode != 250) {
        // The parent directory cannot be entered. The file may still be reachable by its full
        // path: SIZE tries that, and a 213 makes onSize switch to full paths. With full paths
        // already in use the directory does not matter and the step counts as done.
        if (has(reply, 550)) {
            if (owner->UseFullPath())
                internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
            else
                SendCommand(u"SIZE "_s + URL->Document);
        } else if (reply.mid(3, 1) != "-"_L1) {
            refuse(reply);
        }
    }
}

// The first section lists the file before it fetches it, for its size and date; a name the server would
// not read as one is not listed: SIZE tells the size, and the next data connection fetches the file.
bool TDownloadFTPSection::sizeInsteadOfListing()
{
    const QString name = FileNameOf(URL->Document);
    if (Number != 0 || owner->Listed() || SizeDone || name.isEmpty() || listsAsOneName(name))
        return false;
    // Must be set before the reply comes: onSize leads back to onCwd, and there Listed keeps this
    // method from sending SIZE again.
    owner->SetListed(true);
    SendCommand(u"SIZE "_s + (owner->UseFullPath() ? URL->Document : name));
    return true;
}

// The folder version of onCwd. If the path itself cannot be entered it may name a file, so its
// parent is listed instead; kind 0 records the first case, unless the kind is already 3, and kind
// 1 the second.
void TDownloadFTPSection::onListingCwd(const QString &reply)
{
    const bool cwdOfDocument = CommandLine == "CWD "_L1 + URL->Document;
    if (has(reply, 250)) {
        if (cwdOfDocument) {
            markPathFolder();
            if (owner->ListedFolderKind() != 3)
                owner->SetListedFolderKind(0);
        } else {
            owner->SetListedFolderKind(1);
        }
        protOrData();
    } else if (cwdOfDocument && NoContinuationLine(250, reply) && reply.left(3).toInt() >= 1) {
        const QString directory = DirectoryOf(URL->Document);
        if (directory != "/"_L1) {
            SendCommand(u"CWD "_s + directory);
        } else if (has(reply, 550)) {
            owner->OnFolderListFailed(1, lastLine(reply));
        } else {
            // Replaces the failed "CWD " plus path, which would otherwise make the internal 250
            // look like success for the path itself.
            CommandLine = u"CWD /"_s;
            internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
        }
    } else if (NoContinuationLine(250, reply) && PendingCode != 250) {
        if (has(reply, 550))
            owner->OnFolderListFailed(1, lastLine(reply));
        else if (reply.mid(3, 1) != "-"_L1)
            refuse(reply);
    }
}

void TDownloadFTPSection::onPort(const QString &reply)
{
    RestProbe = false;
    if (!has(reply, 200)) {
        if (NoContinuationLine(200, reply)) {
            // A server that refuses PORT is taken to passive mode, for this section and through
            // the owner for the download, before refuse is called.
            Passive = true;
            owner->ForcePassive();
            refuse(reply);
        }
        return;
    }
    // The listening socket has to be ready before LIST or RETR goes out, since it is that command
    // which makes the server connect to it.
    ActivateListenSocket();
    SendTransferCommand();
}

void TDownloadFTPSection::onPasv(const QString &reply)
{
    RestProbe = false;
    if (has(reply, 227)) {
        OpenPassiveData(reply);
    } else if (NoContinuationLine(227, reply)) {
        // Forced passive mode is given up only while no section receives, as a running transfer
        // may depend on it.
        if (!owner->AnySectionReceiving())
            owner->EndForcedPassive();
        refuse(reply);
    }
}

// Preliminary replies only mean waiting. A completion is handled by what the listing was for, and
// refusals fall back step by step: LIST without options, then SIZE, and last a report that the
// file is missing.
void TDownloadFTPSection::onList(const QString &reply)
{
    // A text that also holds "226 " carries the start and the completion together and must not be
    // taken as a start only.
    if ((has(reply, 150) && !reply.contains("226 "_L1)) || has(reply, 125))
        return;
    AwaitingListReply = false;
    if (has(reply, 226) || has(reply, 250)) {
        // The listing's data is still being handled, so only the arrival of the reply is noted;
        // moving on now would drop lines.
        if (ListingMode)
            ListReplyDone = true;
        else if (owner->IsListingFolder() && std::exchange(ListingHeld, false))
            mergeListing(std::exchange(HeldListing, {}));
        else if (owner->IsListingFolder())
            owner->FolderListed();
        else if (RestartRequested)
            return; // the listing already sent the download to its entries: nothing is fetched here
        else if (owner->GetSize() != 0)
            owner->IsSizeQuery() ? owner->Stop(false)
                                 : internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
        else
            SendCommand(u"SIZE "_s + FileNameOf(URL->Document));
    } else if (sessionReuseRefused(reply)) {
        return;
    } else if (startsWithAnyCode(reply, {500, 501, 502}) && CommandLine.contains("LIST -la"_L1)) {
        // Some servers do not know the options of LIST. The second command has none, so another
        // 500 cannot come back to this branch. In active mode the listening socket is made ready
        // again first.
        if (!Passive)
            ActivateListenSocket();
        sendListing(u"LIST "_s + FileNameOf(URL->Document));
    } else if (has(reply, 550)) {
        const bool notAFolder = ListingMode || reply == "550 internal command"_L1 ||
                                reply.toLower().contains("not a directory"_L1);
        if (CommandLine.trimmed() == "LIST -la"_L1) {
            sendListing(u"LIST"_s);
        } else if (owner->IsListingFolder()) {
            dropDataConnections();
            owner->OnFolderListFailed(1, lastLine(reply));
        } else if (!owner->IsListingFolder() && !SizeDone && notAFolder) {
            owner->SetListed(true); // the answer came: the next data connection fetches the file
            dropDataConnections();
            SendCommand(u"SIZE "_s + FileNameOf(URL->Document));
        } else {
            ReportFileMissing(FileMissingText);
        }
    } else if (NoContinuationLine(125, reply) && NoContinuationLine(226, reply)) {
        refuse(reply);
    }
}

void TDownloadFTPSection::onRetr(const QString &reply)
{
    const QString document = URL->Document;
    if (has(reply, 150) || has(reply, 125)) {
        // Only the first section, and only near the start of the file, reads a size from this
        // reply; a transfer that starts further in leaves the known size alone.
        if (Number == 0 && (RestOffset == 0 || RestOffset == 100)) {
            owner->ApplySizeReply(Number, reply, true, FileNameOf(document));
            if (owner->IsSizeQuery()) {
                owner->Stop(false);
                return;
            }
        }
        owner->NoteSectionPart(Number);
        // Searches the whole text, so a completion that follows other lines in the same reply is
        // found too.
        owner->SetSectionStatus(2, Number);
    } else if (reply.contains("226 "_L1) || reply.contains("250 "_L1)) {
        adjustPassiveOnce();
        transferConfirmed();
    } else if (Stopping) {
        return; // the part is complete: the server's word on the cut-off rest changes nothing
    } else if (sessionReuseRefused(reply)) {
        return;
    } else if (has(reply, 550) || has(reply, 501)) {
        // Tries up to three names. For "/pub/a.bin" they are "a.bin", "/pub/a.bin" and
        // "pub/a.bin"; for "/a.bin" there is no second slash, so the last step is left out.
        // CommandLine shows which was tried, so no name comes twice.
        const bool byName =
            CommandLine == "RETR "_L1 + FileNameOf(document) && FileNameOf(document) != document;
        const bool deeperPath = document.startsWith(u'/') && document.indexOf(u'/', 1) > 0;
        if (byName)
            SendCommand(u"RETR "_s + document);
        else if (CommandLine == "RETR "_L1 + document && deeperPath)
            SendCommand(u"RETR "_s + document.mid(1));
        else
            ReportFileMissing(FileMissingText);
    } else if (NoContinuationLine(150, reply) && NoContinuationLine(125, reply) &&
               NoContinuationLine(226, reply)) {
        // Data may still be waiting in the open connection, so the refusal is left to
        // refuseAfterData instead of ending the section at once.
        if (ReceivingFile && dataConnectionOpen()) {
            refuseAfterData();
            return;
        }
        if (Received || AwaitingConfirmation) {
            failTransfer(); // the transfer began and broke off
            return;
        }
        // Nothing was received, so the data side is marked as finished before the refusal.
        ReceivingFile = false;
        DataClosed = true;
        refuse(reply);
    }
}

// The first confirmed transfer settles the option: if passive mode had to be forced and then
// worked, it becomes the setting. The saved flag keeps later transfers from changing the user's
// choice again.
void TDownloadFTPSection::adjustPassiveOnce()
{
    TProgrammOptions &options = owner->Options();
    if (options.HadAutoSetPasvMode)
        return;
    if (!options.UseFTPPASVMode && owner->ForcedPassive())
        options.UseFTPPASVMode = true;
    options.HadAutoSetPasvMode = true;
    owner->SaveOptions();
}

void TDownloadFTPSection::sendRetr()
{
    SendCommand(u"RETR "_s + (owner->UseFullPath() ? URL->Document : FileNameOf(URL->Document)));
}

// The flags are reset before RETR is sent, so that neither an early reply nor early data meets the
// state of the transfer before it.
void TDownloadFTPSection::startReceiving()
{
    DroppedOpenData = false;
    ReceivingFile = true;
    TransferConfirmed = AwaitingConfirmation = TransferRefused = false;
    sendRetr();
}

// Also used for the second try with a plain LIST, so lines and held text of the failed try are
// thrown away first and cannot mix with the new ones.
void TDownloadFTPSection::sendListing(const QString &command)
{
    ListingBytes.clear();
    ListingLines = 0;
    ListingMode = true;
    ReceivingFile = false;
    ListReplyDone = false;
    ListingHeld = false;
    HeldListing.clear();
    AwaitingListReply = true;
    DroppedOpenData = false;
    SendCommand(command);
}

void TDownloadFTPSection::cwdStepA()
{
    if (owner->UseFullPath())
        internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
    else
        SendCommand(u"CWD "_s + URL->Document);
}

void TDownloadFTPSection::cwdStepB()
{
    const QString directory = DirectoryOf(URL->Document);
    if (directory != "/"_L1) {
        SendCommand(u"CWD "_s + directory);
        return;
    }
    // CommandLine may still hold the failed CWD on the whole path, for example "CWD /a.bin". Left
    // so, the internal 250 would make onCwd take the file for a folder.
    CommandLine = u"CWD /"_s;
    internalReply(u"CWD"_s, DownloadFTPSectionRepliesInternalCWD);
}

// Runs the state machine as if the server had answered, at once and before returning, so callers
// do nothing after it. CommandLine is not changed; handlers that compare it see the last command
// really sent.
void TDownloadFTPSection::internalReply(const QString &state, const QString &reply)
{
    verb = state;
    OnReply(reply);
}

// The trailing slash is how ProcessListing recognizes a folder, and Document and URL must agree on
// it. Repeated calls add no second slash.
void TDownloadFTPSection::markPathFolder()
{
    if (!URL->Document.endsWith(u'/'))
        URL->Document += u'/';
    if (!URL->URL.endsWith(u'/'))
        URL->URL += u'/';
}

// The error is recorded first, then a mirror is tried; if one takes over, the user is not
// bothered. Otherwise the download is stopped before the message box opens, so it does not stay
// active while the box waits for an answer.
void TDownloadFTPSection::ReportFileMissing(qint32 messageID)
{
    const QString message = languageText(MessageSectionOf(messageID), messageID);
    fail(downloadText(DownloadErrorText) + u". "_s + message, {messageID, {}});
    if (owner->SwitchToNextMirror())
        return;
    if (IIntegrationServices *integration = AppContext().Integration)
        integration->ShowDownloadNotice(owner->DownloadID(), 1, message,
                                        formText(DownloadFTPSectionRepliesHelpLinkText),
                                        helpLink(ErrorHelp404), 0);
    owner->StopWithError(false);
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window || !owner->MayShowDialogs())
        return;
    TMessageBox box;
    box.Icon = 1;
    box.Caption = downloadText(DownloadErrorText);
    box.Text = message + u"\r\n"_s + URLAsShown(URL->URL);
    box.Buttons = u"OK"_s;
    box.DefaultButton = u"OK"_s;
    box.CountdownSeconds = 30;
    bool askAgain = true;
    window->ShowMessageBoxDontAsk(box, formText(DownloadFTPSectionRepliesDontShowAgainText), askAgain, true);
    owner->Options().IShowInfoWhenError = askAgain;
}

// Returns the number of usable entries, or 0 if the listing gives nothing for this download.
// Outside a transfer several entries are handed to downloadFolder; during one they are only
// counted for the caller, and a single entry decides whether the path was a file after all.
qint32 TDownloadFTPSection::ProcessListing(const QString &listing, bool duringTransfer)
{
    QString lastLine;
    const QStringList urls = listingURLs(listing, lastLine);
    const qint32 count = qint32(urls.size());
    if (!duringTransfer)
        return count > 1 ? downloadFolder(urls) : count;
    if (count == 0) {
        if (URL->Document.endsWith(u'/')) {
            ReceivingFile = false;
            NotFoundPending = true;
        }
        return 0;
    }
    if (count > 1)
        return count;
    const QString document = URL->Document.endsWith(u'/') ? URL->Document.chopped(1) : URL->Document;
    // The only entry bears the path's own name, so the supposed folder is a file: "/pub/a.bin/"
    // with the line "fil a.bin" becomes "/pub/a.bin" again, in both fields.
    if (lastLine == "fil "_L1 + FileNameOf(document)) {
        if (URL->Document.endsWith(u'/')) {
            URL->Document.chop(1);
            if (URL->URL.endsWith(u'/'))
                URL->URL.chop(1);
        }
    } else if (!FileNameOf(URL->Document).isEmpty()) {
        return 0; // the listing of the file's own name shows another entry: nothing of this file
    } else if (owner->AllFromFolder()) {
        // Set before the owner acts, because onList reads it to leave a later 226 alone instead of
        // fetching here.
        RestartRequested = true;
        owner->AddFolderFiles(urls, true);
        owner->DeleteFromList();
    } else {
        RestartRequested = true;
        owner->RestartWithURL(urls.first());
    }
    return 1;
}

QStringList TDownloadFTPSection::listingURLs(const QString &listing, QString &lastLine) const
{
    const QString base = DirectoryOf(URL->URL) + u'/';
    QStringList urls;
    for (const QString &line : owner->ParseListing(listing)) {
        // Each parsed line has a mark of four characters before the name, as in "fil a.bin". A
        // name that starts with a slash is taken from the server's root, others from the listed
        // directory.
        const QString name = line.mid(4);
        const TURL entry(name.startsWith(u'/') ? u"ftp://"_s + URL->Host + name : base + name);
        if (!entry.Valid)
            continue;
        urls << EscapeURLPercentAndSpaces(entry.URL);
        // Follows only entries with a valid URL, so with a single URL it is exactly that entry's
        // line; it stays untouched if there is none.
        lastLine = line;
    }
    return urls;
}

// The entries for the add-URLs window, each with the folder's login, which the downloads made of them need;
// only the user may read the file, which the window deletes once it has read it.
void TDownloadFTPSection::writeFolderList(const QString &listFile, const QStringList &urls) const
{
    // The permissions given to open apply only when the file is created, so a file left from
    // before has to go first or it would keep its old ones.
    QFile::remove(listFile);
    QFile file(listFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    for (const QString &url : urls)
        file.write((URL->HasUserInfo ? URLWithLogin(url, URL->User, URL->Password) : url).toUtf8() + "\r\n");
    file.close();
}

// A folder with several entries outside a transfer: the entries become downloads, are offered in the
// add-URLs window, or the download stops, as the download, the options or the user decide.
qint32 TDownloadFTPSection::downloadFolder(const QStringList &urls)
{
    TProgrammOptions &options = owner->Options();
    // 6 means download all entries, 7 offer them in the window, and anything else stop. It starts
    // at 6 because no question is asked when the download or the options already want everything.
    int answer = 6;
    bool allFromFolder = owner->AllFromFolder();
    IMainWindowServices *window = AppContext().MainWindow;
    if (!allFromFolder && !options.UseAutoFullDownloadFTPFolder) {
        TMessageBox box;
        box.Icon = 3;
        box.Caption = languageText(TLanguageSection::UserMessages, FolderQuestionCaption);
        box.YesCaption = languageText(TLanguageSection::GeneralMessages, DownloadAllCaption);
        box.RenameCaption = languageText(TLanguageSection::GeneralMessages, OfferListCaption);
        box.Buttons = u"REPLACE RENAME CANCEL"_s;
        box.DefaultButton = u"REPLACE"_s;
        box.CountdownSeconds = 50;
        box.Text = downloadText(FolderQuestionText).replace("%1"_L1, URLAsShown(URL->URL));
        bool askAgain = true;
        // Without a main window nobody can answer, so the download stops rather than adding a
        // whole folder unasked.
        answer = window ? window->ShowMessageBoxDontAsk(box, downloadText(FolderQuestionCheckText), askAgain,
                                                        false)
                        : 2;
        allFromFolder = answer == 6;
        if (answer == 6 || answer == 7) {
            options.UseAutoFullDownloadFTPFolder = !askAgain;
            owner->SaveOptions();
        }
    }
    if (answer == 6) {
        owner->AddFolderFiles(urls, allFromFolder);
        owner->DeleteFromList();
    } else if (answer == 7 && window) {
        const QString listFile = AppContext().DataDir + u"ftpf.txt"_s;
        writeFolderList(listFile, urls);
        // Read before DeleteFromList takes the download away, since the window needs the folder
        // afterwards.
        const QString folder = owner->FolderTarget();
        owner->DeleteFromList();
        window->ImportUrls(listFile, QString(), nullptr, QString(), 1, folder);
    } else {
        ReceivingFile = false;
        owner->Stop(false);
        return 0;
    }
    return qint32(urls.size());
}

// Works only if the last command listed exactly this name; in a listing of a whole folder the text
// is not narrowed down. The text is replaced by the entry's line on success and left as it was
// otherwise.
bool TDownloadFTPSection::FindEntryLine(QString &text, const QString &name) const
{
    if (CommandLine != "LIST -la "_L1 + name && CommandLine != "LIST "_L1 + name)
        return false;
    const QString line = OwnFileLine(text, name);
    if (line.isEmpty())
        return false;
    text = line;
    return true;
}

// Only the line that names exactly this file, as a file, is its entry: "file.bin.sig", "FILE.BIN", a link
// or the folder's own "." line are other entries with other sizes.
QString TDownloadFTPSection::OwnFileLine(const QString &listing, const QString &name)
{
    if (name.isEmpty())
        return {};
    // The blank in front rejects "afile.bin" when "file.bin" is wanted, cheaply and before any
    // parsing.
    const QString blankName = u' ' + name;
    for (const QString &text : listing.split(u'\n')) {
        const QString line = text.trimmed();
        if (!line.endsWith(blankName))
            continue;
        // The ending alone is not enough: "my file.bin" also ends in " file.bin". The parsed entry
        // has the whole name, and a folder of the same name is turned down too.
        const QList<TFTPListingEntry> entries = TFTPListing(dateTimeValueNow(), 0).Parse(line);
        if (entries.size() == 1 && entries.first().Name == name && !entries.first().IsFolder)
            return line;
    }
    return {};
}

void TDownloadFTPSection::ReportNotFound()
{
    ReportFileMissing(FolderMissingText);
}
