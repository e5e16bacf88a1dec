#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Language.h"
#include "services/SiteExplorerServices.h"
#include "siteexplorer/ISiteExplorerForm.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/MyFavorites.h"
#include "siteexplorer/SiteExplorerEngine.h"
#include "siteexplorer/SiteExplorerWindow.h"
#include "widgets/ToolButtons.h"

class IMainForm;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TExplorerMenus;
class TExplorerToolBar;
class TK4ZRegistry;
class TLogList;
class TURL;

// The site explorer: FTP servers browsed as a tree of folders, the shown folder's contents in a list and
// the listing log of its host below. One host engine per server visited; the engines list, the window
// shows what they deliver.
class TSiteExplorerForm final : public QMainWindow,
                                public ISiteExplorerForm,
                                public ISiteExplorerWindow,
                                public ISiteExplorerServices,
                                public IToolButtonTable
{
    Q_OBJECT

public:
    // Works for mainForm; makeJob makes the hosts' listing jobs; none: the download manager's.
    explicit TSiteExplorerForm(IMainForm &mainForm, TMainHost::TJobMaker makeJob = {});
    ~TSiteExplorerForm() override;

    // The open window; null when none is open.
    static TSiteExplorerForm *Open();
    const QWidget *FileList() const override;
    // The window takes the main window's font name and size, its two lists the grid lines of the options.
    void ApplyMainWindowLook(const QFont &font) override;
    // Shows the window (restored, raised); with a URL, the login goes with the next "Go" on it.
    void OpenURL(const QString &url, const QString &user, const QString &password) override;
    void URLSpeedButtonClick();
    // The host of url's server (scheme, host and port) that lists as user, by default the one url names;
    // for no user, the one that lists anonymously, else the first of that server.
    TMainHost *FindHost(const QString &url, const std::optional<QString> &user = std::nullopt) const;
    // The host of url's server for user, made from url (not yet listed) when the window has none.
    TMainHost *FindOrAddHost(const QString &url, const std::optional<QString> &user = std::nullopt);
    // A password given now for the host's user takes the place of the one it lists with (folder: where a
    // job still to be made starts); true when it did.
    bool replaceLogin(TMainHost &host, TFileFolder *folder, const QString &user, const QString &password);
    // The user name and password host lists with: those given to its job, else those of its address.
    static std::pair<QString, QString> ListingLogin(const TMainHost &host);

    // The tree.
    void RebuildTree();
    void ShowHost(TMainHost *host, TFileFolder *folder) override;
    void RepaintTree() override;
    // In the status bar's first panel, until the selection changes; the folder's tip and the list's note
    // keep saying it.
    void ShowListingFailed(TFileFolder *folder, const QString &reason) override;
    // "<url> could not be listed: <why>" for a failed folder.
    QString ListingFailedText(const TFileFolder *folder) const;
    void TreeViewChange();
    void SelectFolder(TFileFolder *folder, bool force);
    // The folder of a tree node; null for none.
    static TFileFolder *NodeFolder(const QTreeWidgetItem *node);
    QTreeWidgetItem *FindNode(const TFileFolder *folder) const;
    // The image index a node shows for its folder's state, normal or selected.
    static int NodeImageIndex(const TFileFolder *folder, bool selected, int current);

    // The file list.
    void ShowFolderInList(TFileFolder *folder, bool onlyIfSelected) override;
    int GetExtensionIconIndex(const QString &extension);
    // An empty list of the shown folder says why it is empty: it waits for the connection, is being
    // listed, or failed.
    void ShowListNote();
    // The tree's and the list's images anew from the skin's strip (the file icons are fetched again when next
    // shown) and the toolbar's pictures; unless keepLayout the toolbar's look and the tree follow.
    void ApplySkin(bool keepLayout) override;
    void BuildColumns(bool initial);
    // column: the position among the shown columns.
    void ListViewColumnClick(int column);
    void ToggleColumn(int number);
    void ListViewActivate();
    void UpdateSelectionPanel();
    // The list item's node; null for none.
    static TFileFolder *ItemFolder(const QTreeWidgetItem *item);
    // The column number (0 to 4) shown at a position of the list.
    int ColumnNumberAt(int position) const;

    // The log view: the shown host's listing log, its last lines first and earlier ones a tick later.
    void ShowLog(TLogList *log, bool force);
    void LogLineAdded(const TLogItem &item) override;
    void LoadEarlierLogLines(int count);
    // The selected rows as log file lines: a line's further rows indented to its text.
    QStringList SelectedLogLines() const;
    void CopyLogMenuItemClick();
    void SaveSelectedToFileLogMenuItemClick();
    void SaveToFileLogMenuItemClick();
    void UpdateLogMenu();
    TProgrammOptions *Options() override;

    // The commands.
    void UpdateActions();
    // The tree's folder, else the one the list shows.
    TFileFolder *CurrentFolder() const;
    // The nodes of the selected list items, in list order.
    QList<TFileFolder *> SelectedItems() const;
    void AddURLsActionExecute() override;
    void OpenInBrowserActionExecute();
    void CopyURLActionExecute();
    void RefreshActionExecute();
    void StopActionExecute();
    void OpenAllSubfoldersActionExecute();
    void DeleteActionExecute();
    void RemoveHost(TMainHost *host);
    void CollapseActionExecute();
    void LoginActionExecute();
    void FilterActionExecute();
    void ClearLogActionExecute();
    void ClearURLHistoryListActionExecute() override;
    void FTPExpOptionsActionExecute();
    void OptionsActionExecute();
    void SiteManagerActionExecute();
    void ExitActionExecute();
    void HelpActionExecute();

    // The texts of the window's controls, menus and commands from the language file.
    void ApplyLanguage() override;
    // Texts of the language file.
    QString LanguageText(TLanguageSection section, int id) const;
    QString other(int id) const;
    QString general(int id) const;

    // The toolbar's entries, for the toolbar editor.
    const std::vector<TTBButton> &ToolButtons() const override;
    std::unique_ptr<TExplorerToolBar> ExplorerToolBar;
    std::unique_ptr<TExplorerMenus> ExplorerMenus;

    void SetFolderTreeEnabled(bool enabled) override;
    void SetupProgressWindow(qint64 maximum) override;
    void SetProgressWindowPosition(qint64 remaining) override;
    void CloseProgressWindow() override;

    QWidget *URLPanel = nullptr;
    QLabel *URLLabel = nullptr;
    QComboBox *URLComboBox = nullptr;
    QPushButton *URLSpeedButton = nullptr;
    QToolButton *LoginSpeedButton = nullptr;
    QWidget *Panel1 = nullptr;
    QTreeWidget *TreeView = nullptr;
    QSplitter *Splitter = nullptr;
    QTreeWidget *ListView = nullptr;
    QLabel *ListNote = nullptr;
    QSplitter *LogSplitter = nullptr;
    QTreeWidget *LogListView = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanels[4] = {};
    QMenu *ColumnsListViewPopupMenu = nullptr;
    QTimer Timer;

    QMenu *ListViewPopupMenu = nullptr;
    QMenu *TreeViewPopupMenu = nullptr;
    QMenu *LogPopupMenu = nullptr;
    QAction *CopyLogMenuItem = nullptr;
    QAction *SelectAllLogMenuItem = nullptr;
    QAction *SaveSelectedToFileLogMenuItem = nullptr;
    QAction *SaveToFileLogMenuItem = nullptr;

    QAction *AddURLsAction = nullptr;
    QAction *OpenInBrowserAction = nullptr;
    QAction *CopyURLAction = nullptr;
    QAction *RefreshAction = nullptr;
    QAction *StopAction = nullptr;
    QAction *OpenAllSubfoldersAction = nullptr;
    QAction *DeleteAction = nullptr;
    QAction *CollapseAction = nullptr;
    QAction *LoginAction = nullptr;
    QAction *FilterAction = nullptr;
    QAction *ClearLogAction = nullptr;
    QAction *ClearURLHistoryListAction = nullptr;
    QAction *FTPExpOptionsAction = nullptr;
    QAction *OptionsAction = nullptr;
    QAction *SiteManagerAction = nullptr;
    QAction *ExitAction = nullptr;
    QAction *SelectAllAction = nullptr;
    QAction *LVCTypeAction = nullptr;
    QAction *LVCSizeAction = nullptr;
    QAction *LVCDateTimeAction = nullptr;
    QAction *LVCURLAction = nullptr;

    // The images of the tree and the favourites menu: the skin's strip of eleven, or drawn ones in its place.
    QList<QIcon> FTPExpTreeViewImageList;
    // The list's images: five fixed ones, then file icons by extension, named alike in IconNames.
    QList<QIcon> LVIconsImageList;
    QStringList IconNames;
    // The log rows' images by the line's kind, and the colours of the rows.
    QList<QIcon> LogKindImages;
    TExplorerListColors ListColors;

    TLogList *ShownLog = nullptr;
    std::vector<std::unique_ptr<TMainHost>> Hosts;
    bool MoreLogLinesPending = false;
    std::array<QString, 6> ColumnCaptions; // 1 to 5
    TFileFolder *ShownFolder = nullptr;
    QString PendingUser;
    QString PendingPassword;
    QString SelectionTemplate;
    QString FoldersTemplate;
    QString FilesTemplate;
    QString SizeTemplate;
    QString FilteredFilesTemplate;
    QString LoginMessage;
    QString BaseCaption;
    int SortBy = 1;
    // The favourite places, from "favorites.xml" in the data folder.
    std::unique_ptr<TMyFavoriteList> Favorites;
    // The favourites menu: add, organise, a separator, then the favourites tree.
    QMenu *FavoritesMenuItem = nullptr;
    QAction *AddFavoriteAction = nullptr;
    QAction *ArrangeFavoritesAction = nullptr;
    void RebuildFavoritesMenu();
    // Opens the favourite's place; a folder only brings the window up.
    void FavoriteMenuItemClick(qint32 id);
    void AddFavoriteActionExecute();
    void ArrangeFavoritesActionExecute();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void applyGridLines();
    void buildURLPanel();
    void buildLists();
    void buildCommands();
    void buildLogMenu();
    void buildFavoritesMenu();
    void addFavoriteItems(QMenu *menu, qint32 parentID);
    QList<QTreeWidgetItem *> logRows(const TLogItem &item) const;
    void colourLogRow(QTreeWidgetItem *row) const;
    void fitLogTextColumn();
    QString logFileName() const;
    void readPlacement();
    void writePlacement();
    TK4ZRegistry *settings() const;
    void FormClose();
    void listShownFolderAgain();
    void addFolderNodes(QTreeWidgetItem *parent, TFileFolder *folder, TFileFolder *select);
    void setNodeImages(QTreeWidgetItem *node);
    void setSortMarks();
    void setGoDefault(bool on);
    QList<int> columnWidths() const;
    std::array<bool, 5> shownColumns();
    void keepMinimumWidth(int position, int oldWidth, int width);
    void fitNameColumn();
    void showCounts(int folders, int files, qint64 size);
    // The status panels again from the counts shown last, in the texts now in use.
    void showCountsAgain();
    void redrawListTexts();

    void applyLanguageToCommands();
    // Hands url (shown without the password) to the add window with the login the host lists with.
    void handOver(const TFileFolder *node, const QString &url);

    // The main window, whose commands, toolbar and skin the window shares.
    IMainForm &mainForm;
    TMainHost::TJobMaker makeJob;
    bool rebuildingTree = false;
    bool everShown = false;
    int treeViewWidth = 0;
    int logListViewHeight = 0;
    // The counts the status panels show.
    struct TShownCounts
    {
        int Folders = 0;
        int Files = 0;
        qint64 Size = 0;
    } shownCounts;
};
