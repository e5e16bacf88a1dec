// The file of the list of downloads: its writer, its reader (with the older versions 2 to 5), the
// reserve copy beside it and the unclean-end detection through the "Status" and "HadError" settings.
#include "downloads/DownloadListFile.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStorageInfo>
#include <QUrl>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/ALFAVPwd.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/FileOps.h"
#include "foundation/Language.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/TagStrings.h"
#include "foundation/TextCodec.h"
#include "foundation/URL.h"
#include "services/MainWindowServices.h"
#include "transfer/DownloadFilesLock.h"
#include "transfer/PartialFileNames.h"
#include "transfer/ZIP.h"

namespace {

// Every tag of a record, in the order the writer puts them.
enum TListTag : int
{
    // A tag's number serves as index into tagNames and into TRecordTags::values, and is never
    // written to the file. A tag may therefore be added or moved freely, as long as its name takes
    // the same place in tagNames.
    TagID,
    TagURL,
    TagFileName,
    TagState,
    TagComment,
    TagSize,
    TagEscapedNames,
    TagSaveDir,
    TagDownloadedSize,
    TagUploadedSize,
    TagReferer,
    TagLastModified,
    TagSaveAs,
    TagUseLogin,
    TagUser,
    TagPassword,
    TagUseProxy,
    TagMaxSections,
    TagResumeMode,
    TagSheduled,
    TagPriority,
    TagDate,
    TagDownloadTime,
    TagNodeID,
    TagContentType,
    TagCertificatFileName,
    TagPrivateKeyFileName,
    TagExtraCookies,
    TagLastCheckOnUpdateDate,
    TagNotRead,
    TagPostData,
    TagImgSrcForID,
    TagProxyID,
    TagFTPSSLType,
    TagZIPoffsetCD,
    TagMirrors,
    TagMirrorPasswords,
    TagAllFromFolder,
    Tagstodt,
    Tagrurlfdt,
    Tagvideoq,
    Tagvideotids,
    Tagaropt,
    Taglpurlfr,
    Tagparforaddrss,
    Tagcrmp3ad,
    Tagnextturl,
    Tagnexttsaveas,
    Tagpdvvid,
    Tagaftvfile,
    Tagsrtfile,
    Tagvturl,
    Tagvtinfo,
    Tagisgzip,
    Tagdeliferr,
    TagUserAgent,
    Taguytdl,
    Tagdbyytdl,
    Tagextdid,
    Tagextdstate,
    Tagextdfilename,
    Tagextfdid,
    Tagconvwait,
    TagRemoteFileName,
    TagLastError,
    TagLastReason,
    TagCount
};

// The names stand in the order of TListTag, and TRecordWriter::line and TRecordTags::tagIndex pair
// them by position alone. A name out of step would store a value under another field's tag. The
// spellings are the file format itself: a renamed tag is read as missing from the lists already
// saved.
constexpr std::array<std::string_view, TagCount> tagNames = {
    "ID",
    "URL",
    "FileName",
    "State",
    "Comment",
    "Size",
    "escnames",
    "SaveDir",
    "DownloadedSize",
    "UploadedSize",
    "Referer",
    "LastModified",
    "SaveAs",
    "UseLogin",
    "User",
    "Password",
    "UseProxy",
    "MaxSections",
    "ResumeMode",
    "Sheduled",
    "Priority",
    "Date",
    "DownloadTime",
    "NodeID",
    "ContentType",
    "CertificatFileName",
    "PrivateKeyFileName",
    "ExtraCookies",
    "LastCheckOnUpdateDate",
    "NotRead",
    "PostData",
    "ImgSrcForID",
    "ProxyID",
    "FTPSSLType",
    "ZIPoffsetCD",
    "Mirrors",
    "mirrpwd",
    "AllFromFolder",
    "stodt",
    "rurlfdt",
    "videoq",
    "videotids",
    "aropt",
    "lpurlfr",
    "parforaddrss",
    "crmp3ad",
    "nextturl",
    "nexttsaveas",
    "pdvvid",
    "aftvfile",
    "srtfile",
    "vturl",
    "vtinfo",
    "isgzip",
    "deliferr",
    "user-agent",
    "uytdl",
    "dbyytdl",
    "extdid",
    "extdstate",
    "extdfilename",
    "extfdid",
    "convwait",
    "rname",
    "lasterror",
    "lastreason",
};

// A shown reason as the list file keeps it: its text id, then its values, as a JSON array; "" for none.
QString storedReason(const TShownReason &reason)
{
    // Id 0 stands for no reason; the empty text makes escapedIfSet leave the tag out of the
    // record.
    if (reason.TextID == 0)
        return QString();
    // Id 12 with the values "a" and "b" becomes [12,"a","b"]: the id comes first and the values
    // keep their order, which is how readStoredReason takes them apart again.
    QJsonArray items{reason.TextID};
    for (const QString &value : reason.Values)
        items.append(value);
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

// Reverses storedReason. Text that is empty or no JSON array gives an empty array, whose missing
// first item reads as 0, so a broken value ends as "no reason" rather than as an error.
TShownReason readStoredReason(const QString &text)
{
    const QJsonArray items = QJsonDocument::fromJson(text.toUtf8()).array();
    TShownReason reason{.TextID = items.at(0).toInt(), .Values = {}};
    for (qsizetype k = 1; k < items.size(); ++k)
        reason.Values.append(items.at(k).toString());
    return reason;
}

// Measured on the list file already on disk: at 5000 bytes or fewer saveTarget refuses to make a
// reserve copy.
constexpr qint64 ReserveMinListFileBytes = 5000;
// Measured on the text about to be written, so it is a second and stricter test than the one on
// the file: under 40000 bytes storeListText leaves the reserve copy alone.
constexpr qint64 ReserveMinTextLength = 40000;
// Together with the next two limits this decides when a shrunken list is noticed. The list must be
// under 400 bytes and its reserve copy over 20000, or over 1500 when the "HadError" setting is
// filled.
constexpr qint64 OfferReserveBelowBytes = 400;
constexpr qint64 OfferReserveAbove = 20000;
constexpr qint64 OfferReserveAboveAfterError = 1500;
constexpr int ReserveOfferSeconds = 60;
constexpr int FreeSpaceNoticeSeconds = 30;
constexpr int ProblemNoticeSeconds = 60;
constexpr int NoIcon = -1;
constexpr int ReserveOfferTextID = 14088;
constexpr int FullerReserveOfferTextID = 14570;
constexpr int NoticeCaptionTextID = 13052;
constexpr int QuestionCaptionTextID = 13054;
constexpr int FreeSpaceCaptionTextID = 20012;
constexpr int FreeSpaceTextID = 20015;
// Counted in UTF-16 units after unscrambling. A longer user name makes readRecord drop the name
// and the password together.
constexpr int MaxUserLength = 128;
constexpr qsizetype RecordHeadroom = 16384;
// The writer's check in invalidRecordReason and the reader's in readRecord share this limit. A new
// state above it would be left out on saving and refused on loading until the limit is raised.
constexpr quint8 HighestValidState = 10;

const QByteArray recordOpen = QByteArrayLiteral("<DownloadFile>");
const QByteArray recordClose = QByteArrayLiteral("</DownloadFile>");
// Without the closing ">", because the version and the next id follow inside the same tag.
// readHeader begins its search for them right behind this text.
const QByteArray downloadListFileListOpen = QByteArrayLiteral("<DownloadList");
const QByteArray downloadListFileListClose = QByteArrayLiteral("</DownloadList>");

// The retired video-feed interface of one video site: records still pointing there go back to the page.
const QString retiredFeedHost = QStringLiteral("gdata.youtube.com");
const QString retiredFeedPath = QStringLiteral("feeds/api/");
const QString retiredFeedSite = QStringLiteral("youtube.com/");

QString downloadListFileLanguageText(TLanguageSection section, int id)
{
    IMainWindowServices *window = AppMainWindow();
    return window ? window->LanguageText(section, id) : QString();
}

// Walks up from folder to the nearest directory that exists and measures its volume, so a folder
// still to be created can be asked about too. nullopt means the space is unknown, which
// storeListText does not take as a lack of room.
std::optional<qint64> systemFreeSpace(const QString &folder)
{
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo(existing).isDir()) {
        const QString parent = parentFolderOf(existing);
        // A path that is its own parent leaves nothing further up to try; without this test the
        // loop would not end there.
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    const QStorageInfo info(existing);
    if (!info.isValid() || !info.isReady())
        return std::nullopt;
    // The bytes this user may still use, which can be fewer than the bytes free on the volume.
    return info.bytesAvailable();
}

// Empty when the file was written; otherwise why not, in the system's words.
QString writeListFile(const QString &target, const QByteArray &text)
{
    // QSaveFile writes to a temporary file beside the target and replaces the target on commit.
    // When opening, setting the permissions or writing fails, the earlier list therefore stays on
    // disk as it was.
    QSaveFile file(target);
    // The list holds logins: the temporary that replaces the file is the user's alone from the start.
    if (file.open(QIODevice::WriteOnly) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && CommitWhole(file, text))
        return QString();
    return file.errorString();
}

// 0 stands both for a record without an archive and for a directory whose place is not known;
// writeRecord leaves the tag out for either.
qint64 zipCentralDirOffset(const TDownloadFileData &record)
{
    return record.ZIP ? record.ZIP->CDOffset : 0;
}

// The directory of a partial archive was fetched in an earlier run: it lies between the offset and the
// end record.
void restoreZipState(TDownloadFileData &record, qint64 offset)
{
    // The file name is needed here for the name of the range file, and the size two steps on, so
    // readRecord calls this only after it has filled FileName and Size.
    if (!record.ZIP)
        record.ZIP = std::make_shared<TZIP>(record.FileName.isEmpty() ? QString()
                                                                      : record.FileName + ZipRangeSuffix);
    record.ZIP->CDOffset = offset;
    // What lies behind the offset, less the end record, is the directory. With a size missing from
    // the file (read as 0) the difference is negative and is held at 0.
    record.ZIP->CDSize = qMax<qint64>(0, record.Size - offset - ZipEndRecordSize);
    record.ZIP->State = ZipStates::RangesReady;
}

// --- Writer ---

class TRecordWriter
{
public:
    // Keeps a reference and appends directly to the caller's text, which must outlive the writer.
    explicit TRecordWriter(QByteArray &out) : out(out) {}

    // Puts the value in as it stands. The caller must hand over text that cannot contain the
    // element's own closing tag, such as numbers and Base64, or go through escaped.
    void line(TListTag tag, QByteArrayView value)
    {
        out += "         <";
        out += QByteArrayView(tagNames[tag].data(), qsizetype(tagNames[tag].size()));
        out += '>';
        out += value;
        out += "</";
        out += QByteArrayView(tagNames[tag].data(), qsizetype(tagNames[tag].size()));
        out += ">\r\n";
    }
    // Writes the element even when the text is empty; escapedIfSet leaves it out then. What is
    // written escaped has to be read with TRecordReader::text, which undoes the escaping.
    void escaped(TListTag tag, const QString &text) { line(tag, XMLEscape(text).toUtf8()); }
    void escapedIfSet(TListTag tag, const QString &text)
    {
        if (!text.isEmpty())
            escaped(tag, text);
    }
    // For values stored without escaping. Their counterpart in the reader is plain: reading them
    // with text would unescape something that was never escaped.
    void rawIfSet(TListTag tag, const QString &text)
    {
        if (!text.isEmpty())
            line(tag, text.toUtf8());
    }
    void number(TListTag tag, qint64 value) { line(tag, QByteArray::number(value)); }
    void numberIf(bool condition, TListTag tag, qint64 value)
    {
        if (condition)
            number(tag, value);
    }
    // An unset flag has no element, so the reader's default for it has to be "not set".
    void flagIfSet(TListTag tag, bool set)
    {
        if (set)
            line(tag, "1");
    }

private:
    QByteArray &out;
};

// The state a restart should find, which may differ from the one in memory. A pending file name
// comes first and counts as a finished download, matching writeRecord, which stores that pending
// name as the file name. A running size query is stored as the state it will return to, so it does
// not come back as a download in progress.
quint8 stateToWrite(const TDownloadFileData &record)
{
    if (!record.PendingFileName.isEmpty())
        return StateDownloaded;
    if (record.SizeQuery.Active && record.State == StateDownloading)
        return record.SizeQuery.StateToRestore;
    return record.State;
}

// How a row keeps the download's address and login: the address without its password, the password where
// passwords are kept. The login the address names is the row's unless the download has one of its own.
struct TRowLogin
{
    QString URL;
    qint32 UseLogin = 0;
    QString User;
    QString Password;
};

// Splits a password out of the address into the login fields, so that it can be stored scrambled;
// addressOfRow puts it back on loading. With UseLogin 0 and an address naming user "u" and
// password "p", the row gets the address without "p", LoginGiven, "u" and "p". An address set
// aside in RestoreURL is stored in place of the current one.
TRowLogin rowLogin(const TDownloadFileData &record)
{
    const QString &own = record.RestoreURL.isEmpty() ? record.URL : record.RestoreURL;
    const QString kept = URLWithoutOwnPassword(own);
    // Either the address holds no password, or the download's own login takes precedence. In both
    // cases the login fields go out unchanged.
    if (kept == own || (record.UseLogin >= 1 && !record.User.isEmpty()))
        return {kept, record.UseLogin, record.User, record.Password};
    const TURL address(own);
    return {kept, LoginGiven, address.User, address.Password};
}

// The mirrors as a row keeps them: each address without its password, the passwords apart, one line per
// address ("" for none, percent-encoded so that a line break stays inside its line).
struct TRowMirrors
{
    QString URLs;
    QString Passwords; // "" when no address holds one
};

// The two lists are built in step, so line k of the passwords belongs to address k; mirrorsOfRow
// relies on that. With three mirrors of which only the second has a password, the lines are empty,
// password, empty. When none has one, the text is empty and writeRecord omits the tag.
TRowMirrors rowMirrors(const TMirrors &mirrors)
{
    QStringList urls;
    QStringList passwords;
    bool anyPassword = false;
    for (const QString &line : splitTextLines(mirrors.GetAsText())) {
        const QString kept = URLWithoutOwnPassword(line);
        // The address is parsed only when stripping changed it; an unchanged line holds no
        // password to look for.
        const QString password = kept == line ? QString() : TURL(line).Password;
        anyPassword = anyPassword || !password.isEmpty();
        urls.append(kept);
        passwords.append(QString::fromLatin1(QUrl::toPercentEncoding(password)));
    }
    // The addresses are joined with CR LF but the passwords with a bare line feed, the separator
    // on which mirrorsOfRow splits them.
    return {urls.join(QStringLiteral("\r\n")), anyPassword ? passwords.join(u'\n') : QString()};
}

// Most fields are left out when they hold the value readRecord assumes for a missing tag, which
// keeps the file short. A default changed in one of the two functions must be changed in the
// other, or omitted values come back different. hasScheduled is only ever raised here, not
// lowered.
void writeRecord(QByteArray &out, TDownloadFileData &record, bool &hasScheduled)
{
    // Appending alone does not grow the text geometrically: a long list would copy itself again and again.
    if (out.capacity() - out.size() < RecordHeadroom)
        out.reserve(std::max(out.capacity() * 2, RecordHeadroom * 4));
    TRecordWriter w(out);
    out += " <DownloadFile>\r\n";
    // Taken once, so that the address and the three login fields below come from the same decision
    // and fit together on loading.
    const TRowLogin login = rowLogin(record);
    w.number(TagID, record.ID);
    w.escaped(TagURL, login.URL);
    // The pending name has to go with the finished state that stateToWrite gives for such a
    // record; storing one without the other would describe a file that does not match its state.
    w.escaped(TagFileName, record.PendingFileName.isEmpty() ? record.FileName : record.PendingFileName);
    w.number(TagState, stateToWrite(record));
    w.escapedIfSet(TagComment, record.Comment);
    w.number(TagSize, record.Size);
    // Folder and external file names are escaped only in records that say so; older records hold them
    // as they stand.
    w.line(TagEscapedNames, "1");
    w.escaped(TagSaveDir, record.SaveDir);
    // 0 is left out and read back as 0, except for a finished download, where readRecord takes the
    // full size for a missing or zero count.
    w.numberIf(record.DownloadedSize > 0, TagDownloadedSize, record.DownloadedSize);
    w.numberIf(record.UploadedSize > 0, TagUploadedSize, record.UploadedSize);
    // A referer is never sent with its login: its password has no use in the file.
    w.escapedIfSet(TagReferer, URLWithoutOwnPassword(record.Referer));
    w.rawIfSet(TagLastModified, record.LastModified);
    w.escapedIfSet(TagSaveAs, record.SaveAs);
    w.numberIf(login.UseLogin > 0, TagUseLogin, login.UseLogin);
    // The scrambled text is Base64 and needs no escaping. User and password have seeds of their
    // own, and readRecord must use the same seed for the same field.
    if (!login.User.isEmpty())
        w.line(TagUser, ScrambleToBase64(login.User, DefaultDownloadUserSeed).toLatin1());
    if (!login.Password.isEmpty())
        w.line(TagPassword, ScrambleToBase64(login.Password, DefaultDownloadPasswordSeed).toLatin1());
    w.numberIf(record.UseProxy > 0, TagUseProxy, record.UseProxy);
    w.numberIf(record.MaxSections > 0, TagMaxSections, record.MaxSections);
    w.numberIf(record.ResumeMode != 0, TagResumeMode, record.ResumeMode);
    if (record.Sheduled != 0) {
        w.number(TagSheduled, record.Sheduled);
        hasScheduled = true;
    }
    w.numberIf(record.Priority != 0, TagPriority, record.Priority);
    // A date of 0 or less means none is known; the reader turns a missing or unreadable date back
    // into 0.
    if (record.Date > 0)
        w.line(TagDate, formatFixedDateTime(record.Date).toLatin1());
    w.numberIf(record.DownloadTime > 0, TagDownloadTime, record.DownloadTime);
    // 1 is what the reader assumes for a missing category, so an id of 1 needs no element. Lower
    // ids are left out as well and come back as 1.
    w.numberIf(record.NodeID > 1, TagNodeID, record.NodeID);
    w.rawIfSet(TagContentType, record.ContentType);
    w.escapedIfSet(TagCertificatFileName, record.CertificatFileName);
    w.escapedIfSet(TagPrivateKeyFileName, record.PrivateKeyFileName);
    // Cookies taken from the page are not stored, and the record comes back without them.
    if (!record.CookiesFromPage)
        w.escapedIfSet(TagExtraCookies, record.ExtraCookies);
    w.numberIf(record.LastCheckOnUpdateDate > 0, TagLastCheckOnUpdateDate, record.LastCheckOnUpdateDate);
    w.flagIfSet(TagNotRead, record.NotRead);
    w.escapedIfSet(TagPostData, record.PostData);
    w.numberIf(record.ImgSrcForID > 0, TagImgSrcForID, record.ImgSrcForID);
    // -1 is a proxy choice of its own and is kept; 0 is the reader's default. A plain test for
    // values above 0 would lose the -1.
    w.numberIf(record.ProxyID > 0 || record.ProxyID == -1, TagProxyID, record.ProxyID);
    w.numberIf(record.FTPSSLType != 1, TagFTPSSLType, record.FTPSSLType);
    const qint64 zipOffset = zipCentralDirOffset(record);
    w.numberIf(zipOffset != 0, TagZIPoffsetCD, zipOffset);
    if (record.Mirrors && record.Mirrors->GetCount() > 0) {
        const TRowMirrors mirrors = rowMirrors(*record.Mirrors);
        w.escaped(TagMirrors, mirrors.URLs);
        if (!mirrors.Passwords.isEmpty())
            w.line(TagMirrorPasswords,
                   ScrambleToBase64(mirrors.Passwords, DefaultDownloadPasswordSeed).toLatin1());
    }
    w.flagIfSet(TagAllFromFolder, record.AllFromFolder);
    // Only one of the two is stored: from 1 upwards stodt goes out and rurlfdt is left behind, so
    // a reloaded record with such a stodt has an empty rurlfdt.
    if (record.stodt >= 1)
        w.number(Tagstodt, record.stodt);
    else
        w.escapedIfSet(Tagrurlfdt, record.rurlfdt);
    // 0 is a real value here and is written; the reader's -1 stands for "not set".
    w.numberIf(record.videoq >= 0, Tagvideoq, record.videoq);
    w.rawIfSet(Tagvideotids, record.videotids);
    w.escapedIfSet(Tagaropt, record.aropt);
    w.escapedIfSet(Taglpurlfr, record.lpurlfr);
    w.escapedIfSet(Tagparforaddrss, record.parforaddrss);
    w.flagIfSet(Tagcrmp3ad, record.crmp3ad);
    w.escapedIfSet(Tagnextturl, record.nextturl);
    w.escapedIfSet(Tagnexttsaveas, record.nexttsaveas);
    w.numberIf(record.pdvvid > 0, Tagpdvvid, record.pdvvid);
    // Saving is more than a look at the record: for a finished download with no nextturl it runs
    // this clean-up, and does so again on each later save while that holds.
    if (record.State == StateDownloaded && record.nextturl.isEmpty())
        record.DeleteMergeLeftover();
    w.escapedIfSet(Tagaftvfile, record.aftvfile);
    w.escapedIfSet(Tagsrtfile, record.srtfile);
    w.escapedIfSet(Tagvturl, record.vturl);
    w.escapedIfSet(Tagvtinfo, record.vtinfo);
    w.flagIfSet(Tagisgzip, record.isgzip);
    w.flagIfSet(Tagdeliferr, record.deliferr);
    w.escapedIfSet(TagUserAgent, record.UserAgent);
    w.flagIfSet(Taguytdl, record.uytdl);
    w.flagIfSet(Tagdbyytdl, record.dbyytdl);
    if (!record.extdid.isEmpty()) {
        // The id opens the group: readRecord looks at the state, file name and follow id only when
        // the id is there, so they are written only with it.
        w.line(Tagextdid, record.extdid.toUtf8());
        // 0 and 1 are both left out and both come back as 0; other states survive a restart.
        w.numberIf(record.extdstate != 0 && record.extdstate != 1, Tagextdstate, record.extdstate);
        w.escapedIfSet(Tagextdfilename, record.extdfilename);
        // A magnet's content job, which its reports and commands go to after a restart.
        w.escapedIfSet(Tagextfdid, record.ExternalFollowID);
    }
    // The converter's report may come after a restart: the download is heard of then.
    w.flagIfSet(Tagconvwait, record.ConversionAwaited());
    // A name a server gave before the file was begun (a redirect's target): the first address would name
    // it otherwise.
    if (record.FileName.isEmpty())
        w.escapedIfSet(TagRemoteFileName, record.RemoteFileName);
    // The log lives in memory only: a failed row keeps saying why after a restart.
    if (record.State == StateError || record.State == StateErroring) {
        // StateErroring is included because readRecord loads it as StateError, and then looks for
        // these two texts.
        w.escapedIfSet(TagLastError, record.LastError);
        w.escapedIfSet(TagLastReason, storedReason(record.LastReason));
    }
    out += " </DownloadFile>\r\n";
}

// Why a record cannot be written, or "" when it can.
QString invalidRecordReason(const TDownloadFileData *record)
{
    // The null test has to come first, since the checks below read the record. listText relies on
    // it too: it touches a record only after this function has returned an empty reason.
    if (!record)
        return QStringLiteral("an empty entry");
    // The same limits on id and state as in readRecord. Writing a record outside them would lose
    // it silently at the next start; left out here, it is named to the user by SaveToFile.
    if (record->ID < 0 || record->URL.isEmpty() || record->State > HighestValidState)
        return QStringLiteral("download %1 (id, address or state invalid: \"%2\", state %3)")
            .arg(record->ID)
            .arg(record->URL)
            .arg(record->State);
    return QString();
}

// --- Reader ---

// The values of one record, found in one walk over it. Each value is a "<key>value</key>" element whose
// value ends at the first closing tag of its own key, so a stray "<" inside a value does no harm; of a
// key met twice, the first element counts.
class TRecordTags
{
public:
    // The stored values are views into the record's bytes, not copies, so those bytes must outlive
    // this object. An element with an unknown key is passed over whole, and what looks like a tag
    // inside its value is not taken for a field.
    explicit TRecordTags(QByteArrayView record)
    {
        qsizetype at = 0;
        while ((at = record.indexOf('<', at)) >= 0) {
            const qsizetype keyEnd = record.indexOf('>', at + 1);
            if (keyEnd < 0)
                return;
            const QByteArrayView key = record.sliced(at + 1, keyEnd - at - 1);
            // A "<" that opens no complete element is plain text. The search goes on one character
            // later, so a real element directly behind it is still found.
            const qsizetype close = key.isEmpty() ? -1 : findClose(record, key, keyEnd + 1);
            if (close < 0) {
                ++at;
                continue;
            }
            const auto known = tagIndex().find(std::string_view(key.data(), size_t(key.size())));
            if (known != tagIndex().end() && !values[known->second])
                values[known->second] = record.sliced(keyEnd + 1, close - keyEnd - 1);
            // The 3 covers the "</" and the ">" around the key. With the closing tag of "ID" at
            // 20, the search goes on at 20 + 2 + 3 = 25.
            at = close + key.size() + 3;
        }
    }

    // nullopt means the element is missing, while an empty view means it is there with nothing in
    // it; TRecordReader::present depends on that difference.
    std::optional<QByteArrayView> value(TListTag tag) const { return values[tag]; }

private:
    // Finds the closing tag whose name is exactly key. The ">" must follow the name at once, so a
    // closing "URLx" does not end a "URL". Comparing the sizes first keeps the index below within
    // the remaining bytes.
    static qsizetype findClose(QByteArrayView record, QByteArrayView key, qsizetype from)
    {
        for (qsizetype at = record.indexOf("</", from); at >= 0; at = record.indexOf("</", at + 2)) {
            const QByteArrayView rest = record.sliced(at + 2);
            if (rest.size() > key.size() && rest.startsWith(key) && rest[key.size()] == '>')
                return at;
        }
        return -1;
    }
    // Built on first use and shared by all records. Its keys are views of the literals in
    // tagNames, which last as long as the program.
    static const std::unordered_map<std::string_view, int> &tagIndex()
    {
        static const std::unordered_map<std::string_view, int> index = [] {
            std::unordered_map<std::string_view, int> map;
            for (int tag = 0; tag < TagCount; ++tag)
                map.emplace(tagNames[tag], tag);
            return map;
        }();
        return index;
    }

    std::array<std::optional<QByteArrayView>, TagCount> values;
};

// The values of one record as the fields want them.
class TRecordReader
{
public:
    // Holds views into record through its tags, so the bytes of the list file must stay alive
    // while the reader is in use.
    TRecordReader(QByteArrayView record, bool legacyEntities) : tags(record), legacyEntities(legacyEntities)
    {
    }

    // True for an empty element too. That suits tags which count by being there at all, such as
    // the one for escaped names.
    bool present(TListTag tag) const { return tags.value(tag).has_value(); }
    // The value as text: UTF-8, or the legacy code page for bytes that are not UTF-8.
    QString plain(TListTag tag) const
    {
        const auto bytes = tags.value(tag);
        if (!bytes || bytes->isEmpty())
            return QString();
        // The whole value is judged at once: a single byte sequence that is not UTF-8 sends all of
        // it through the legacy code page. The entities of old versions are converted after
        // decoding, as they are a matter of text and not of bytes.
        QString text = isWellFormedUtf8(bytes->toByteArray()) ? QString::fromUtf8(*bytes)
                                                              : decodeLegacyAnsi(bytes->toByteArray());
        return legacyEntities ? ConvertLegacyEntities(text) : text;
    }
    QString text(TListTag tag) const { return XMLUnescape(plain(tag)); }
    // A missing element and one that holds no valid number both give nullopt, so callers need one
    // fallback for the two. Latin-1 takes any byte, leaving the parser to reject odd ones.
    std::optional<qint64> number64(TListTag tag) const
    {
        const auto bytes = tags.value(tag);
        return bytes ? parseInt64Strict(QString::fromLatin1(*bytes)) : std::nullopt;
    }
    std::optional<qint32> number(TListTag tag) const
    {
        const auto bytes = tags.value(tag);
        return bytes ? parseInt32Strict(QString::fromLatin1(*bytes)) : std::nullopt;
    }
    qint32 numberOr(TListTag tag, qint32 fallback) const { return number(tag).value_or(fallback); }
    // A byte field's number; one outside 0 to 255 is read as missing rather than wrapped.
    quint8 byteOr(TListTag tag, quint8 fallback) const
    {
        // 300 gives the fallback here, where a plain cast to a byte would have made it 44.
        const auto value = number(tag);
        return value ? fittingNumber<quint8>(*value).value_or(fallback) : fallback;
    }

private:
    TRecordTags tags;
    bool legacyEntities;
};

struct TListFileHeader
{
    // 0 when the version is missing or unreadable; such a list is read by the current rules,
    // without the conversions for old versions.
    int Version = 0;
    qint32 NextID = 1;
    qsizetype BodyStart = 0;
    qsizetype BodyEnd = 0;
    bool Closed = true; // the file reaches its closing tag
};

// The part after "<DownloadList" up to "</DownloadList>", with the version and the next id; nullopt
// when the bytes are no list file.
std::optional<TListFileHeader> readHeader(const QByteArray &bytes)
{
    const qsizetype open = bytes.indexOf(downloadListFileListOpen);
    if (open < 0)
        return std::nullopt;
    TListFileHeader header;
    // BodyStart and BodyEnd are offsets into the whole file's bytes, unlike those of TRecordSpan,
    // which count from the start of the body.
    header.BodyStart = open + downloadListFileListOpen.size();
    header.BodyEnd = bytes.indexOf(downloadListFileListClose, header.BodyStart);
    if (header.BodyEnd < 0) {
        // A file without its closing tag was cut short. Everything up to its end is still searched
        // for records, and Closed tells readRecords to treat the last one with care.
        header.BodyEnd = bytes.size();
        header.Closed = false;
    }
    const QByteArrayView body =
        QByteArrayView(bytes).sliced(header.BodyStart, header.BodyEnd - header.BodyStart);
    // The attributes are looked for only ahead of the first record, so the same words inside a
    // record's comment or address cannot be taken for them.
    qsizetype firstRecord = body.indexOf(recordOpen);
    const QByteArrayView head = firstRecord < 0 ? body : body.first(firstRecord);
    if (const qsizetype at = head.indexOf("Version=\""); at >= 0) {
        // 9 is the length of the searched text, name, equals sign and quote, so the number begins
        // right behind it. The 8 for the next id below is found in the same way.
        const qsizetype end = head.indexOf('"', at + 9);
        if (end >= 0)
            header.Version =
                parseInt32Strict(QString::fromLatin1(head.sliced(at + 9, end - at - 9))).value_or(0);
    }
    if (const qsizetype at = head.indexOf("NextID=\""); at >= 0) {
        // This one ends at a quote followed by ">", so the next id must remain the last attribute
        // that listText writes in the opening tag.
        const qsizetype end = head.indexOf("\">", at + 8);
        if (end >= 0)
            header.NextID =
                parseInt32Strict(QString::fromLatin1(head.sliced(at + 8, end - at - 8))).value_or(1);
    }
    return header;
}

struct TRecordSpan
{
    qsizetype start = 0; // the record's text, between its tags
    qsizetype end = 0;
    qsizetype next = 0; // where the search for the following record goes on
    bool runsToEnd = false; // no closing tag and no record after it
};

// The next record of the list's body from from on; damaged is set when text had to be passed over or a
// record lacks its closing tag (it then ends where the following record begins, so that a damaged tag
// costs no more than the record that holds it).
std::optional<TRecordSpan> nextRecordSpan(QByteArrayView body, qsizetype from, bool &damaged)
{
    // Of three records of which the second lacks its closing tag, the first is returned as usual,
    // the second up to the opening tag of the third with damaged set, and the third in full.
    // damaged is only raised here; the caller gives it its first value.
    for (;;) {
        const qsizetype open = body.indexOf(recordOpen, from);
        const qsizetype close = body.indexOf(recordClose, from);
        if (open < 0) {
            // A closing tag with no opening tag ahead of it is the remains of a record whose start
            // was lost.
            damaged = damaged || close >= 0;
            return std::nullopt;
        }
        // The closing tag belongs to a record whose opening tag is damaged. Passing over it keeps
        // it from being matched with the next, intact record.
        if (close >= 0 && close < open) {
            damaged = true;
            from = close + recordClose.size();
            continue;
        }
        const qsizetype start = open + recordOpen.size();
        const qsizetype following = body.indexOf(recordOpen, start);
        if (close >= 0 && (following < 0 || close < following))
            return TRecordSpan{start, close, close + recordClose.size()};
        damaged = true;
        // The search resumes at end, not behind it, so that the following record's opening tag is
        // found by the next call.
        const qsizetype end = following < 0 ? body.size() : following;
        return TRecordSpan{start, end, end, following < 0};
    }
}

struct TLoadContext
{
    // The first three flags are settled before the first record is read and steer the reading. The
    // last two are results gathered over the records, counting those that are dropped as trash
    // afterwards.
    bool legacyEntities = false;    // versions 2 to 5
    bool alphabetScrambler = false; // versions 2 and 3
    bool abnormalEnd = false;       // the previous run did not end normally
    bool hasScheduled = false;
    bool passwordInAddress = false; // a row of a list written before kept a password in its address
};

// The alphabet form takes no seed; it is used for the users and passwords of versions 2 and 3.
QString unscrambleLogin(const QString &value, quint32 seed, bool alphabet)
{
    return alphabet ? UnscrambleAlphabetText(value) : UnscrambleFromBase64(value, seed);
}

QString rebasedPortable(QString path)
{
    RebasePortablePath(path);
    return path;
}

// A row keeps the password of the user its address names apart, in its login: the download takes its
// address as it was given, as one handed over holds it.
QString addressOfRow(const QString &written, TDownloadFileData &record, TLoadContext &load)
{
    // Undoes rowLogin. When the password could be put into the address, the login fields are
    // emptied, as the address alone now carries it; when the address comes back unchanged, the
    // login stays the download's own.
    const QString given =
        record.UseLogin >= 1 ? URLWithOwnPassword(written, record.User, record.Password) : written;
    if (given != written) {
        record.UseLogin = 0;
        record.User.clear();
        record.Password.clear();
    }
    // Tests the address as the file had it, not the completed one. Testing the latter would mark
    // the list as modified on each load that joins a password to its address.
    load.passwordInAddress = load.passwordInAddress || URLWithoutOwnPassword(written) != written;
    return given;
}

// The mirrors as they were given: each address with the password its row keeps apart for it.
QString mirrorsOfRow(const QString &written, const QString &passwordLines, TLoadContext &load)
{
    // A list without stored mirror passwords gives a single empty line here, and value(k) returns
    // an empty text beyond the end, so its addresses stay as written.
    const QStringList passwords = passwordLines.split(u'\n');
    QStringList given = splitTextLines(written);
    for (qsizetype k = 0; k < given.size(); ++k) {
        load.passwordInAddress = load.passwordInAddress || URLWithoutOwnPassword(given[k]) != given[k];
        // The decoding undoes the percent-encoding of rowMirrors, which kept a line break within a
        // password from being taken for the next line.
        const QString password = URLDecode(passwords.value(k));
        if (!password.isEmpty())
            given[k] = URLWithOwnPassword(given[k], TURL(given[k]).User, password);
    }
    return given.join(QStringLiteral("\r\n"));
}

// All three have to match. The test on the referer matters most, because readRecord then takes the
// referer as the download's address and would otherwise send it to an unrelated page.
bool isRetiredFeed(const TDownloadFileData &record)
{
    return record.URL.contains(retiredFeedHost, Qt::CaseInsensitive) &&
           record.URL.contains(retiredFeedPath, Qt::CaseInsensitive) &&
           record.Referer.contains(retiredFeedSite, Qt::CaseInsensitive);
}

// Fills record from its file values; false when the record cannot be read (no valid id, state or URL).
bool readRecord(const TRecordReader &r, TDownloadFileData &record, TLoadContext &load)
{
    // Id and state are checked before anything is filled in. readRecords counts a refusal as
    // damage to the list, and so keeps the file from being overwritten without a backup copy.
    const auto id = r.number(TagID);
    const auto state = r.number(TagState);
    // What the writer would leave out is not loaded either, so that a save loses nothing unannounced.
    if (!id || *id < 0 || !state || *state < 0 || *state > HighestValidState)
        return false;
    record.ID = *id;
    record.SetFileName(rebasedPortable(r.text(TagFileName)));
    // A name already on disk wins over the stored server name. writeRecord stores the latter only
    // for records without a file name, so the two agree.
    record.SetRemoteFileName(record.FileName.isEmpty() ? r.text(TagRemoteFileName)
                                                       : ExtractFileName(record.FileName));
    record.State = quint8(*state);
    // States that describe something under way make no sense after a restart; they are loaded as
    // the state they were leading to.
    if (record.State == StatePausing)
        record.State = StatePaused;
    else if (record.State == StateErroring)
        record.State = StateError;
    record.Comment = r.text(TagComment);
    record.Size = r.number64(TagSize).value_or(0);
    record.DownloadedSize = r.number64(TagDownloadedSize).value_or(0);
    record.UploadedSize = r.number64(TagUploadedSize).value_or(0);
    // A finished record of size 700 without a stored count gets 700, so that it does not show as
    // complete with nothing received. Size has to be read before this.
    if (record.State == StateDownloaded && record.DownloadedSize == 0)
        record.DownloadedSize = record.Size;
    record.LastModified = r.plain(TagLastModified);
    // Decided once for the record and used again for extdfilename below: unescaping a name that an
    // older list stored as it stands could change it.
    const bool escapedNames = r.present(TagEscapedNames);
    record.SaveDir = rebasedPortable(escapedNames ? r.text(TagSaveDir) : r.plain(TagSaveDir));
    record.SetSaveAs(r.text(TagSaveAs));
    record.Referer = r.text(TagReferer);
    load.passwordInAddress =
        load.passwordInAddress || URLWithoutOwnPassword(record.Referer) != record.Referer;
    record.UserAgent = r.text(TagUserAgent);
    // The login is read ahead of the address because addressOfRow joins the two, and may empty
    // these fields again.
    record.UseLogin = r.numberOr(TagUseLogin, 0);
    record.User = unscrambleLogin(r.plain(TagUser), DefaultDownloadUserSeed, load.alphabetScrambler);
    record.Password =
        unscrambleLogin(r.plain(TagPassword), DefaultDownloadPasswordSeed, load.alphabetScrambler);
    // Applies only to the Base64 form. The password goes with the user name, since it is of no use
    // without the name it belongs to.
    if (!load.alphabetScrambler && record.User.size() > MaxUserLength) {
        record.User.clear();
        record.Password.clear();
    }
    if (!record.SetURL(addressOfRow(r.text(TagURL), record, load)))
        return false;
    record.UseProxy = r.numberOr(TagUseProxy, 0);
    record.MaxSections = r.numberOr(TagMaxSections, 0);
    record.ResumeMode = r.byteOr(TagResumeMode, 0);
    // A finished download does not come back scheduled, whatever its row says, and so does not
    // raise load.hasScheduled below either.
    record.Sheduled = record.State == StateDownloaded ? 0 : r.byteOr(TagSheduled, 0);
    record.Priority = r.byteOr(TagPriority, 0);
    if (record.Sheduled != 0)
        load.hasScheduled = true;
    record.Date = parseFixedDateTime(r.plain(TagDate)).value_or(0);
    record.DownloadTime = r.numberOr(TagDownloadTime, 0);
    record.NodeID = r.numberOr(TagNodeID, 1);
    record.ContentType = r.plain(TagContentType);
    record.CertificatFileName = r.text(TagCertificatFileName);
    record.PrivateKeyFileName = r.text(TagPrivateKeyFileName);
    record.NotRead = !r.plain(TagNotRead).isEmpty();
    record.ExtraCookies = r.text(TagExtraCookies);
    record.LastCheckOnUpdateDate = r.numberOr(TagLastCheckOnUpdateDate, 0);
    record.PostData = r.text(TagPostData);
    record.ImgSrcForID = r.numberOr(TagImgSrcForID, -1);
    // An auxiliary download (page images, subtitles, tools) is not kept once it is complete.
    if (r.present(TagImgSrcForID) && record.State == StateDownloaded)
        record.NodeID = TReservedNodeID::Trash;
    record.ProxyID = r.numberOr(TagProxyID, 0);
    record.FTPSSLType = r.byteOr(TagFTPSSLType, 1);
    // The presence of the tag decides here, not its value: writeRecord leaves it out when the
    // offset is 0.
    if (const auto offset = r.number64(TagZIPoffsetCD))
        restoreZipState(record, *offset);
    // Mirrors stays null for a record without any, which is why writeRecord tests the pointer
    // before the count.
    if (const QString mirrors = r.text(TagMirrors); !mirrors.isEmpty()) {
        record.Mirrors = std::make_unique<TMirrors>();
        const QString passwords =
            UnscrambleFromBase64(r.plain(TagMirrorPasswords), DefaultDownloadPasswordSeed);
        record.Mirrors->SetFromText(mirrorsOfRow(mirrors, passwords, load), false);
    }
    record.AllFromFolder = r.byteOr(TagAllFromFolder, 0);
    record.stodt = r.numberOr(Tagstodt, 0);
    record.rurlfdt = r.text(Tagrurlfdt);
    record.crmp3ad = r.byteOr(Tagcrmp3ad, 0);
    record.videoq = r.numberOr(Tagvideoq, -1);
    record.videotids = r.plain(Tagvideotids);
    record.nextturl = r.text(Tagnextturl);
    record.nexttsaveas = r.text(Tagnexttsaveas);
    record.aftvfile = r.text(Tagaftvfile);
    record.pdvvid = r.numberOr(Tagpdvvid, 0);
    record.srtfile = r.text(Tagsrtfile);
    record.dbyytdl = r.byteOr(Tagdbyytdl, 0);
    record.vturl = r.text(Tagvturl);
    record.vtinfo = r.text(Tagvtinfo);
    // A request that was being sent when the program ended is not pending any more.
    if (record.vtinfo.size() > 6 && record.vtinfo.startsWith(QStringLiteral("sending")))
        record.vtinfo.clear();
    record.aropt = r.text(Tagaropt);
    record.lpurlfr = r.text(Taglpurlfr);
    record.parforaddrss = r.text(Tagparforaddrss);
    record.isgzip = r.byteOr(Tagisgzip, 0);
    record.deliferr = r.byteOr(Tagdeliferr, 0);
    record.uytdl = r.byteOr(Taguytdl, 0);
    // The wait is taken up again only for a finished download; in any other state the stored flag
    // is ignored.
    if (record.State == StateDownloaded && r.present(Tagconvwait))
        record.AwaitConversion();
    // StateErroring has already become StateError above, so this covers both states for which
    // writeRecord stores the texts.
    if (record.State == StateError) {
        record.LastError = r.text(TagLastError);
        record.LastReason = readStoredReason(r.text(TagLastReason));
    }
    record.extdid = r.plain(Tagextdid);
    record.extdstate = 0;
    if (!record.extdid.isEmpty()) {
        record.extdstate = r.byteOr(Tagextdstate, 0);
        record.UpdateRatioText();
        record.extdfilename = escapedNames ? r.text(Tagextdfilename) : r.plain(Tagextdfilename);
        record.ExternalFollowID = r.text(Tagextfdid);
        // Seeding is marked for a restart only when the previous run ended abnormally, the
        // download is complete and its stored state is not the seeding one.
        record.RestartSeeding =
            load.abnormalEnd && record.State == StateDownloaded && record.extdstate != ExternalStateSeeding;
    }

    // A category that no longer exists is replaced by the default one. Without a window or its
    // categories there is nothing to check against, and the id stays as the file has it.
    if (IMainWindowServices *window = AppMainWindow();
        !FindCategoryNode(record.NodeID) && window && window->Categories())
        record.NodeID = TReservedNodeID::DefaultCategory;
    if (isRetiredFeed(record))
        record.SetURL(record.Referer);
    return true;
}

// Changes source only when the user accepts. Refusing moves the reserve copy to the recycle bin,
// so the same question does not come back at the next start. Without a main window nobody can
// answer, and both files are left alone.
void showReserveOfferOrDiscard(const QString &reservePath, QString &source)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    TMessageBox box;
    box.Icon = NoIcon;
    box.Caption = downloadListFileLanguageText(TLanguageSection::GeneralMessages, QuestionCaptionTextID);
    box.Text = FormatTemplate(downloadListFileLanguageText(TLanguageSection::UserMessages, ReserveOfferTextID),
                              source);
    box.Buttons = QStringLiteral("YES NO");
    box.DefaultButton = QStringLiteral("YES");
    box.CountdownSeconds = ReserveOfferSeconds;
    if (window->ShowMessageBox(box) == MessageBoxYes)
        source = reservePath;
    else
        DeleteToRecycleBin(reservePath);
}

} // namespace

