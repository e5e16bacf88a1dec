#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "dialogs/VideoFormatMenu.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class IMainForm;
class TDownloadFileData;
struct TDownloadProperties;
struct TDragDropInfo;
class TLinkDropTarget;
struct TMyDragDropInfo;
struct TNewDownload;
class TMyDropTarget;
class TMyNodeList;

// The arguments of TFileInfoForm::Execute, by name.
struct TAddRequest
{
    bool SilentAdd = false;                    // apply without showing when the add dialog is switched off
    TDownloadFileData *DownloadData = nullptr; // properties of this record; none adds a download
    QString URL{};                             // empty: from the option tags or the clipboard
    QString Referer{};
    QString FileName{}; // opens the lower panel and takes the focus
    bool Modeless = false;
    int OffsetPx = 0; // added to the centred position
    QString Comment{};
    bool ApplyNow = false; // reuse the window's choices and apply at once
    QString SaveFolder{};  // or an option tag string starting with "<rID>"
    bool LastOfBatch = false;
    QString PartialFile{};
    QString MirrorsText{};    // one URL a line
    bool UsePostData = false; // take the POST body handed over for this URL
    QString User{};
    QString Password{};
    QString Cookies{};
    int MaxSections = 0; // 1 to 8 limits the sections
    int Priority = 2;    // 0 normal, 1 high, 3 low; 2 leaves normal
    bool ForceSilent = false;
    QString RunParams{};
    bool DeleteIfError = false;
};

// What filling decided.
enum class TFillResult
{
    Show,          // the window is shown for the user
    ApplySilently, // applied without showing
    ApplyNow,      // the previous choices applied to a further URL
};

// A magnet link, a local ".torrent" file or an address whose file name ends in ".torrent".
bool IsTorrentURL(const QString &url);

// url in the form the video services fetch the video-hosting site's pages by.
QString CallCorrectYouTubeURL(const QString &url);

// Removes the program's markers from a URL: a trailing ".download" (sets downloadSuffix), the
// "download=qk" parameter and the "qkvq" format hint parameter (its value goes to formatHint).
QString RemoveURLMarkers(const QString &url, QString &formatHint, bool &downloadSuffix);
// A "www." host folder in path that does not exist loses its "www.".
QString StripWwwFromFolder(const QString &path);

// The add-download window's sizes at ppi pixels per inch: the client width and the client height with the
// panel open while none is remembered, the least client width, and the outer window's minimum height with
// the panel open.
int DefaultAddFormWidth(int ppi);
int MinimumAddFormWidth(int ppi);
int DefaultAddFormHeight(int ppi);
int OpenPanelMinimumHeight(int ppi);
// How many characters the name box takes for a file in folder: what the longest path leaves, at least 10
// and at most the box's own 200.
int NameLengthLimit(const QString &folder);

