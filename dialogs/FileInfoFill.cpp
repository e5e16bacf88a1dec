/*
 * Prepares the window for one request, a new link or an existing record, and decides whether it is
 * shown or applied at once. Execute calls Fill, which clears the state of the previous request,
 * merges option tags into the request, fills the controls and returns how to go on. That order
 * matters: the tags set members the reset would wipe, and record or link values overwrite the
 * common defaults. An ApplyNow request skips most of the filling and keeps what the controls
 * already hold.
 */
#include "dialogs/FileInfoF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "widgets/DialogRules.h"
#include "dialogs/AddWindows.h"
#include "widgets/FormParts.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadTypes.h"
#include "downloads/Mirrors.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/HistoryFiles.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "foundation/URL.h"
#include "integration/ExternalDownloads.h"
#include "dialogs/GetTextIE.h"
#include "widgets/IMainForm.h"
#include "widgets/QualityTable.h"
#include "widgets/UrlOptionTags.h"
#include "services/MainWindowServices.h"

namespace {

constexpr qint32 musicCategory = 23;
// Index in PriorityComboBox, where entry 0 is high priority.
constexpr int normalPriorityEntry = 1;

// Hosts whose files want a referer of their own: the URL itself, or the host's home page.
const QStringList ownURLRefererHosts = {};
const QStringList homePageRefererHosts = {};
// The music-streaming site whose pages are downloaded as mp3.
const QStringList musicSiteHosts = {};

const QString urlHistory = QStringLiteral("URLComboBox");
const QString folderHistory = QStringLiteral("SaveToComboBox");

// Matches the host itself or a subdomain. The added dot keeps "myexample.org" from matching
// "example.org". The comparison is case-sensitive, so callers pass a lower-case host.
bool hostIn(const QString &host, const QStringList &hosts)
{
    for (const QString &listed : hosts) {
        if (host == listed || host.endsWith(u'.' + listed))
            return true;
    }
    return false;
}

bool hasNonASCII(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return true;
    }
    return false;
}

// The URL's file name when the URL spells it in UTF-8 (escaped or not); "" otherwise.
QString utf8FileName(const QString &url)
{
    // An address with neither a percent sign nor a non-ASCII character cannot yield such a name,
    // so it is not parsed.
    if (!url.contains(u'%') && !hasNonASCII(url))
        return QString();
    const QString name = TURL(url).FileName;
    // A plain ASCII name is reported as "", which leaves naming to the later steps.
    return hasNonASCII(name) ? name : QString();
}

// Header values from outside must not smuggle in further header lines.
void dropHeaderBreaks(QString &value, const char *what)
{
    // The whole value is dropped, not just the part after the break, and a NUL character counts as
    // a break too. The warning names the kind of value but does not print it.
    if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0))) {
        qWarning("The handed-over %s holds a line break and is not used", what);
        value.clear();
    }
}

// The value of the URL's "description=" parameter, decoded.
QString descriptionParameter(const QString &url)
{
    const qsizetype start = url.indexOf(QStringLiteral("description="), 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    // "description=" has 12 characters. From "?description=My%20file&x=1" the part "My%20file" is
    // cut out and then decoded.
    const qsizetype valueStart = start + 12;
    const qsizetype end = url.indexOf(u'&', valueStart);
    return URLDecode(url.mid(valueStart, end < 0 ? -1 : end - valueStart));
}

// Refilling an editable combo box disturbs its text: clear() empties it and the first added item
// becomes current. So the text is saved, the selection removed and the text put back last.
void setItemsKeepingText(QComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

} // namespace

// One match is enough: the magnet prefix, the parser's own verdict, or a file name ending in
// .torrent in any letter case.
bool IsTorrentURL(const QString &url)
{
    const TURL parsed(url);
    return url.startsWith(QStringLiteral("magnet:?")) || parsed.IsTorrentFile ||
           parsed.FileName.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive);
}