// Replaces the last extension: "/d/list.xml" gives "/d/list.~ml". A dot counts only behind the
// last slash, so "/d.x/list" becomes "/d.x/list.~ml" and its folder's name is not cut.
QString reserveCopyPath(const QString &listPath)
{
    const qsizetype dot = listPath.lastIndexOf(u'.');
    const QString base = dot > listPath.lastIndexOf(u'/') ? listPath.left(dot) : listPath;
    return base + QStringLiteral(".~ml");
}

// The name must be an unused one, since QFile::copy refuses to write over an existing file.
QString backupCopyPath(const QString &listPath)
{
    return MakeUniqueFileName(listPath + QStringLiteral(".bak"));
}

// "/d/list.xml" gives "/d/a2/list/". The 4 is the length of the suffix that reserveCopyPath adds,
// so the two functions have to change together.
QString serviceFolderPath(const QString &listPath)
{
    const QString baseName = ExtractFileName(reserveCopyPath(listPath)).chopped(4);
    return ExtractFilePath(listPath) + QStringLiteral("a2/") + baseName + u'/';
}

void TDownloadFileList::Open(const QString &Path)
{
    CoreState().TotalSpeed = 0;
    ResetCounters();
    ListPath = Path;
    // The paths are settled before the load: chosenListSource already needs ReservePath to decide
    // which file to read.
    opened = true;
    ServiceFolder = serviceFolderPath(Path);
    QDir().mkpath(ServiceFolder);
    ReservePath = reserveCopyPath(Path);
    LoadFromFile(Path);
}