// The add-download window: adds a new download or edits the properties of one download or of a group.
// A window of its own, without an owner, above the other windows.
class TFileInfoForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TFileInfoForm(IMainForm &mainForm);
    ~TFileInfoForm() override;

    // How the lower panel is opened or closed.
    enum class TPanelRequest
    {
        Restore,    // the state the user left it in ("AddURLFormOpened")
        OpenQuietly, // open a closed panel without recording anything
        Toggle,     // the user's click: open or close it and record the state
    };
    void AdvSpeedButtonClick(TPanelRequest request);
    bool LowerPanelOpen() const;
    // The name to save as: a given name opens the panel and takes the focus when shown; without one
    // the panel takes its saved state.
    void ShowNameAndPanel(const QString &fileName);

    // Fills the window and shows it or applies it. Returns 1 when applied, 2 when cancelled or closed
    // (modal), 0 when shown modeless or applied without showing.
    int Execute(const TAddRequest &request);
    // Everything Execute does before it shows the window or applies it.
    TFillResult Fill(TAddRequest request);
    void ApplyDownload(bool Start, bool UpdateExisting);

    void ApplyLanguage();
    void UpdateCaption();
    bool PropertiesMode() const { return DownloadData != nullptr; }
    // The main address as the user means it: the box's text with the password of the address it was
    // shown from, unless the user typed another password or another server.
    QString mainURL() const;
    // The main address with the download's whole login, as the download itself logs in: the one of the
    // login boxes when they are on, else the one its address keeps.
    QString loginURL() const;
    // The properties of a download the external downloader handles: its address and folder are the
    // downloader's, neither shown nor changed here.
    bool ForExternalDownload() const;

    // Applying; the default button's action. Later adds paused, or cancels in properties mode.
    void OKActionExecute();
    void LaterSpeedButtonClick();
    // The link-like label that opens the panel is underlined while the mouse is over it.
    void AdditionalLabelMouseEnter();
    void AdditionalLabelMouseLeave();
    void UpdateSetDefaultButton();

    // Category and folder. byUser: the user changed the control (the handlers' sender).
    void FillCategories(qint32 selectID);
    void SelectCategory(qint32 id);
    // The selected entry's category; 0 without a selection.
    qint32 SelectedCategoryID() const;
    void CategoryComboBoxExChange(bool byUser);
    // Type-ahead over the categories' captions: the next entry starting with typed, entry 0 never.
    void CategoryComboBoxExKeyPress(QChar typed);
    void AddCategorySpeedButtonClick();
    void EditCategorySpeedButtonClick();
    void UseSetLastCategoryFolderAsDefaultActionUpdate();
    void UseSetLastCategoryFolderAsDefaultActionExecute();
    void SaveToComboBoxChange();
    void SaveToComboBoxEnter();
    void SetAsDefaultFolderSpeedButtonClick();
    void ChangeDirSpeedButtonClick();
    // byUser: an edit of the box or Execute's own call; without it only re-synchronises.
    void URLComboBoxChange(bool byUser);
    // A typed or picked address: the change handling, and the category its address gives.
    void URLComboBoxEdited();
    // Draws the eye to a category (0), folder (10) or both (20) chosen automatically.
    void StartBlink(int startTick);
    // Text dropped on the comment box, and a link dropped on the mirror list.
    void CommentDrop(const TMyDragDropInfo &drop);
    void MirrorDrop(const TDragDropInfo &drop);
    // One tick of the blinking (every 500 ms while MigTimer runs).
    void MigTimerTimer();
    // A history entry picked: the URL change, then the leaving of the box.
    void URLComboBoxSelect();

    // The mirrors tab. Row 0 is the main URL, listed while there is at least one mirror; rows 1 and up
    // are the mirrors. Columns: number, URL, proximity.
    // Fills the list from text, one mirror a line, without looking for duplicates; row 0 takes the URL box.
    void SetMirrorsFromText(const QString &text);
    // Adds the lines of text that no row holds yet; returns how many were added.
    int AddMirrorURLs(const QString &text);
    // Whether a mirror row other than skipRow holds exactly url.
    bool MirrorExists(const QString &url, int skipRow) const;
    // Evens out row 0 and the URL box: the box takes row 0's URL, or row 0 the box's.
    void SyncMainURLRow(bool takeFromList);
    // Whether the mirrors can be edited (a group has none of its own).
    void SetMirrorsEnabled(bool enabled);
    // The mirrors handed over when the window is applied, one a line.
    QString MirrorsText() const;
    // Enables the mirror actions for the selection, the list and the mode.
    void MirrorActionsUpdate();
    void AddMirrorActionExecute();
    void DeleteMirrorActionExecute();
    void EditMirrorActionExecute();
    void ExchangeMirrorActionExecute();
    void UpMirrorActionExecute();
    void DownMirrorActionExecute();
    void CopyMirrorActionExecute();
    void PingActionExecute();
    void FindMirrorsActionExecute();
    void MirrorsListViewColumnClick(int column);
    // Alt+Up and Alt+Down move the selected mirror; true when the key was taken.
    bool MirrorsListViewKeyDown(const QKeyEvent &key);
    // A ping's answer for host: every row on that host shows it.
    void PingResult(const QString &host, const QString &error, qint32 roundTripMs);

    // The file-size probe of a new download's URL; the result shows in SizeLabel.
    void StartSizeProbe();
    // The probe's answer (a tag string) for url; dropped when the box has moved on.
    void SizeProbeResult(const QString &url, const QString &result);
    // Every second while a typed URL waits for its probe.
    void ThreadedTimerTimer();
    void URLComboBoxExit();
    void SizeLabelMouseUp();

    // Login, sections, proxy, comment and name.
    void SetLoginState(bool on, bool setBox);
    void LoginCheckBoxClick();
    // A click on the user or the password box.
    void UserEditClick(QLineEdit *box);
    // byUser false: the box set up from the download being filled.
    void UseMaxSectionsCheckBoxClick(bool byUser);
    void MaxSectionsComboBoxDropDown();
    // -1 no proxy, -10 no choice (each download keeps its own), below 1 the default settings.
    void FillProxyCombo(qint32 proxyID);
    void ProxyServerComboBoxChange();
    void ProxyServerComboBoxDropDown();
    void ProxyManagerBitBtnClick();
    void CommentEditChange();
    void CommentEditDblClick();
    void CommentEditEnter();
    void CommentEditExit();
    // The text selected in the page that linked to the URL, unless the user wrote a comment.
    void SetCommentIfEmpty(const QString &text);
    void NameEditChange();
    void NameEditDblClick();
    // Disables the controls that do not apply to torrents, or enables them again.
    void SetTorrentMode(bool torrent);

    // The video-site controls. qualityCode -1: none given; redecide asks the video services again whether
    // their tool resolves the URL.
    void UpdateVideoControls(const QString &url, const QString &formatHint, bool redecide, int qualityCode);
    void UpdateModeLabels();
    void ShowChosenFormats();
    void ApplyVideoCategory();
    // Either label: the tool's resolution on or off.
    void VideoURLLabelClick();
    // byUser false: the window's own selection.
    void VideoQualityComboBoxChange(bool byUser);
    // Lists the page's formats (fetched once per URL) in the menu below the button.
    void VideoListSpeedButtonClick();
    // entry: an action of VideoListPopupMenu, already toggled by the click.
    void VideoFormatItemClick(QAction *entry);
    // The menu's groups and checks; VideoListPopupMenu draws them.
    TVideoFormatMenu VideoFormats;
    bool URLLabelClickable = false;
    bool VideoLabelClickable = false;
    // The window's own keys; true when the key was handled.
    bool FormShortCut(const QKeyEvent &key);

    // Upper part.
    QLabel *URLImage = nullptr;
    QLabel *URLLabel = nullptr;
    QLabel *VideoLabel = nullptr;
    QFrame *VideoBevel = nullptr;
    QLabel *SizeLabel = nullptr;
    QComboBox *URLComboBox = nullptr;
    QLabel *CategoryLabel = nullptr;
    QComboBox *CategoryComboBoxEx = nullptr;
    QToolButton *CategorySpeedButton = nullptr;
    QComboBox *VideoQualityComboBox = nullptr;
    QLineEdit *InfoYTEdit = nullptr;
    QToolButton *VideoListSpeedButton = nullptr;
    // The page's exact formats: the format id as each entry's data, -33 for the mp3 entry.
    QMenu *VideoListPopupMenu = nullptr;
    QLabel *SaveToLabel = nullptr;
    QComboBox *SaveToComboBox = nullptr;
    QPushButton *ChangeDirSpeedButton = nullptr;
    QToolButton *SetAsDefaultFolderSpeedButton = nullptr;
    QPushButton *StartSpeedButton = nullptr;
    QPushButton *LaterSpeedButton = nullptr;
    QLabel *AdditionalLabel = nullptr;
    QLabel *AdditionalImage = nullptr;
    QLabel *CommentLabel = nullptr;
    QPlainTextEdit *CommentEdit = nullptr;

    QMenu *CategoryPopupMenu = nullptr;
    QAction *EditCategoryMenuItem = nullptr;
    QAction *AddCategoryMenuItem = nullptr;
    QAction *UseSetLastCategoryFolderAsDefaultAction = nullptr;
    QAction *OKAction = nullptr;

    // Lower panel.
    QTabWidget *AdditionalPageControl = nullptr;
    QWidget *GeneralTabSheet = nullptr;
    QLabel *NameLabel = nullptr;
    QLineEdit *NameEdit = nullptr;
    QCheckBox *LoginCheckBox = nullptr;
    QLabel *UserLabel = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLabel *PasswordLabel = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QCheckBox *UseMaxSectionsCheckBox = nullptr;
    QComboBox *MaxSectionsComboBox = nullptr;
    QCheckBox *UseAutoGetSizeCheckBox = nullptr;
    QCheckBox *LocalUseZIPCheckBox = nullptr;
    QLabel *RefererLabel = nullptr;
    QLineEdit *RefererEdit = nullptr;
    QLabel *PriorityLabel = nullptr;
    QComboBox *PriorityComboBox = nullptr;

    QWidget *MirrorsTabSheet = nullptr;
    QTreeWidget *MirrorsListView = nullptr;
    QAction *AddMirrorAction = nullptr;
    QAction *DeleteMirrorAction = nullptr;
    QAction *EditMirrorAction = nullptr;
    QAction *CopyMirrorAction = nullptr;
    QAction *ExchangeMirrorAction = nullptr;
    QAction *UpMirrorAction = nullptr;
    QAction *DownMirrorAction = nullptr;
    QAction *PingAction = nullptr;
    QAction *FindMirrorsAction = nullptr;
    QMenu *MirrorsPopupMenu = nullptr;

    QWidget *MoreTabSheet = nullptr;
    QGroupBox *ProxyGroupBox = nullptr;
    QComboBox *ProxyServerComboBox = nullptr;
    QPushButton *ProxyManagerBitBtn = nullptr;
    QGroupBox *FTPGroupBox = nullptr;
    QLabel *FTPoverSSLLabel = nullptr;
    QComboBox *FTPoverSSLComboBox = nullptr;
    QGroupBox *GroupBoxQKTop = nullptr;
    QCheckBox *DontSendToQKTopCheckBox = nullptr;

    QTimer *MigTimer = nullptr;
    QTimer *ThreadedTimer = nullptr;

    // The window's own tags: Tag is 1 once Execute has shown the window; CommentEditTag holds a category
    // id while the window hides around its own folder or category dialog; NameEditTag 1 gives the name
    // box the focus; SaveToComboBoxTag 1 marks a folder changed since the window was shown.
    int Tag = 0;
    int CommentEditTag = 0;
    int NameEditTag = 0;
    int SaveToComboBoxTag = 0;
    int MigTimerTag = 0;
    int CategoryComboBoxExTag = 0;
    int ThreadedTimerTag = 0;

    TDownloadFileData *DownloadData = nullptr;
    bool StartFlag = true;
    bool SkinLink = false;
    bool GroupMode = false;
    bool LastOfBatch = false;
    QString PartialFile;
    QString DroppedMirrorURL;
    QString PostData;
    int MirrorSortColumn = 0;
    int LastNameLength = 0;
    QString LastURLText;
    // The whole address the main address box was last filled from by the window (showMainURL).
    QString ShownMainURLSource;
    // A caught link's login, applied in place of the login boxes' (none: the boxes' login goes).
    struct TLinkLogin
    {
        QString User;
        QString Password;
    };
    std::optional<TLinkLogin> LinkLogin;
    // The address the login boxes' login was last applied for: it belongs to that address's origin.
    QString BoxesLoginURL;
    QString LastSaveToText;
    bool Centred = false;
    QString Cookies;
    bool DeleteIfError = false;
    bool Modal = false;
    int ExpandedHeight = 0;
    QString NewCaption;
    QString PropertiesCaption;
    QString GroupCaption;
    QString DefaultFolderHint;
    QString CategoryFolderHint;
    QString PlaylistText;
    QString InitialSaveTo;
    QString RunParams;
    bool MayTakeMusicCategory = false;
    QString ReloadRecord;
    bool IsMp3 = false;
    QString ProbeResultURL;
    QString ProbeFileName;
    bool ProbeRunning = false;
    qint64 ProbeMark = 0;
    QString ProbedURL;
    bool CategoryChangedByUser = false;
    // The category box shows what the typed address chose, not what the window opened with.
    bool CategoryFromTypedURL = false;
    QString TaskId;
    QString FormatListURL;
    QString PageFormatIds;
    QString UserAgent;
    bool ReportFolderFailure = true;
    bool UseYtdl = false;
    // The user picked the address or the video tab: a typed address no longer decides it.
    bool VideoTabChosen = false;
    bool AwaitingApply = false;
    bool DownloadSuffix = false;
    bool Closed = false;
    QString OptionsText;
    // From the option tags of the last filling.
    QString FormatHint;
    int VideoQuality = -1;
    QString FileExtension;
    bool SilentStart = true;
    bool IsTorrent = false;
    // The local file the new download adopts: a partial file or a ".torrent" file.
    QString ExistingFile;