QString RemoveURLMarkers(const QString &url, QString &formatHint, bool &downloadSuffix)
{
    QString result = url;
    const QString suffix = QStringLiteral(".download");
    if (result.endsWith(suffix)) {
        result.chop(suffix.size());
        downloadSuffix = true;
    }
    if (result.contains(QStringLiteral("download=qk"))) {
        // The form with a following parameter goes first and keeps the question mark. Removing
        // "?download=qk" first would turn "?download=qk&a=1" into "&a=1", which is no query.
        result.replace(QStringLiteral("?download=qk&"), QStringLiteral("?"));
        result.remove(QStringLiteral("?download=qk"));
        result.remove(QStringLiteral("&download=qk"));
    }
    qsizetype hint = result.indexOf(QStringLiteral("&qkvq="));
    if (hint < 0)
        hint = result.indexOf(QStringLiteral("?qkvq="));
    if (hint >= 0) {
        // Both "&qkvq=" and "?qkvq=" are 6 characters long.
        const qsizetype valueStart = hint + 6;
        const qsizetype next = result.indexOf(u'&', valueStart);
        formatHint = result.mid(valueStart, next < 0 ? -1 : next - valueStart);
        // If another parameter follows, the separator before the marker stays for it; otherwise
        // the separator goes too.
        if (next >= 0)
            result.remove(hint + 1, next + 1 - (hint + 1));
        else
            result.truncate(hint);
    }
    return result;
}

QString StripWwwFromFolder(const QString &path)
{
    const qsizetype www = path.toLower().indexOf(QStringLiteral("www."));
    if (www < 0)
        return path;
    const qsizetype end = path.indexOf(u'/', www);
    const QString hostFolder = end < 0 ? path : path.left(end);
    if (QFileInfo(hostFolder).isDir())
        return path;
    return QString(path).remove(www, 4);
}

namespace {

// The text the user selected on the page that linked here becomes the comment, unless one is typed first.
// The drop basket switches this off while it hands text over.
void takeBrowserSelection(TFileInfoForm &form, IMainForm &mainForm, const QString &url)
{
    // Only a stored "0" switches this off. It is also skipped without a main window, without an
    // address, or when add dialogs are not shown.
    if (!AppContext().MainWindow || !mainForm.Options().IShowAddDialog || mainForm.CatchUrlsOpen() ||
        url.isEmpty() || AppSettingsStore().ReadSetting(QStringLiteral("UseAutoGetDescriptionFromIE")) == u"0")
        return;
    TGetSelectedTextFromIEThread::Start(&form, url);
}

} // namespace

// Returns the dialog result for a modal window and 0 in the other cases.
int TFileInfoForm::Execute(const TAddRequest &request)
{
    int result = 0;
    switch (Fill(request)) {
    case TFillResult::ApplyNow:
        ApplyDownload(StartFlag, true);
        break;
    case TFillResult::ApplySilently:
        // The silent path leaves Fill before the video controls are updated, so a quality from the
        // tags is put into the box here. -1 means none was given.
        if (VideoQuality >= 0)
            VideoQualityComboBox->setCurrentIndex(QualityCodeToIndex(VideoQuality));
        ApplyDownload(SilentStart, mainForm.Options().IShowAddDialog);
        break;
    case TFillResult::Show:
        Tag = 1;
        // exec() returns only after the window closes, while show() returns at once, so for a
        // modeless window the line after the switch runs while it is open.
        if (Modal)
            result = exec();
        else
            show();
        break;
    }
    SetInForceLook(CommentEdit, !CommentEdit->toPlainText().isEmpty() || CommentEdit->hasFocus());
    return result;
}