// True means that the target may be overwritten: it was copied before, or there is no file to
// lose. False means the copy failed, and storeListText then leaves the target alone.
bool TDownloadFileList::keepBackupCopy(const QString &target)
{
    if (BackedUpListFiles.contains(target) || !QFileInfo(target).isFile())
        return true;
    const QString backup = backupCopyPath(target);
    if (!QFile::copy(target, backup))
        return false;
    // The copy holds the same logins as the list, so it is limited to the user as well.
    QFile::setPermissions(backup, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Noted only after a successful copy, so that a failed one is tried again at the next save.
    // Once noted, further saves make no more copies of the same file.
    BackedUpListFiles.append(target);
    qWarning("List file %s kept as %s", qPrintable(target), qPrintable(backup));
    return true;
}

void TDownloadFileList::reportListFileProblem(const QString &text)
{
    qWarning("%s", qPrintable(text));
    // A problem that repeats with each save is logged every time but shown once; another problem
    // in between makes it show again. The text is remembered even when there is no window to show
    // it in.
    if (text == LastListFileProblem)
        return;
    LastListFileProblem = text;
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxWarning;
    box.Caption = downloadListFileLanguageText(TLanguageSection::GeneralMessages, NoticeCaptionTextID);
    box.Text = text;
    box.CountdownSeconds = ProblemNoticeSeconds;
    window->ShowMessageBox(box);
}

// An empty Path, or that of the current file, saves the list where it is; "reserve" writes the
// reserve copy; another path saves there and, once that has worked, makes it the list's own file.
// Reason receives the system's error text, which is empty when the failure has another cause.
bool TDownloadFileList::SaveToFile(const QString &Path, QString *Reason)
{
    // The notice waits inside its call, so a save can be asked for meanwhile. It is answered as
    // done, without writing.
    if (SaveNoticeOpen)
        return true;
    numberItems();
    const bool reserve = Path == QStringLiteral("reserve");
    const bool renaming = !reserve && !Path.isEmpty() && !IsSameFilePath(Path, ListPath);
    // Only the reserve copy can be refused here; the other two cases always get a target.
    const std::optional<QString> target = saveTarget(renaming || reserve ? Path : QString(), reserve);
    if (!target)
        return false;
    QStringList skipped;
    const QByteArray text = listText(skipped);
    QString reason;
    const TListSave save = storeListText(*target, text, reserve, !skipped.isEmpty(), reason);
    if (Reason)
        *Reason = reason;
    // Only a list whose file is there takes the new name: the next start still finds it where it was.
    if (renaming && save == TListSave::Written)
        moveToListFile(Path);
    if (save == TListSave::NoRoom)
        showFreeSpaceNotice(*target);
    else if (save == TListSave::Written && !skipped.isEmpty())
        reportListFileProblem(
            QStringLiteral("Left out of the list file %1 because it cannot be saved: %2. The "
                           "earlier file is kept beside it with the suffix \".bak\".")
                .arg(*target, skipped.join(QStringLiteral("; "))));
    CoreState().TotalSpeed = GetTotalSpeed();
    // Missing room counts as handled for a normal or reserve save, since the user has just been
    // told. A move to another file must really have been written to succeed, as the list otherwise
    // stays with the old one.
    return renaming ? save == TListSave::Written : save != TListSave::Failed;
}

// Brings ListIndex in line with the current order. Empty entries are passed over here and reported
// later by listText.
void TDownloadFileList::numberItems()
{
    for (size_t index = 0; index < Items.size(); ++index) {
        if (Items[index])
            Items[index]->ListIndex = qint32(index);
    }
}

std::optional<QString> TDownloadFileList::saveTarget(const QString &Path, bool reserve)
{
    if (reserve) {
        const QFileInfo listFile(ListPath);
        // After a load with errors the reserve copy may be the fuller of the two, so it must not
        // be replaced with what was rescued from the damaged list.
        if (!ReserveAllowed || loadedWithError || !listFile.isFile() ||
            listFile.size() <= ReserveMinListFileBytes)
            return std::nullopt;
        // The permission is used up by this one attempt, even if storeListText then finds the text
        // too short or the disk too full.
        ReserveAllowed = false;
        return ReservePath;
    }
    return Path.isEmpty() ? ListPath : Path;
}

void TDownloadFileList::moveToListFile(const QString &path)
{
    ListPath = path;
    followWithReserveCopy(reserveCopyPath(path));
    const QString folder = serviceFolderPath(path);
    // Without a service folder there is nothing parked to take along; with the same folder the
    // files would be copied onto themselves.
    if (ServiceFolder.isEmpty() || IsSameFilePath(folder, ServiceFolder))
        return;
    // QFile::copy does not create folders, so the new one has to exist before the loop.
    QDir().mkpath(folder);
    // The list file left behind still names these downloads: it keeps its parked control files too.
    const QDir parked(ServiceFolder);
    for (const QString &name : parked.entryList(QDir::Files))
        QFile::copy(parked.filePath(name), folder + name);
    ServiceFolder = folder;
}

// The list file left behind keeps its own reserve copy; one already at the new place belongs to the file the
// list replaced there.
void TDownloadFileList::followWithReserveCopy(const QString &reservePath)
{
    // Has to come before the removal below, which would otherwise delete the list's own reserve
    // copy.
    if (IsSameFilePath(reservePath, ReservePath))
        return;
    // QFile::copy does not overwrite, so the old file must go first. It goes even when the list
    // has no reserve copy yet, as it would otherwise be offered later as this list's.
    QFile::remove(reservePath);
    if (!ReservePath.isEmpty() && QFileInfo(ReservePath).isFile())
        QFile::copy(ReservePath, reservePath);
    ReservePath = reservePath;
}

// Builds the whole file in memory, so that a record that cannot be written is known before the
// disk is touched; the reasons collected in skipped make storeListText keep a backup copy first.
QByteArray TDownloadFileList::listText(QStringList &skipped)
{
    QByteArray text =
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DownloadList  Version=\"") +
        QByteArray::number(DownloadListVersion) + QByteArrayLiteral("\"\r\n   NextID=\"") +
        QByteArray::number(NextID) + QByteArrayLiteral("\">\r\n");
    for (const auto &record : Items) {
        if (const QString reason = invalidRecordReason(record.get()); !reason.isEmpty())
            skipped.append(reason);
        else if (!record->PluginUpdate) // its check lives only in memory: a restart drops the update
            writeRecord(text, *record, HasScheduled);
    }
    // The closing tag is also the mark of completeness: without it readHeader reports the file as
    // cut short.
    text += downloadListFileListClose + QByteArrayLiteral("\r\n");
    return text;
}

