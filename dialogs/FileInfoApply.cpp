/*
 * Carries out the file info window's OK and Later buttons: the fields are checked and turned into
 * either changed properties of existing downloads or one new download for the list. ApplyDownload
 * is the common path: it settles the URL, then the folder, and then branches to applyProperties or
 * addNewDownload. Both branches hide the window before any file is moved, and a failed move shows
 * it again with nothing applied or added. The checks write their corrected text back into the
 * boxes and leave results in members such as ExistingFile and PartialFile, which the later steps
 * read, so their order matters. finishApplying ends both branches.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include "dialogs/FileInfoF.h"
#include "widgets/FormParts.h"
#include "dialogs/SettingBoxes.h"
#include "dialogs/VideoChoices.h"
#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/FileMoves.h"
#include "downloads/MyNodes.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/HistoryFiles.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/ProxyList.h"
#include "foundation/TagStrings.h"
#include "foundation/URL.h"
#include "widgets/IMainForm.h"
#include "services/IntegrationServices.h"
#include "services/MainWindowServices.h"
#include "transfer/PartialFileNames.h"

namespace {

// Passed to done() after a successful apply; Later in properties mode ends a modal window with 2
// instead, so a caller can tell them apart.
constexpr int fileInfoApplyResultApplied = 1;
constexpr int messageSeconds = 30;
constexpr int fileInfoApplyHistoryEntries = 20;
// The longest path Linux takes, in bytes of UTF-8 with its terminating zero.
constexpr int pathLimitBytes = 4096;

// Without a main window service nothing is shown and the answer is MessageBoxCancel, so callers
// that ask a question must test for YES and treat everything else as a refusal.
int showMessage(int icon, const QString &caption, const QString &message, const QString &buttons = QStringLiteral("OK"))
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return MessageBoxCancel;
    TMessageBox box;
    box.Icon = icon;
    box.Caption = caption;
    box.Text = message;
    box.CountdownSeconds = messageSeconds;
    box.Buttons = buttons;
    // The first word of the button list becomes the default, so "YES NO" preselects YES; the order
    // of the words in buttons matters.
    box.DefaultButton = buttons.section(u' ', 0, 0);
    box.StayOnTop = true;
    return window->ShowMessageBox(box);
}

// Reports false when there is no main window service, so the Alt and Shift shortcuts of a new
// download then have no effect.
bool modifierDown(TModifierKey key)
{
    return AppContext().MainWindow && AppContext().MainWindow->IsModifierKeyDown(key);
}

// Cuts the playlist parameter out of a video page's URL, keeping the video's own "v" parameter.
QString removePlaylistParameter(QString url)
{
    // With "&list=" something precedes the list, so the text before it stays valid:
    // "watch?v=a&list=P&index=2" becomes "watch?v=a". Whatever follows the list goes too, unless a
    // "&v=" comes later; then the text resumes there, and "watch?x=1&list=P&v=a" becomes
    // "watch?x=1&v=a".
    qsizetype start = url.indexOf(QLatin1String("&list="), 0, Qt::CaseInsensitive);
    if (start < 0) {
        start = url.indexOf(QLatin1String("?list="), 0, Qt::CaseInsensitive);
        if (start < 0)
            return url;
        // Here the list is the first parameter and its question mark is cut with it, so the video
        // parameter has to take over that role: "watch?list=P&v=a" becomes "watch?v=a".
        url.replace(QLatin1String("&v="), QLatin1String("?v="), Qt::CaseInsensitive);
        const qsizetype video = url.indexOf(QLatin1String("?v="), start + 1, Qt::CaseInsensitive);
        return video < 0 ? url.left(start) : url.left(start) + url.mid(video);
    }
    const qsizetype video = url.indexOf(QLatin1String("&v="), start + 1, Qt::CaseInsensitive);
    return video < 0 ? url.left(start) : url.left(start) + url.mid(video);
}

// Looks for the same two spellings that removePlaylistParameter cuts, also ignoring case, so a
// true result means there is something to remove.
bool hasPlaylistParameter(const QString &url)
{
    const QString lower = url.toLower();
    return lower.contains(QLatin1String("&list=")) || lower.contains(QLatin1String("?list="));
}

// A move that failed is reported; the file stays where it was.
bool movedOrSaid(const TFileMove &move, const IMainForm &mainForm)
{
    // Tests nothing but the failure flag, so a move that had nothing to do passes as well.
    if (!move.Failed)
        return true;
    showMessage(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::DownloadMessages, 20111),
                mainForm.LanguageText(TLanguageSection::DownloadMessages, 20112)
                    .replace(QLatin1String("%1"), move.Source)
                    .replace(QLatin1String("%2"), move.Target));
    return false;
}

// Tells whether the plugin is enabled at all, not whether the download in this window belongs to
// it; ForExternalDownload and extdid are asked for that.
bool externalDownloaderActive()
{
    return AppContext().Integration && AppContext().Integration->IsPluginEnabled(ExternalDownloaderPlugin);
}

// The local ".torrent" file that text names, as a path or a "file:" URL; empty when it names none.
QString localTorrentPath(const QString &text)
{
    // The file must exist as a regular file, so a web address ending in ".torrent" gives an empty
    // result and is handled as an ordinary URL.
    const QString path = text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(text).toLocalFile() : text;
    if (!path.endsWith(QLatin1String(".torrent"), Qt::CaseInsensitive) || !QFileInfo(path).isFile())
        return {};
    return path;
}

} // namespace

void TFileInfoForm::LaterSpeedButtonClick()
{
    // For a new download Later means adding it paused, since addNewDownload sets AddPaused to the
    // opposite of start. In properties mode it closes the window without applying the fields.
    if (!PropertiesMode()) {
        ApplyDownload(false, true);
        return;
    }
    if (Modal)
        done(2);
    else
        close();
}

void TFileInfoForm::OKActionExecute()
{
    URLComboBoxChange(false);
    ApplyDownload(true, true);
}

// Needed because applying hides the window before files are moved, and a check may also run while
// it is hidden. A null widget brings the window up and leaves the focus alone.
void TFileInfoForm::showForCorrection(QWidget *faulty)
{
    if (!isVisible())
        show();
    if (faulty)
        faulty->setFocus(Qt::OtherFocusReason);
}

void TFileInfoForm::ApplyDownload(bool Start, bool UpdateExisting)
{
    TProgrammOptions &options = mainForm.Options();
    // The timer is stopped and the probe mark reset first, so that the timer does not fire while
    // the fields are being read and applied.
    ThreadedTimer->stop();
    ProbeMark = 0;
    StartFlag = Start;
    AwaitingApply = false;
    // Stored before the checks, so this setting is kept even when the URL or folder is then
    // refused.
    if (UseAutoGetSizeCheckBox->isChecked() != options.UseAutoGetSize) {
        options.UseAutoGetSize = UseAutoGetSizeCheckBox->isChecked();
        options.Save();
    }

    // A download of the external downloader keeps its recorded folder and skips both checks and
    // both histories.
    const bool external = ForExternalDownload();
    QString folder = external ? DownloadData->SaveDir : QString();
    // The URL is checked first, and a refused URL ends the apply before checkFolder can create a
    // folder or change the default one.
    if (!external && (!normaliseURL() || !checkFolder(folder)))
        return;

    const QString mirrors = MirrorsText();

    if (!external) {
        AddToHistoryFile(AppContext().TempDir, QStringLiteral("SaveToComboBox"), folder,
                         fileInfoApplyHistoryEntries);
        AddToHistoryFile(AppContext().TempDir, QStringLiteral("URLComboBox"),
                         URLComboBox->currentText().trimmed(), fileInfoApplyHistoryEntries);
    }

    if (PropertiesMode())
        applyProperties(folder, mirrors);
    else
        addNewDownload(Start, UpdateExisting, folder, mirrors);
}

bool TFileInfoForm::normaliseURL()
{
    QString url = URLComboBox->currentText();
    // Cleared on each attempt so that a torrent file found by an earlier, corrected attempt is not
    // handed to addNewDownload as FileName.
    ExistingFile.clear();
    const bool external = externalDownloaderActive();
    if (external) {
        const QString torrent = localTorrentPath(url.trimmed());
        if (!torrent.isEmpty())
            url = QUrl::fromLocalFile(torrent).toString();
    } else if (isVisible() && !url.trimmed().startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive)) {
        // Encoding is applied only when the host is plain ASCII and the wide characters therefore
        // sit elsewhere in the URL; a host with national letters leaves the text as typed.
        const TURL parsed(url.trimmed());
        const bool asciiHost = std::all_of(parsed.Host.cbegin(), parsed.Host.cend(),
                                           [](QChar c) { return c.unicode() < 128; });
        const bool wideText = std::any_of(url.cbegin(), url.cend(), [](QChar c) { return c.unicode() > 128; });
        if (asciiHost && wideText)
            url = EncodeNonASCIIURL(url);
    }
    // Taken before quotes are stripped and the secure FTP schemes rewritten, so it can differ from
    // the text that finally stands in the box.
    ProbeResultURL = url.trimmed();
    // A group is not held to a valid URL; applyProperties uses the record's own URL for it anyway.
    if (GroupMode) {
        URLComboBox->setEditText(url);
        return true;
    }
    url = url.trimmed();
    // The size test keeps a lone quotation mark from counting as both the opening and the closing
    // one, which would ask mid() for a negative length.
    if (url.size() > 1 && url.startsWith(u'"') && url.endsWith(u'"'))
        url = url.mid(1, url.size() - 2).trimmed();
    if (url.startsWith(QLatin1String("ftpes://"), Qt::CaseInsensitive)) {
        url = QStringLiteral("ftp://") + url.mid(8);
        FTPoverSSLComboBox->setCurrentIndex(2);
    } else if (url.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive)) {
        url = QStringLiteral("ftp://") + url.mid(7);
        FTPoverSSLComboBox->setCurrentIndex(4);
    }
    URLComboBox->setEditText(url);
    // Only the external downloader fetches magnet links.
    const TURL parsed(url);
    if (parsed.Valid && (parsed.Protocol != QLatin1String("magnet") || external))
        return true;
    if (external) {
        // Text that does not parse as a URL may still name a torrent file on disk; its path is
        // kept in ExistingFile and reaches the new download as FileName.
        ExistingFile = localTorrentPath(url);
        if (!ExistingFile.isEmpty())
            return true;
    }
    showForCorrection(URLComboBox);
    showMessage(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::UserMessages, 14110),
                mainForm.LanguageText(TLanguageSection::UserMessages, 14111));
    return false;
}

bool TFileInfoForm::checkFolder(QString &folder)
{
    TProgrammOptions &options = mainForm.Options();
    const QString typed = SaveToComboBox->currentText().trimmed();
    if (!GroupMode) {
        // Measured in bytes, not characters, and the terminating zero counts, so 4095 bytes is the
        // longest text accepted. A slash and 2048 two-byte letters make 4097 bytes and are
        // refused, although they are just 2049 characters.
        const bool tooLong = typed.toUtf8().size() >= pathLimitBytes;
        if (typed.isEmpty() || !typed.startsWith(u'/') || tooLong) {
            showForCorrection(SaveToComboBox);
            showMessage(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::GeneralMessages, 13053),
                        mainForm.LanguageText(TLanguageSection::UserMessages, tooLong ? 14109 : 14112));
            return false;
        }
    }
    folder = CleanFolderPath(typed);
    SaveToComboBox->setEditText(folder);

    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        // A missing folder counts as the user's choice unless it is the dated subfolder of the
        // default, the folder the window started with, or subfolder type 4 is set. Those
        // exceptions are created without a question.
        const bool chosenByUser =
            NormalizeDir(folder) != NormalizeDir(DatedSubfolder(options.DefaultSaveFolder, QStringLiteral("yyyy_mm_dd"))) &&
            options.UseSubFolderType != 4 && NormalizeDir(folder) != NormalizeDir(InitialSaveTo);
        if (chosenByUser)
            showForCorrection(nullptr);
        bool create = true;
        if (chosenByUser && options.IAskWhenForceFolder) {
            TMessageBox box;
            box.Icon = MessageBoxQuestion;
            box.Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054);
            box.Text = mainForm.LanguageText(TLanguageSection::UserMessages, 14113);
            box.CountdownSeconds = messageSeconds;
            box.Buttons = QStringLiteral("YES NO");
            box.DefaultButton = QStringLiteral("YES");
            box.StayOnTop = true;
            bool askAgain = options.IAskWhenForceFolder;
            const QString dontAsk = mainForm.LanguageText(TLanguageSection::UserMessages, 14082);
            // Without a main window nobody can agree, so the answer is No and the download falls
            // back to the default folder.
            const int answer = AppContext().MainWindow
                                   ? AppContext().MainWindow->ShowMessageBoxDontAsk(box, dontAsk, askAgain, true)
                                   : MessageBoxNo;
            options.IAskWhenForceFolder = askAgain;
            if (answer != MessageBoxYes) {
                create = false;
                folder = options.DefaultSaveFolder;
                SaveToComboBox->setEditText(folder);
            }
        }
        // The test runs mkpath as a side effect, and it is skipped after a refusal. A failure
        // stops the apply only when ReportFolderFailure is set; otherwise the folder is accepted
        // although it could not be made.
        if (create && !QDir().mkpath(folder) && ReportFolderFailure) {
            showMessage(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::UserMessages, 14114),
                        mainForm.LanguageText(TLanguageSection::UserMessages, 14115)
                            .replace(QLatin1String("%1"), folder));
            return false;
        }
    }

    // While no default folder is set, the user is offered this one. Declining leaves the default
    // empty, so the question returns with the next download.
    if (!GroupMode && options.DefaultSaveFolder.isEmpty()) {
        showForCorrection(nullptr);
        const int answer =
            showMessage(MessageBoxQuestion, mainForm.LanguageText(TLanguageSection::GeneralMessages, 13054),
                        mainForm.LanguageText(TLanguageSection::UserMessages, 14116)
                            .replace(QLatin1String("%1"), folder),
                        QStringLiteral("YES NO"));
        if (answer == MessageBoxYes) {
            options.DefaultSaveFolder = NormalizeDir(folder);
            options.Save();
        }
    } else if (!GroupMode && options.UseSubFolderType == 3 && !SkinLink && RunParams.isEmpty()) {
        // With subfolder type 3 the default follows the folder last applied, except for downloads
        // that carry SkinLink or RunParams.
        options.DefaultSaveFolder = NormalizeDir(folder);
        options.Save();
    }
    // An empty folder, which a group may have, stays empty instead of passing through
    // NormalizeDir.
    folder = folder.isEmpty() ? folder : NormalizeDir(folder);
    return true;
}

qint32 TFileInfoForm::chosenProxyID() const
{
    // The index is passed on even when it is -1; applyProperties replaces the result for a group
    // in that case.
    return ProxyIDOfEntry(ProxyServerComboBox->currentIndex());
}

quint8 TFileInfoForm::chosenPriority() const
{
    switch (PriorityComboBox->currentIndex()) {
    case 0:
        return PriorityHigh;
    case 2:
        return PriorityLow;
    case -1: // nothing chosen: the differing priorities of a group stay
        return GroupMode ? PriorityMixed : PriorityNormal;
    default:
        return PriorityNormal;
    }
}

qint32 TFileInfoForm::chosenSections() const
{
    // An unticked box gives 0 whatever number the combo box shows.
    return UseMaxSectionsCheckBox->isChecked() ? MaxSectionsComboBox->currentText().toInt() : 0;
}

// Three results: -1 when the box or its group is disabled, whatever its tick, otherwise 2 for
// ticked and 0 for unticked.
qint32 TFileInfoForm::stodtValue() const
{
    // The lower panel is disabled while closed; only the box and its group count.
    if (!DontSendToQKTopCheckBox->isEnabledTo(MoreTabSheet))
        return -1;
    return DontSendToQKTopCheckBox->isChecked() ? 2 : 0;
}

quint8 TFileInfoForm::ftpSSLType() const
{
    // The stored value is one above the combo box index, leaving 0 for no selection.
    const int index = FTPoverSSLComboBox->currentIndex();
    return index < 0 ? 0 : quint8(index + 1);
}

qint32 TFileInfoForm::chosenCategoryID() const
{
    // With no category selected, or an ID of zero or below, category 1 is used.
    const qint32 id = SelectedCategoryID();
    return id > 0 ? id : 1;
}

QString TFileInfoForm::chosenName() const
{
    // An empty name stays empty and is not run through CleanFileName, so callers can still
    // recognise that none was typed.
    const QString typed = NameEdit->text().trimmed();
    return typed.isEmpty() ? typed : CleanFileName(typed, false);
}

// The external downloader owns where and how its downloads are fetched; only the list's own values change.
void TFileInfoForm::keepExternalValues(TDownloadProperties &values) const
{
    // Must run after the window's values have been filled in, because it overwrites them. Comment,
    // category, priority, referer and cookies are left as the window set them.
    const TDownloadFileData &record = *DownloadData;
    values.URL = record.URL;
    values.SaveDir = record.SaveDir;
    values.SaveAs = record.SaveAs;
    // The record holds a number here while the properties take a yes or no, so zero and negative
    // values both become no.
    values.UseLogin = record.UseLogin > 0;
    values.User = record.User;
    values.Password = record.Password;
    values.MaxSections = record.MaxSections;
    values.ProxyID = record.ProxyID;
    values.FTPSSLType = record.FTPSSLType;
    values.stodt = record.stodt;
    values.Mirrors.clear();
}

void TFileInfoForm::applyProperties(const QString &folder, const QString &mirrors)
{
    const qint32 sections = chosenSections();
    hide();
    TDownloadProperties values;
    values.SaveDir = folder;
    values.Comment = CommentEdit->toPlainText();
    values.SaveAs = chosenName();
    values.UseLogin = LoginCheckBox->isChecked();
    values.User = UserEdit->text();
    values.Password = PasswordEdit->text();
    values.MaxSections = sections;
    values.NodeID = chosenCategoryID();
    values.Priority = chosenPriority();
    values.ProxyID = chosenProxyID();
    values.FTPSSLType = ftpSSLType();
    values.ExtraCookies = Cookies;
    values.stodt = stodtValue();
    // These five fields are not read from any control of the window; they get fixed markers
    // instead.
    values.videoq = -2;
    values.aropt = NotChangeText;
    values.TaskTag = NotChangeText;
    values.videotids = NotChangeText;
    values.UserAgent = NotChangeText;
    if (GroupMode) {
        // No selected proxy in a group gets its own value, much as chosenPriority answers
        // PriorityMixed for a group without a chosen priority.
        if (ProxyServerComboBox->currentIndex() < 0)
            values.ProxyID = -10;
        values.URL = DownloadData->URL;
        values.Referer = RefererEdit->text();
        DownloadData->ApplyProperties(values);
    } else {
        // Judged by the record's own external ID; for such a download no file is moved and
        // keepExternalValues later restores the recorded values.
        const bool external = !DownloadData->extdid.isEmpty();
        // Nothing changes while the file stays behind, so the record never names a file that is not there.
        if (!external && !movedOrSaid(MoveFinishedFile(*DownloadData, folder, chosenName()), mainForm)) {
            showForCorrection(NameEdit);
            return;
        }
        values.URL = ForExternalDownload() ? DownloadData->URL : mainURL();
        // Emptying a referer that the record had is passed on as ClearRefererText, so it differs
        // from a field that was empty all along. In the other cases the record's referer is
        // supplied together with the text.
        values.Referer = !DownloadData->Referer.isEmpty() && RefererEdit->text().isEmpty()
                             ? ClearRefererText
                             : URLWithStoredPassword(RefererEdit->text(), DownloadData->Referer);
        values.Mirrors = mirrors;
        if (external)
            keepExternalValues(values);
        DownloadData->ApplyProperties(values);
        // Written straight to the record, as it is not among the values given to ApplyProperties,
        // and before the list is saved so that the file includes it.
        DownloadData->uytdl = UseYtdl ? 1 : 0;
        if (TDownloadFileList *list = mainForm.DownloadFileList())
            list->SaveToFile();
    }
    // Runs after groups and single downloads alike, once the new values are in place.
    if (TDownloadFileList *list = mainForm.DownloadFileList())
        list->Schedule(false, NoPreferredID);
    finishApplying();
}

void TFileInfoForm::addNewDownload(bool start, bool updateExisting, const QString &folder, const QString &mirrors)
{
    TProgrammOptions &options = mainForm.Options();
    const qint32 sections = chosenSections();
    hide();
    TNewDownload args;
    args.Priority = chosenPriority();
    const QString cleanName = chosenName();
    // The download is not added while its partial file stays behind: it would start over beside the data
    // it was to resume.
    const TFileMove partial = MovePartialFile(PartialFile, folder, cleanName);
    if (!movedOrSaid(partial, mainForm)) {
        showForCorrection(SaveToComboBox);
        return;
    }
    // Later steps must see the new place, since FileName is derived from this path further down.
    PartialFile = partial.Target;
    if (options.IShowAddDialog && !mainForm.CatchUrlsOpen() && modifierDown(TModifierKey::Alt))
        args.Priority = PriorityHigh;
    const qint32 category = chosenCategoryID();
    // Category 1 is left out: it is also what chosenCategoryID returns when nothing is selected,
    // and its folder must not follow such downloads.
    if (SaveToComboBoxTag == 1 && options.UseSetLastCategoryFolderAsDefault && category > 1)
        rememberCategoryFolder(category, folder);

    const bool videoControls = VideoQualityComboBox->isEnabled() || InfoYTEdit->isEnabled();
    const bool playlistChosen = VideoQualityComboBox->currentData().toInt() == PlaylistQualityCode;
    QString url = mainURL();
    // The list parameter survives only when the playlist entry is chosen and InfoYTEdit is
    // disabled; in every other case with video controls the URL is narrowed to the single video.
    if (videoControls && hasPlaylistParameter(url) && !(playlistChosen && !InfoYTEdit->isEnabled()))
        url = removePlaylistParameter(url);
    if (VideoQualityComboBox->isVisibleTo(this) && hasPlaylistParameter(url) && playlistChosen)
        args.Priority = PriorityHigh;
    // The corrected URL goes back into the window before the login and the download arguments are
    // taken from it.
    url = CallCorrectYouTubeURL(url);
    showMainURL(url);

    QString formatIds;
    if (videoControls) {
        // A disabled quality box means the choice was made in the format menu. It is carried over
        // now because quality is read from the box a few lines below.
        if (!VideoQualityComboBox->isEnabled())
            takeQualityFromFormatMenu();
        // An empty menu offers nothing to tick, so the IDs kept from earlier are used; a filled
        // menu counts even if no entry is ticked, which gives an empty text.
        formatIds = VideoListPopupMenu->isEmpty() ? PageFormatIds : checkedFormatIds();
    }
    // -1 stands for a download without video controls or without a selected quality.
    const qint32 quality = videoControls && VideoQualityComboBox->currentIndex() >= 0
                               ? VideoQualityComboBox->currentData().toInt()
                               : -1;
    // Must come before args.Referer is filled, or a playlist would still carry the referer.
    if (quality == PlaylistQualityCode)
        RefererEdit->clear();

    args.URL = url;
    args.SaveDir = folder;
    args.Comment = CommentEdit->toPlainText();
    args.SaveAs = cleanName;
    putLogin(args, url);
    args.MaxSections = sections;
    args.Referer = RefererEdit->text();
    args.AddPaused = !start;
    args.NodeID = category;
    args.FinishNow = LastOfBatch;
    args.ZIP = LocalUseZIPCheckBox->isChecked();
    args.Sheduled = modifierDown(TModifierKey::Shift) ? 1 : 0;
    args.Mirrors = mirrors;
    args.PostData = PostData;
    args.ImgSrcForID = -1;
    args.ProxyID = chosenProxyID();
    args.FTPSSLType = ftpSSLType();
    args.UpdateExisting = updateExisting;
    args.AllFromFolder = 0;
    args.ExtraCookies = Cookies;
    args.stodt = stodtValue();
    args.videoq = quality;
    args.aropt = RunParams;
    args.DontReport = DownloadSuffix;
    args.crmp3ad = IsMp3 ? 1 : 0;
    // FileName is the name without the partial suffix, so the suffix is cut off. If no such file
    // exists, the torrent path found by normaliseURL is used, or an empty text.
    if (QFileInfo::exists(PartialFile) && PartialFile.endsWith(PartialFileSuffix))
        args.FileName = PartialFile.chopped(PartialFileSuffix.size());
    else
        args.FileName = ExistingFile;
    args.deliferr = DeleteIfError ? 1 : 0;
    args.TaskTag = TaskId;
    args.pdvvid = 0;
    args.videotids = formatIds;
    args.UserAgent = UserAgent;
    args.Flags = UseYtdl ? QStringLiteral("get_url_by_ytdl") : QString();
    if (TDownloadFileList *list = mainForm.DownloadFileList())
        list->AddDownload(args);
    storeReloadRecord(folder, category, quality);
    // Kept for another apply from this window, which falls back on these IDs when the format menu
    // is empty.
    PageFormatIds = formatIds;
    finishApplying();
}

void TFileInfoForm::putLogin(TNewDownload &args, const QString &url)
{
    // A login that came with the link takes precedence over the boxes, and counts as used if
    // either user or password is present. BoxesLoginURL is set only on the other path, where the
    // boxes supplied the login.
    if (LinkLogin) {
        args.UseLogin = !LinkLogin->User.isEmpty() || !LinkLogin->Password.isEmpty();
        args.User = LinkLogin->User;
        args.Password = LinkLogin->Password;
        return;
    }
    args.UseLogin = LoginCheckBox->isChecked();
    args.User = UserEdit->text();
    args.Password = PasswordEdit->text();
    BoxesLoginURL = url;
}

void TFileInfoForm::rememberCategoryFolder(qint32 category, const QString &folder)
{
    TMyNodeList *list = categories();
    TMyNode *node = list ? list->FindNode(category) : nullptr;
    // The node is written only when its folder really differs, and an empty folder never replaces
    // a stored one.
    if (node && !folder.isEmpty() && node->SaveTo != folder)
        node->SaveTo = folder;
}

// Picks the quality box entry that the checked entry of the format list stands for.
void TFileInfoForm::takeQualityFromFormatMenu()
{
    const QList<QAction *> entries = formatEntries();
    // One entry or none offers no choice to carry over, so the quality box keeps its selection.
    if (entries.size() <= 1)
        return;
    for (const QAction *entry : entries) {
        if (!entry->isChecked())
            continue;
        QString prefix;
        if (entry->data().toInt() == TVideoFormatMenu::Mp3Tag) {
            prefix = QStringLiteral("mp3");
        } else {
            // The height is the text before "p ": "1080p mp4" gives 1080 and the prefix "1080p".
            // The trailing p matters, as "144" alone would also match "1440p". Entries without
            // that mark are passed over.
            const qsizetype mark = entry->text().indexOf(QLatin1String("p "), 2);
            if (mark < 0)
                continue;
            prefix = QString::number(entry->text().left(mark).toInt()) + u'p';
        }
        for (int index = 0; index < VideoQualityComboBox->count(); ++index) {
            // The first ticked entry with a matching quality wins; if none matches, the box stays
            // as it was.
            if (VideoQualityComboBox->itemText(index).startsWith(prefix, Qt::CaseInsensitive)) {
                VideoQualityComboBox->setCurrentIndex(index);
                return;
            }
        }
    }
}

QList<QAction *> TFileInfoForm::formatEntries() const
{
    QList<QAction *> entries = VideoListPopupMenu->actions();
    // Works on a copy of the action list, so the menu keeps its separators.
    entries.removeIf([](const QAction *entry) { return entry->isSeparator(); });
    return entries;
}

QString TFileInfoForm::checkedFormatIds() const
{
    QString ids;
    for (const QAction *entry : formatEntries()) {
        const int tag = entry->data().toInt();
        // Entries without a number read as 0 and are left out; the mp3 entry is admitted by its
        // own tag. Every ID is followed by a comma, so ticking 137 and 140 gives "137,140,".
        if (entry->isChecked() && (tag > 0 || tag == TVideoFormatMenu::Mp3Tag))
            ids += QString::number(tag) + u',';
    }
    return ids;
}

// A playlist's own download remembers where and how its new videos are to be added.
void TFileInfoForm::storeReloadRecord(const QString &folder, qint32 category, qint32 quality)
{
    // An absent or unreadable ID becomes 0, which ends the method, as does a playlist no longer in
    // the list; ReloadRecord then stays unchanged.
    const qint32 id = GetTagValue(ReloadRecord, QStringLiteral("rID")).toInt();
    TDownloadFileList *list = mainForm.DownloadFileList();
    TDownloadFileData *playlist = id > 0 && list ? list->FindByID(id) : nullptr;
    if (!playlist)
        return;
    ReloadRecord = QStringLiteral("<rID>%1</rID><savepath>%2</savepath><category>%3</category>"
                                  "<videoquality>%4</videoquality>")
                       .arg(id)
                       .arg(folder)
                       .arg(category)
                       .arg(quality);
    playlist->parforaddrss = ReloadRecord;
}

void TFileInfoForm::finishApplying()
{
    // Applying hides the window first; a modal caller still learns that it was applied.
    if (Modal)
        done(fileInfoApplyResultApplied);
    else
        close();
}