// The request is taken by value because the steps rewrite it: readOptionTags merges the tags, and
// fillNewDownload may supply a file name that ShowNameAndPanel then needs.
TFillResult TFileInfoForm::Fill(TAddRequest request)
{
    resetForExecute(request);
    const qint32 tagCategory = readOptionTags(request);
    // A name handed over by a browser or a link's tags comes from outside as a server's does.
    request.FileName = EscapeHiddenChars(request.FileName);
    // fillCommon is not run here, so category, referer and other choices stay as the controls hold
    // them.
    if (request.ApplyNow) {
        fillApplyNow(request);
        return TFillResult::ApplyNow;
    }
    fillCommon(request);
    if (PropertiesMode())
        fillFromRecord();
    else
        fillNewDownload(request, tagCategory);
    ShowNameAndPanel(request.FileName);
    PageFormatIds.clear();

    // SilentAdd gives way to the option to show add dialogs; ForceSilent and an open URL catcher
    // do not.
    if ((request.SilentAdd && !mainForm.Options().IShowAddDialog) || request.ForceSilent ||
        mainForm.CatchUrlsOpen())
        return TFillResult::ApplySilently;

    hintWhenWider(SaveToComboBox->lineEdit(), SaveToComboBox->currentText());
    hintWhenWider(RefererEdit, RefererEdit->text());
    placeOnScreen(request.OffsetPx);
    UpdateCaption();
    hideVideoControls();
    UpdateVideoControls(URLComboBox->currentText(), FormatHint, !PropertiesMode(), VideoQuality);
    VideoQualityComboBoxChange(false);
    if (mainForm.Options().IGetFileInfoSize)
        StartSizeProbe();
    // Comes late because fillCommon enables the name controls again and fillFromRecord decides
    // GroupMode, on which this call depends.
    SetTorrentMode(IsTorrent);
    MirrorActionsUpdate();
    return TFillResult::Show;
}

// The window can serve several requests, so what one of them left behind must not leak into the
// next. The timers stop first, before the state they belong to is cleared.
void TFileInfoForm::resetForExecute(const TAddRequest &request)
{
    Modal = !request.Modeless;
    MigTimer->stop();
    ThreadedTimer->stop();
    GroupMode = false;
    CommentEditTag = 0;
    SaveToComboBoxTag = 0;
    VideoQuality = -1;
    SizeLabel->hide();
    SizeLabel->clear();
    SizeLabel->setToolTip(QString());
    ProbeResultURL.clear();
    ProbeFileName.clear();
    ProbeRunning = false;
    ProbeMark = 0;
    ProbedURL.clear();
    ShownMainURLSource.clear();
    ThreadedTimerTag = 1;
    CategoryChangedByUser = false;
    CategoryFromTypedURL = false;
    SetInForceLook(SaveToComboBox, false);
    TaskId.clear();
    UserAgent.clear();
    SilentStart = true;
    setLowerPanel(false, true);
    SkinLink = false;
    LastOfBatch = request.LastOfBatch;
    PartialFile = request.PartialFile;
    UseAutoGetSizeCheckBox->setChecked(mainForm.Options().UseAutoGetSize);
    UseAutoGetSizeCheckBox->setEnabled(true);
    LocalUseZIPCheckBox->setEnabled(true);
    clearMirrors();
    SetMirrorsEnabled(true);
    FileExtension.clear();
    IsMp3 = false;
    DownloadSuffix = false;
    FormatHint.clear();
    clearFormatMenu();
    // fillApplyNow turns this off again when the request names its own folder.
    ReportFolderFailure = true;
    ReloadRecord.clear();
    // An unset LinkLogin differs from an empty one: takeLinkLogin sets an empty login to keep the
    // boxes' login away from a link.
    LinkLogin.reset();
    // Comes after DownloadSuffix was cleared above, or the pending mark would be lost.
    if (mainForm.TakeDownloadSuffixPending())
        DownloadSuffix = true;
}