// A reader that has been set takes precedence over the system's answer.
std::optional<qint64> TDownloadFileList::FreeSpaceFor(const QString &folder) const
{
    return FreeSpaceReader ? FreeSpaceReader(folder) : systemFreeSpace(folder);
}

TDownloadFileList::TListSave TDownloadFileList::storeListText(const QString &target, const QByteArray &text,
                                                              bool reserve, bool recordsSkipped, QString &reason)
{
    {
        // The lock covers the check, the backup and the write, and ends with this block. The
        // message below waits for the user and must not hold up others that need the lock.
        QMutexLocker lock(&DownloadFilesLock());
        const QString folder = ExtractFilePath(target);
        const auto freeSpace = FreeSpaceFor(folder);
        // Room for twice the text is asked for, as the old file and the temporary one exist side
        // by side until the replacement: a text of 3 MB needs 6 MB. Unknown free space does not
        // stop the save.
        if (freeSpace && *freeSpace < 2 * qint64(text.size()))
            return TListSave::NoRoom;
        // A short list gains nothing from a reserve copy.
        if (reserve && text.size() < ReserveMinTextLength)
            return TListSave::Written;
        // A backup copy comes first when the new text holds less than the old file may: records
        // were left out now, or the file could not be read whole earlier. Other saves go straight
        // to the write.
        if (!(recordsSkipped || target == UndecodedListPath) || keepBackupCopy(target)) {
            reason = writeListFile(target, text);
            if (!reason.isEmpty()) {
                // Creates the folder in case its absence was the cause, so that a later save can
                // succeed; this one still counts as failed.
                QDir().mkpath(folder);
                return TListSave::Failed;
            }
            // The file now holds a list written whole, so later saves need no backup copy on its
            // account.
            if (target == UndecodedListPath)
                UndecodedListPath.clear();
            return TListSave::Written;
        }
    }
    reportListFileProblem(
        QStringLiteral("The list of downloads was not saved: %1 could not be kept as a backup copy first.")
            .arg(target));
    return TListSave::Failed;
}