protected:
    void showEvent(QShowEvent *event) override;
    // Every way of closing (Escape, the close box, a result) ends here.
    void done(int result) override;
    void reject() override;

private:
    IMainForm &mainForm;
    TMyDropTarget *CommentDropTarget = nullptr;
    TLinkDropTarget *MirrorDropTarget = nullptr;
    // The pings of the list as it stands: replaced when the list is rebuilt, so late answers find no owner.
    QObject *PingContext = nullptr;
    bool MirrorsEditable = true;

    void buildControls();
    QWidget *buildUpperPart();
    void buildGeneralTab();
    void buildMirrorsTab();
    void connectMirrorHandlers();
    void clearMirrors();
    QTreeWidgetItem *addMirrorRow(const QString &url);
    // A row shows its address without the password and keeps the whole address for every use.
    static void setMirrorRowURL(QTreeWidgetItem *item, const QString &url);
    static QString mirrorRowURL(const QTreeWidgetItem *item);
    // The main address box shows url without its password; mainURL puts the password back.
    void showMainURL(const QString &url);
    // Row 0 bold without a number, the mirrors numbered from 1.
    void numberMirrorRows();
    // The selected row; -1 without one.
    int selectedMirrorRow() const;
    void focusMirrorRow(int row);
    void swapMirrorRows(int first, int second);
    void deleteMirrorRow(int row);
    // Shows why url cannot be a mirror (not valid, or already listed outside skipRow); false when it can.
    bool refuseMirror(const QString &url, int skipRow);
    void buildMoreTab();
    void connectFieldHandlers();
    // ownText: what the clipboard watch is to take as the program's own.
    void copyToClipboard(const QString &text, const QString &ownText);
    void editReferer();
    void probeCategoryFromRedirect(const QString &redirectURL);
    void noteRefusal(const QString &sent, const QString &result);
    void followTorrentURL(const QString &url);
    void followProbe(const QString &url, bool byUser, bool &captionUpdated);
    void FormCreate();
    void FormDestroy();
    void FormShow();
    void FormClose();
    void focusFirstUsable();
    void restoreSize();
    void showAroundDialog(bool shown);
    void skipAutoUpdateRoot(bool byUser);
    void limitNameLength();
    QString categoryFolder();
    int askYesNo(const QString &text, int seconds);
    void setLowerPanel(bool open, bool restoring);
    void keepWithinScreen();
    void resetForExecute(const TAddRequest &request);
    qint32 readOptionTags(TAddRequest &request);
    void fillApplyNow(const TAddRequest &request);
    void takeLinkLogin(const TAddRequest &request);
    void putLogin(TNewDownload &args, const QString &url);
    void fillCommon(const TAddRequest &request);
    QString takeURLFromClipboard() const;
    void loadHistories();
    void fillLogin(const QString &user, const QString &password);
    void fillFromRecord();
    void fillNewDownload(TAddRequest &request, qint32 tagCategory);
    bool applyCategoryRules(const QString &url);
    void followTypedCategory();
    QString subFolderFor(const QString &url) const;
    // The category's folder into the folder box; false when it has none.
    bool takeCategoryFolder(qint32 id);
    void enableCategoryEditing();
    static TMyNodeList *categories();
    void takePostData(bool usePostData);
    void placeOnScreen(int offset);
    static void showLabelRed(QLabel *label, bool red);
    // The edit box's text as its hint, when the box is too narrow to show it whole.
    static void hintWhenWider(QWidget *edit, const QString &text);
    QString handOverValue(const QString &name) const;
    QString takeHandOverValue(const QString &name);
    void setHandOverValue(const QString &name, const QString &text);

    // Applying: each check shows the window with the faulty box focused and returns false.
    void showForCorrection(QWidget *faulty);
    bool normaliseURL();
    // The folder checked, made when missing and normalised (a trailing "/"); group mode allows none.
    bool checkFolder(QString &folder);
    qint32 chosenProxyID() const;
    quint8 chosenPriority() const;
    qint32 chosenSections() const;
    qint32 stodtValue() const;
    quint8 ftpSSLType() const;
    qint32 chosenCategoryID() const;
    // The name box cleaned; empty when the name is left to the address and the server.
    QString chosenName() const;
    void keepExternalValues(TDownloadProperties &values) const;
    void applyProperties(const QString &folder, const QString &mirrors);
    void rememberCategoryFolder(qint32 category, const QString &folder);
    void takeMusicCategory();
    void hideVideoControls();
    void clearFormatMenu();
    void drawFormatMenu();
    // The watch page the format list is read from: with the download's whole login while it stays on the
    // address's own host, without any when it is another one.
    QString formatPageURL() const;
    void showFormatChecks();
    void takeQualityFromFormatMenu();
    QList<QAction *> formatEntries() const;
    QString checkedFormatIds() const;
    void storeReloadRecord(const QString &folder, qint32 category, qint32 quality);
    void addNewDownload(bool start, bool updateExisting, const QString &folder, const QString &mirrors);
    void finishApplying();
};