// Merges option tags into the request and returns the category they name. The tags come from the
// first source that has them: a save folder starting with "<rID>", then OptionsText, then the
// hand-over value.
qint32 TFileInfoForm::readOptionTags(TAddRequest &request)
{
    QString tags;
    if (request.SaveFolder.startsWith(QStringLiteral("<rID>"))) {
        tags = request.SaveFolder;
        // Such a save folder is really a tag string, so it is cleared to keep it from being used
        // as a path.
        ReloadRecord = request.SaveFolder;
        request.SaveFolder.clear();
    } else if (!OptionsText.isEmpty()) {
        tags = OptionsText;
    } else {
        tags = handOverValue(QStringLiteral("AddingURLOptions"));
    }
    TUrlOptions options;
    // The options start out with the request's values, so whatever the parser leaves alone is
    // copied back unchanged.
    options.URL = request.URL;
    options.Referer = request.Referer;
    options.Description = request.Comment;
    options.SavePath = request.SaveFolder;
    options.FileName = request.FileName;
    options.User = request.User;
    options.Password = request.Password;
    options.SectionsLimit = request.MaxSections;
    // A priority of -1 turns into 255 here, which is still outside the 0 to 3 that fillNewDownload
    // accepts, so the normal priority stays.
    options.Priority = quint8(request.Priority);
    options.Cookies = request.Cookies;
    options.Hidden = request.ForceSilent ? 1 : 0;
    options.Start = 1;
    options.Mirrors = request.MirrorsText;
    options.VideoQuality = -1;
    mainForm.ParseUrlOptions(tags, options);

    request.URL = options.URL;
    request.Referer = options.Referer;
    request.Comment = options.Description;
    request.SaveFolder = options.SavePath;
    request.FileName = options.FileName;
    request.User = options.User;
    request.Password = options.Password;
    request.MaxSections = options.SectionsLimit;
    request.Priority = options.Priority;
    request.Cookies = options.Cookies;
    request.ForceSilent = options.Hidden != 0;
    request.MirrorsText = options.Mirrors;
    SilentStart = options.Start != 0;
    VideoQuality = options.VideoQuality;
    IsMp3 = options.IsMp3;
    FileExtension = options.FileExtension;
    TaskId = options.TaskID;
    UserAgent = options.UserAgent;
    if (!options.PostData.isEmpty()) {
        // The body is stored together with its address; takePostData uses it later only if the
        // window's address is still the same.
        setHandOverValue(QStringLiteral("PostURL"), request.URL);
        setHandOverValue(QStringLiteral("PostData"), options.PostData);
        request.UsePostData = true;
    }
    // Checked after the merge, because the tags can supply these values as well.
    dropHeaderBreaks(request.Referer, "referer");
    dropHeaderBreaks(request.Cookies, "cookie");
    dropHeaderBreaks(UserAgent, "user agent");
    const QString portalHost = PortalSite().PortalHost;
    // Only new downloads lose a portal referer. The empty-host test is needed because contains()
    // is true for an empty string and would clear any referer.
    if (!request.DownloadData && !portalHost.isEmpty() && request.Referer.contains(portalHost, Qt::CaseInsensitive))
        request.Referer.clear();
    // Tags count for one request, so the stored text is used up here rather than left for the next
    // link.
    if (OptionsText.isEmpty())
        takeHandOverValue(QStringLiteral("AddingURLOptions"));
    else
        OptionsText.clear();
    Cookies = request.Cookies;
    DeleteIfError = request.DeleteIfError;
    return options.Category;
}

// Puts the next link into controls that were filled before, replacing address, name, comment and,
// if need be, the folder.
void TFileInfoForm::fillApplyNow(const TAddRequest &request)
{
    if (!request.SaveFolder.isEmpty())
        ReportFolderFailure = false;
    // Must be read before showMainURL overwrites the box, as the folder test below compares
    // against it.
    const QString previousURL = URLComboBox->currentText();
    const QString url = request.URL.trimmed();
    showMainURL(url);
    takeLinkLogin(request);
    NameEdit->setText(request.FileName);
    // In mode 4 the folder derives from the address. If the box still holds the folder of the
    // previous address, it moves on to that of the new one; this takes precedence over a folder in
    // the request.
    if (mainForm.Options().UseSubFolderType == 4 &&
        SaveToComboBox->currentText() == subFolderFor(previousURL))
        SaveToComboBox->setEditText(subFolderFor(url));
    else if (!request.SaveFolder.isEmpty())
        SaveToComboBox->setEditText(request.SaveFolder);
    CommentEdit->setPlainText(request.Comment);
    if (request.FileName.isEmpty())
        NameEdit->setText(utf8FileName(url));
}

// A link keeps the login its address holds; the login boxes were applied for an address of their own, and
// their login goes with no link of another origin.
void TFileInfoForm::takeLinkLogin(const TAddRequest &request)
{
    const TURL address(request.URL);
    if (!request.User.isEmpty() || !request.Password.isEmpty() || address.HasUserInfo)
        LinkLogin = TLinkLogin{request.User, request.Password};
    else if (!SameOrigin(address, TURL(BoxesLoginURL)))
        LinkLogin = TLinkLogin{};
}