void TDownloadFileList::showFreeSpaceNotice(const QString &target)
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    TMessageBox box;
    box.Icon = MessageBoxError;
    box.Caption = downloadListFileLanguageText(TLanguageSection::DownloadMessages, FreeSpaceCaptionTextID);
    box.Text = FormatTemplate(
        downloadListFileLanguageText(TLanguageSection::DownloadMessages, FreeSpaceTextID), target);
    box.CountdownSeconds = FreeSpaceNoticeSeconds;
    // A save asked while the notice waits would only ask again.
    SaveNoticeOpen = true;
    // The flag must be up for exactly as long as the box is open: left up afterwards, it would
    // make SaveToFile skip every later save.
    window->ShowMessageBox(box);
    SaveNoticeOpen = false;
}

void TDownloadFileList::LoadFromFile(const QString &Path)
{
    // A "Status" still filled at the first load means the previous run did not get to clear it. It
    // has to be read before the last step of this method writes "active", and a reload over
    // existing items does not count as a start.
    const bool abnormalEnd = Items.empty() && AppMainWindow() &&
                             !AppSettingsStore().ReadSetting(QStringLiteral("Status")).isEmpty();
    HasScheduled = false;
    Items.clear();
    Active.clear();
    External.clear();
    ResetCounters();
    NextID = 1;
    const QString source = chosenListSource(Path);
    TReadList read = readListFile(source, abnormalEnd);
    // Even when the user takes the reserve copy, it stays as it is for this run.
    const bool readWhole = read.Whole;
    if (!readWhole)
        read = weighedAgainstReserve(std::move(read), source, abnormalEnd);
    takeReadList(std::move(read));
    loadedWithError = !readWhole;
    // Comes after takeReadList, because pairs are found by id among the items of the list.
    LinkPairedDownloads(0);
    awaitConverterReports();
    showLoadedList();
    if (!CoreState().CreatingMainWindow)
        Schedule(true, 0);
    AppSettingsStore().WriteSetting(QStringLiteral("Status"), QStringLiteral("active"));
}

