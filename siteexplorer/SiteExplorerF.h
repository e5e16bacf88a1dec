#pragma once

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "services/SiteExplorerServices.h"
#include "siteexplorer/SiteExplorerEngine.h"
#include "siteexplorer/SiteExplorerWindow.h"

class IMainForm;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TK4ZRegistry;
class TLogList;

// The site explorer: FTP servers browsed as a tree of folders, the shown folder's contents in a list and
// the listing log of its host below. One host engine per server visited; the engines list, the window
// shows what they deliver.
class TSiteExplorerForm final : public QMainWindow, public ISiteExplorerWindow, public ISiteExplorerServices
{
    Q_OBJECT

public:
    // Works for mainForm; makeJob makes the hosts' listing jobs; none: the download manager's.
    explicit TSiteExplorerForm(IMainForm &mainForm, TMainHost::TJobMaker makeJob = {});
    ~TSiteExplorerForm() override;

    // Shows the window (restored, raised); with a URL, the login goes with the next "Go" on it.
    void OpenURL(const QString &url, const QString &user, const QString &password);
    void URLSpeedButtonClick();
    TMainHost *FindHost(const QString &url) const;

    // The tree.
    void RebuildTree();
    void ShowHost(TMainHost *host, TFileFolder *folder) override;
    void RepaintTree() override;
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
    // The list's images anew from the strip; the file icons are fetched again when next shown.
    void ApplySkin(bool keepLayout);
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

    // Forwards the log view takes over: the host's listing log is shown below the list.
    void ShowLog(TLogList *log, bool force);
    void LogLineAdded(const TLogItem &item) override;
    TProgrammOptions *Options() override;

    // The texts of the window's controls from the language file.
    void ApplyLanguage();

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
    QToolBar *ToolBar = nullptr;
    QTreeWidget *TreeView = nullptr;
    QSplitter *Splitter = nullptr;
    QTreeWidget *ListView = nullptr;
    QSplitter *LogSplitter = nullptr;
    QTreeWidget *LogListView = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanels[4] = {};
    QMenu *ColumnsListViewPopupMenu = nullptr;
    QTimer Timer;

    QAction *AddURLsAction = nullptr;
    QAction *LoginAction = nullptr;
    QAction *SelectAllAction = nullptr;
    QAction *LVCTypeAction = nullptr;
    QAction *LVCSizeAction = nullptr;
    QAction *LVCDateTimeAction = nullptr;
    QAction *LVCURLAction = nullptr;

    // The images of the tree and the main menu (the main window's strip of eleven).
    QList<QIcon> FTPExpTreeViewImageList;
    // The list's images: five fixed ones, then file icons by extension, named alike in IconNames.
    QList<QIcon> LVIconsImageList;
    QStringList IconNames;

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

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildURLPanel();
    void buildLists();
    void readPlacement();
    void writePlacement();
    TK4ZRegistry *settings() const;
    void FormClose();
    void addFolderNodes(QTreeWidgetItem *parent, TFileFolder *folder, TFileFolder *select);
    void setNodeImages(QTreeWidgetItem *node);
    void setSortMarks();
    void setGoDefault(bool on);
    QList<int> columnWidths() const;
    std::array<bool, 5> shownColumns();
    void keepMinimumWidth(int position, int oldWidth, int width);
    void showCounts(int folders, int files, qint64 size);

    IMainForm &mainForm;
    TMainHost::TJobMaker makeJob;
    QString other(int id) const;
    QString general(int id) const;
    bool rebuildingTree = false;
    bool everShown = false;
    int treeViewWidth = 0;
    int logListViewHeight = 0;
};