// Sets what new links and records have in common. The defaults written here are overwritten
// afterwards by fillFromRecord or fillNewDownload.
void TFileInfoForm::fillCommon(const TAddRequest &request)
{
    AwaitingApply = true;
    ApplyLanguage();
    UseYtdl = false;
    VideoTabChosen = false;
    AdditionalPageControl->setEnabled(false);
    LocalUseZIPCheckBox->setChecked(false);
    PriorityLabel->setEnabled(true);
    PriorityComboBox->setEnabled(true);
    // Has to be set before the code below, which dereferences it in properties mode.
    DownloadData = request.DownloadData;
    if (PropertiesMode()) {
        UseAutoGetSizeCheckBox->setEnabled(false);
        LocalUseZIPCheckBox->setEnabled(false);
        const TMyNodeList *list = categories();
        // A finished download has no use for a priority, except below the AutoUpdateRoot node.
        // Without a category list the exception does not apply.
        if (DownloadData->State == StateDownloaded &&
            !(list && list->IsDescendantOf(DownloadData->NodeID, TReservedNodeID::AutoUpdateRoot))) {
            PriorityLabel->setEnabled(false);
            PriorityComboBox->setEnabled(false);
        }
    }
    QString url = request.URL.trimmed();
    // A referer never goes out with a login, so its password has nothing to keep it for.
    RefererEdit->setText(URLWithoutPassword(request.Referer));
    if (!PropertiesMode() && url.isEmpty())
        url = takeURLFromClipboard();
    if (!url.startsWith(QStringLiteral("magnet:?")) &&
        url.contains(QStringLiteral("%3A%2F%2F"), Qt::CaseInsensitive))
        url = URLDecodePastLogin(url);
    // Runs after the decoding, so that markers which were escaped are recognised too.
    url = RemoveURLMarkers(url, FormatHint, DownloadSuffix);
    const QString host = TURL(url).Host.toLower();
    // A format hint found in the address takes precedence over the one by host.
    if (FormatHint.isEmpty() && hostIn(host, musicSiteHosts))
        FormatHint = QStringLiteral("mp3");
    // The password stays with the address (mainURL puts it back); the screen never shows it.
    showMainURL(url);
    // Read back from the box, since the shown text can differ from url by the hidden password.
    LastURLText = URLComboBox->currentText();
    if (hostIn(host, ownURLRefererHosts))
        RefererEdit->setText(URLWithoutPassword(url));
    else if (hostIn(host, homePageRefererHosts))
        RefererEdit->setText(TURL(url).Protocol + QStringLiteral("://") + host + u'/');
    // Downloads of an external downloader get the same reduced window as torrents.
    IsTorrent = IsTorrentURL(url) || ForExternalDownload();
    if (mainForm.Options().UseZIP && mainForm.Options().UseZIPFireMode && !PropertiesMode() &&
        TURL(url).LowerFileName.endsWith(QStringLiteral(".zip")))
        LocalUseZIPCheckBox->setChecked(true);
    // A group or an external download may have disabled these the last time; fillFromRecord does
    // so again where needed.
    for (QWidget *control : {static_cast<QWidget *>(URLComboBox), static_cast<QWidget *>(SaveToComboBox),
                             static_cast<QWidget *>(ChangeDirSpeedButton), static_cast<QWidget *>(URLLabel),
                             static_cast<QWidget *>(NameLabel), static_cast<QWidget *>(NameEdit)})
        control->setEnabled(true);
    UseMaxSectionsCheckBox->setChecked(false);
    loadHistories();
    CommentEdit->clear();
    NameEdit->clear();
    fillLogin(request.User, request.Password);
    PriorityComboBox->setCurrentIndex(normalPriorityEntry);
    setWindowTitle(NewCaption);
    UseMaxSectionsCheckBoxClick(false);
    const bool reportOptOut = !(mainForm.Options().dontSendLinks);
    GroupBoxQKTop->setVisible(reportOptOut);
    GroupBoxQKTop->setEnabled(reportOptOut);
    DontSendToQKTopCheckBox->setEnabled(true);
    DontSendToQKTopCheckBox->setChecked(false);
}