QString TDownloadFileList::chosenListSource(const QString &Path)
{
    QString source = Path;
    const QFileInfo listFile(Path);
    const QFileInfo reserveFile(ReservePath);
    if (!listFile.exists() || ReservePath.isEmpty() || !reserveFile.exists())
        return source;
    // A list file far smaller than its reserve copy lost its downloads (a crash while it was written).
    const qint64 reserveSize = reserveFile.size();
    const bool hadError = !AppSettingsStore().ReadSetting(QStringLiteral("HadError")).isEmpty();
    // A list of 350 bytes with a reserve copy of 25000 leads to the question; with a copy of 2000
    // it does so only after an earlier error. With finished downloads deleted automatically a
    // short list is normal, and nothing is asked.
    if (!(Options && Options->IAutomaticallyDeleteDownloaded) && listFile.size() < OfferReserveBelowBytes &&
        (reserveSize > OfferReserveAbove || (reserveSize > OfferReserveAboveAfterError && hadError)))
        showReserveOfferOrDiscard(ReservePath, source);
    return source;
}

TDownloadFileList::TReadList TDownloadFileList::readListFile(const QString &source, bool abnormalEnd)
{
    TReadList read;
    if (!QFileInfo::exists(source))
        return read;
    QFile file(source);
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = readable ? file.readAll() : QByteArray();
    const auto header = readable ? readHeader(bytes) : std::nullopt;
    // Either the file could not be read or it holds no list. A readable file of nothing but white
    // space counts as Empty: there is nothing in it to rescue, so it causes neither a backup copy
    // nor a message.
    if (!header) {
        read.Whole = false;
        read.Empty = readable && bytes.trimmed().isEmpty();
        read.Undecoded = !read.Empty;
        return read;
    }
    const QByteArrayView body =
        QByteArrayView(bytes).sliced(header->BodyStart, header->BodyEnd - header->BodyStart);
    readRecords(body, header->Version, header->Closed, abnormalEnd, read);
    // Ids that records already hold, trashed ones too, are never handed out again, whatever the header says.
    read.NextID = qint32(std::min<qint64>(std::max<qint64>(header->NextID, read.LargestID + 1),
                                          std::numeric_limits<qint32>::max()));
    return read;
}

void TDownloadFileList::readRecords(QByteArrayView body, int version, bool listClosed, bool abnormalEnd,
                                    TReadList &read)
{
    TLoadContext load;
    load.abnormalEnd = abnormalEnd;
    load.legacyEntities = version >= 2 && version <= 5;
    load.alphabetScrambler = version == 2 || version == 3;
    bool damaged = !listClosed;
    qsizetype from = 0;
    while (const auto span = nextRecordSpan(body, from, damaged)) {
        // Moved on before the first continue; otherwise a record that is passed over would be
        // found again without end.
        from = span->next;
        // The file ends inside this record: what it would load is only the start of it.
        if (span->runsToEnd && !listClosed)
            continue;
        auto record = std::make_unique<TDownloadFileData>(qint32(read.Items.size()), this, Options, false);
        if (!readRecord(TRecordReader(body.sliced(span->start, span->end - span->start), load.legacyEntities),
                        *record, load)) {
            // One unreadable record costs only itself: the rest is still loaded, and the damage
            // noted here leads to the backup copy and the message.
            damaged = true;
            continue;
        }
        // Taken before trashed records are sorted out, so that their ids count as used too.
        read.LargestID = std::max<qint64>(read.LargestID, record->ID);
        if (record->NodeID == TReservedNodeID::Trash) {
            // Only absolute names are passed on for deletion; a relative one would point to
            // wherever the program happens to run.
            if (record->FileName.startsWith(u'/'))
                read.TrashFiles.append(record->FileName);
            continue;
        }
        read.Items.push_back(std::move(record));
    }
    read.HasScheduled = load.hasScheduled;
    read.PasswordInAddress = load.passwordInAddress;
    read.Whole = !damaged;
}