QString TFileInfoForm::takeURLFromClipboard() const
{
    if (!AppContext().MainWindow)
        return QString();
    const QString text = AppContext().MainWindow->ClipboardText().trimmed();
    // A copied address that another add window already took (the clipboard watch is quicker than a click on
    // Add, or slower) is left to it: one address, one window.
    if (TURL(text).Valid)
        return !isVisible() && mainForm.AddWindows().IsAdding(text) ? QString() : text;
    const QFileInfo file(text);
    if (text.startsWith(u'/') && text.endsWith(QStringLiteral(".torrent"), Qt::CaseInsensitive) && file.isFile())
        return QUrl::fromLocalFile(file.absoluteFilePath()).toString();
    return QString();
}

// The address is already in its box when this runs, so the lists are replaced without touching the
// text.
void TFileInfoForm::loadHistories()
{
    const QString dir = AppContext().TempDir;
    QStringList urls;
    LoadHistoryFile(dir, urlHistory, urls, false);
    setItemsKeepingText(URLComboBox, urls);
    FillCategories(TReservedNodeID::DefaultCategory);
    QStringList folders;
    LoadHistoryFile(dir, folderHistory, folders, mainForm.TakeFirstFolderHistoryLoad());
    setItemsKeepingText(SaveToComboBox, folders);
}

void TFileInfoForm::fillLogin(const QString &user, const QString &password)
{
    // Either half is enough to count as a login, so a password without a user name also checks the
    // box.
    const bool login = !user.isEmpty() || !password.isEmpty();
    UserEdit->setText(user);
    PasswordEdit->setText(password);
    SetLoginState(login, true);
}

// A group stands for several downloads, so its record is not asked.
bool TFileInfoForm::ForExternalDownload() const
{
    return PropertiesMode() && !GroupMode && IsExternalDownload(*DownloadData);
}

// Overwrites the common defaults with the stored values of a download, or of a group, which is
// recognised by a special address in its record.
void TFileInfoForm::fillFromRecord()
{
    const TDownloadFileData &record = *DownloadData;
    // Set first, because ForExternalDownload and the branches below depend on it.
    GroupMode = record.URL == GroupPropertiesURL;
    setWindowTitle(GroupMode ? GroupCaption : PropertiesCaption);
    StartSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    LaterSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    if (GroupMode) {
        for (QWidget *control : {static_cast<QWidget *>(URLLabel), static_cast<QWidget *>(URLComboBox),
                                 static_cast<QWidget *>(NameLabel), static_cast<QWidget *>(NameEdit)})
            control->setEnabled(false);
        SetMirrorsEnabled(false);
        SetInForceLook(URLComboBox, false);
    } else {
        // The password stays with the download (mainURL puts it back); the screen never shows it.
        showMainURL(record.OwnURL());
        LastURLText = URLComboBox->currentText();
    }
    // The external downloader owns the address and the folder of its downloads: shown, never changed here.
    if (ForExternalDownload())
        for (QWidget *control : {static_cast<QWidget *>(URLComboBox), static_cast<QWidget *>(SaveToComboBox),
                                 static_cast<QWidget *>(ChangeDirSpeedButton)})
            control->setEnabled(false);
    UseYtdl = record.uytdl != 0;
    SelectCategory(record.NodeID);
    SaveToComboBox->setEditText(record.SaveDir);
    CommentEdit->setPlainText(record.Comment);
    NameEdit->setText(record.SaveAs);
    RefererEdit->setText(URLWithoutPassword(record.Referer));
    UserEdit->setText(record.User);
    PasswordEdit->setText(record.Password);
    SetLoginState(record.UseLogin == LoginGiven, true);
    // Maps the stored priority to a list entry: 0 to entry 1 (normal), 1 to entry 0 (high), 3 to
    // entry 2. A stored 2, or anything from 4 up, leaves the box without a selection.
    const int priorityEntry[] = {1, 0, -1, 2};
    PriorityComboBox->setCurrentIndex(record.Priority < 4 ? priorityEntry[record.Priority] : -1);
    // A record may have no mirrors object; an empty text then stands for no mirrors.
    SetMirrorsFromText(record.Mirrors ? record.Mirrors->GetAsText() : QString());
    FillProxyCombo(record.ProxyID);
    // Stored types count from 1 and entries from 0, so a stored 0 selects nothing.
    FTPoverSSLComboBox->setCurrentIndex(int(record.FTPSSLType) - 1);
    DontSendToQKTopCheckBox->setEnabled(record.stodt != -1);
    DontSendToQKTopCheckBox->setChecked(record.stodt == 2);
}

// Chooses folder, category and the other values for a new link. For the folder, one named in the
// request beats that of a tag category, which beats the skins folder, the sub-folder option and
// the default folder.
void TFileInfoForm::fillNewDownload(TAddRequest &request, qint32 tagCategory)
{
    const QString url = URLComboBox->currentText();
    SkinLink = url.toLower().contains(QStringLiteral("&skin=qk"));
    bool categoryChosen = false;
    if (request.SaveFolder.isEmpty() && tagCategory <= 0) {
        if (SkinLink) {
            SaveToComboBox->setEditText(mainForm.SkinsFolder());
            StartBlink(10);
        } else if (url.isEmpty()) {
            SaveToComboBox->setEditText(mainForm.Options().DefaultSaveFolder);
        } else {
            // Category rules apply only in mode 1, for which subFolderFor returns "". The folder
            // set by a matching rule therefore stays, and the default is used only if no rule
            // matched.
            categoryChosen = mainForm.Options().UseSubFolderType == 1 && applyCategoryRules(url);
            const QString subFolder = subFolderFor(url);
            if (!subFolder.isEmpty())
                SaveToComboBox->setEditText(subFolder);
            else if (!categoryChosen)
                SaveToComboBox->setEditText(mainForm.Options().DefaultSaveFolder);
        }
    }
    // The tags may name a category that is not in the list; it is then ignored.
    if (tagCategory > 0 && CategoryComboBoxEx->findData(tagCategory) >= 0) {
        SelectCategory(tagCategory);
        takeCategoryFolder(tagCategory);
    }
    // Written after the category's folder so that an explicit folder has the last word.
    if (!request.SaveFolder.isEmpty())
        SaveToComboBox->setEditText(request.SaveFolder);
    InitialSaveTo = SaveToComboBox->currentText();

    if (!request.Comment.isEmpty())
        CommentEdit->setPlainText(request.Comment);
    else if (CommentEdit->toPlainText().isEmpty())
        CommentEdit->setPlainText(descriptionParameter(url));
    // The name goes into the name box with the lower panel.
    if (request.FileName.isEmpty())
        request.FileName = utf8FileName(url);
    // Limits outside 1 to 8 are ignored. The entries start at 1, so a limit of 3 selects index 2.
    // The box must be checked before the handler runs, or the handler would put the default count
    // back.
    if (request.MaxSections >= 1 && request.MaxSections <= 8) {
        UseMaxSectionsCheckBox->setChecked(true);
        MaxSectionsComboBox->setCurrentIndex(request.MaxSections - 1);
        UseMaxSectionsCheckBoxClick(true);
    }
    // Unlike in fillFromRecord, priority 2 shows as normal here instead of leaving the box blank.
    const int priorityEntry[] = {1, 0, 1, 2};
    if (request.Priority >= 0 && request.Priority < 4)
        PriorityComboBox->setCurrentIndex(priorityEntry[request.Priority]);
    RunParams = request.RunParams;

    const QString lower = URLComboBox->currentText().toLower();
    for (const QString &marker : {QStringLiteral("?download=qk"), QStringLiteral("?download=vaq")}) {
        const qsizetype cut = lower.indexOf(marker);
        if (cut >= 0) {
            URLComboBox->setEditText(URLComboBox->currentText().left(cut));
            break;
        }
    }
    // Called once the address has its final form, as the cut above may have changed it.
    URLComboBoxChange(true);
    SetMirrorsFromText(request.MirrorsText);
    FillProxyCombo(0);
    FTPoverSSLComboBox->setCurrentIndex(0);
    // Cleared first, because takePostData assigns only on a match and a body from an earlier link
    // would otherwise remain.
    PostData.clear();
    takePostData(request.UsePostData);
    if (categoryChosen)
        StartBlink(0);
    // Applies only if neither rules, tags nor the request settled category or folder. The change
    // handler runs just in modes 0 and 1; in the others the folder already set stays.
    if (SelectedCategoryID() == TReservedNodeID::DefaultCategory && !categoryChosen && tagCategory <= 0 &&
        request.SaveFolder.isEmpty()) {
        SelectCategory(mainForm.CategoryForNewDownload());
        const qint32 mode = mainForm.Options().UseSubFolderType;
        if (mode == 0 || mode == 1)
            CategoryComboBoxExChange(false);
    }
    takeBrowserSelection(*this, mainForm, URLComboBox->currentText());
}