TDownloadFileList::TReadList TDownloadFileList::weighedAgainstReserve(TReadList read, const QString &source,
                                                                      bool abnormalEnd)
{
    // The damaged file keeps the records it could not give: the first save keeps it as a backup copy.
    if (!read.Empty)
        UndecodedListPath = source;
    IMainWindowServices *window = AppMainWindow();
    if (window && !IsSameFilePath(source, ReservePath) && QFileInfo(ReservePath).isFile()) {
        TReadList reserve = readListFile(ReservePath, abnormalEnd);
        // The reserve copy is offered only when it gives more downloads: 30 against 12 leads to
        // the question, while 12 against 12 keeps what was read and reports the damage.
        if (reserve.Items.size() > read.Items.size()) {
            TMessageBox box;
            box.Icon = MessageBoxQuestion;
            box.Caption = downloadListFileLanguageText(TLanguageSection::GeneralMessages, QuestionCaptionTextID);
            box.Text = FormatTemplate(
                downloadListFileLanguageText(TLanguageSection::UserMessages, FullerReserveOfferTextID), source,
                QString::number(read.Items.size()), ReservePath, QString::number(reserve.Items.size()));
            box.Buttons = QStringLiteral("YES NO");
            box.DefaultButton = QStringLiteral("YES");
            box.CountdownSeconds = ReserveOfferSeconds;
            return window->ShowMessageBox(box) == MessageBoxYes ? std::move(reserve) : std::move(read);
        }
    }
    reportUnreadList(read, source);
    return read;
}

// Tells a file that gave nothing from one that gave only part of its records. An empty file is
// passed over in silence.
void TDownloadFileList::reportUnreadList(const TReadList &read, const QString &source)
{
    if (read.Undecoded)
        reportListFileProblem(QStringLiteral("The list of downloads %1 could not be read; it is left as it is "
                                             "and kept as a backup copy before the list is saved there.")
                                  .arg(source));
    else if (!read.Empty)
        reportListFileProblem(QStringLiteral("The list of downloads %1 could not be read whole (damaged or cut short): "
                                             "downloads it held may be left out. The file is kept as a backup "
                                             "copy before the list is saved there.")
                                  .arg(source));
}

// Makes the read list the current one. The records were numbered while reading, but their
// ListIndex is set again here so that it surely matches their final place.
void TDownloadFileList::takeReadList(TReadList read)
{
    Items = std::move(read.Items);
    for (size_t index = 0; index < Items.size(); ++index)
        Items[index]->ListIndex = qint32(index);
    NextID = read.NextID;
    HasScheduled = read.HasScheduled;
    deleteTrashedPartialFiles(read.TrashFiles);
    // The next save takes the passwords out of the file's addresses.
    if (read.PasswordInAddress)
        MarkModified();
}

// Only once every record is known: another one may still use a trashed download's partial file.
void TDownloadFileList::deleteTrashedPartialFiles(const QStringList &fileNames)
{
    // The names are collected while reading and handled here, after Items has been filled. A file
    // still used by a remaining download is left alone, together with its section backup.
    for (const QString &fileName : fileNames) {
        if (!PartialFileInUse(fileName)) {
            DeleteOwnPartialFile(fileName + PartialFileSuffix);
            DeleteOwnPartialFile(fileName + SectionBackupSuffix);
        }
    }
}

void TDownloadFileList::awaitConverterReports()
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    // Runs on a freshly read list, which holds no empty entries, so the records are used without a
    // test for null.
    for (const auto &record : Items)
        if (record->ConversionAwaited())
            window->AwaitConverterReport(record->ID);
}

void TDownloadFileList::showLoadedList()
{
    IMainWindowServices *window = AppMainWindow();
    if (!window)
        return;
    if (Options && Options->ISortByDateWhenAppStart)
        window->SortByDateAddedActionExecute();
    else
        window->RefreshDownloadRows();
    const bool newestFirst = Options && Options->IAddItemToBegin;
    // Selects the download added last: row 0 when new ones go to the top, otherwise the last row,
    // which is 4 for five downloads. It follows the sort or refresh, so the rows are already in
    // place.
    window->SelectDownloadRow(newestFirst ? 0 : int(Items.size()) - 1, false, true);
}

// Gives each video the id of the audio record that names it in pdvvid. PairID 0 links the whole
// list, as after a load; another value links one pair and stops at the first match from the end of
// the list.
void TDownloadFileList::LinkPairedDownloads(qint32 PairID)
{
    for (auto it = Items.rbegin(); it != Items.rend(); ++it) {
        TDownloadFileData *record = it->get();
        // PairedAudioID is not stored by writeRecord, only pdvvid is, so the link has to be
        // rebuilt from this side. Values below 1 name no partner, and records in the trash are not
        // linked.
        if (!record || isInTrash(*record) || record->pdvvid < 1 || (PairID != 0 && record->pdvvid != PairID))
            continue;
        // The video may be gone from the list while its audio remains; the audio record is then
        // left unlinked.
        if (TDownloadFileData *video = FindByID(record->pdvvid))
            video->PairedAudioID = record->ID;
        if (PairID != 0)
            return;
    }
}