// The category rules of the URL masks and the file extensions; true when they chose a category.
bool TFileInfoForm::applyCategoryRules(const QString &url)
{
    const TMyNodeList *list = categories();
    if (!list)
        return false;
    QString saveTo;
    // The address mask is tried first, then the extension of the file name, then the extension
    // given by the tags. An id below 2 means no match, and each later search runs only in that
    // case.
    qint32 id = list->FindNodeByURLMask(url, saveTo);
    const QString name = TURL(url).FileName;
    // The search wants the extension without its dot: "a.tar.gz" is looked up as "gz".
    if (const qsizetype dot = name.lastIndexOf(u'.'); id < 2 && dot >= 0)
        id = list->FindNodeByExtension(name.mid(dot + 1), saveTo);
    if (id <= 1 && !FileExtension.isEmpty())
        id = list->FindNodeByExtension(FileExtension, saveTo);
    if (id != musicCategory)
        MayTakeMusicCategory = true;
    if (id <= 1)
        return false;
    SelectCategory(id);
    // saveTo was filled by the search that found the category.
    SaveToComboBox->setEditText(saveTo);
    return true;
}

// The folder that the sub-folder option gives a URL; "" for the modes without a folder of their own.
QString TFileInfoForm::subFolderFor(const QString &url) const
{
    // The parts below are joined without a separator, so this relies on NormalizeDir ending the
    // folder with one.
    const QString defaultFolder = NormalizeDir(mainForm.Options().DefaultSaveFolder);
    switch (mainForm.Options().UseSubFolderType) {
    case 2:
        return DatedSubfolder(defaultFolder, QStringLiteral("yyyy_mm_dd"));
    case 4:
        return StripWwwFromFolder(defaultFolder + URLToSubfolderPath(url, true));
    case 5: {
        const QString host = TURL(url).Host;
        return host.isEmpty() ? defaultFolder : StripWwwFromFolder(defaultFolder + NormalizeDir(host));
    }
    default:
        return QString();
    }
}

void TFileInfoForm::takePostData(bool usePostData)
{
    if (!usePostData)
        return;
    // Both values are taken before the comparison, so a body meant for another address is
    // discarded instead of waiting for a later link.
    const QString postURL = takeHandOverValue(QStringLiteral("PostURL"));
    const QString body = takeHandOverValue(QStringLiteral("PostData"));
    const QString url = mainURL();
    if (!url.isEmpty() && postURL == url)
        PostData = body;
}

// Centres the window only the first time; afterwards it stays where it was left. The offset is
// added on each call, so it accumulates. A 600x400 window on a 1920x1080 screen goes to (660,
// 330), and an offset of 20 makes that (680, 350).
void TFileInfoForm::placeOnScreen(int offset)
{
    if (!Centred) {
        // The main form is known only by its interface, so the cast finds out whether it is a
        // widget with a screen. If not, the primary screen serves, and without a screen a fixed
        // 1024x768 area.
        const QWidget *mainWindow = dynamic_cast<const QWidget *>(&mainForm);
        QScreen *screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        const QSize size = frameGeometry().size();
        move(area.left() + int(std::lround(area.width() / 2.0 - size.width() / 2.0)),
             area.top() + int(std::lround(area.height() / 2.0 - size.height() / 2.0)) - 10);
        Centred = true;
    }
    move(pos() + QPoint(offset, offset));
}
