#pragma once

#include <QDialog>
#include <QStringList>

class IMainForm;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
struct THandOffList;
class TProgressForm;

// The caught-links window: the links of one hand-off list, to be marked by the user before each marked
// one gets its add-download window.
class TCatchURLsForm final : public QDialog
{
    Q_OBJECT

public:
    TCatchURLsForm(IMainForm &mainForm, QWidget *owner);
    ~TCatchURLsForm() override;

    // Reads (and deletes) the hand-off file, shows the window modally and returns 1 for OK, 2 for Cancel;
    // 2 without showing anything when there is no file.
    int Execute(int context);
    // Everything Execute does before it shows the window; false when there is nothing to show.
    bool Fill(int context);

    enum TColumn
    {
        IconColumn = 0,
        URLColumn = 1,
        ExtensionColumn = 2,
        CommentColumn = 3,
    };
    // Each row's own values, indexed by row in the current order; an entry is empty when the link gave
    // none. URLs keeps each address's login, which the list shows without its password.
    QStringList URLs() const;
    QStringList Referers() const;
    QStringList SaveAsNames() const;
    QStringList SaveToFolders() const;

    void ApplyLanguage();
    void ApplyFilterMarks();
    // A click on the column's header: sorts by it, or reverses the order when it is sorted by it already.
    void ListViewColumnClick(int column);
    void UpdateActions();
    void UpdateStatusBar();
    void TimerTimer();
    void FilterSpeedButtonClick();
    void SearchComboBoxChange();
    void MarkUnmarkActionExecute();

    QTreeWidget *ListView = nullptr;
    QCheckBox *AsMirrorsOrToAutoupdateCheckBox = nullptr;
    // 0: take the marked links as mirrors of the first; 1: keep the playlist in the updated categories.
    int AsMirrorsOrToAutoupdateCheckBoxTag = 0;
    QLabel *SearchLabel = nullptr;
    QComboBox *SearchComboBox = nullptr;
    QPushButton *CheckBitBtn = nullptr;
    QPushButton *FilterSpeedButton = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QLabel *NoteLabel = nullptr;
    QLabel *AdditionalLabel = nullptr;
    QMenu *PopupMenu = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanels[4] = {};
    QTimer *Timer = nullptr;
    // The countdown in seconds before the window confirms by itself; 0 for none.
    int TimerTag = 0;

    QAction *MarkAction = nullptr;
    QAction *UnMarkAction = nullptr;
    QAction *MarkAllAction = nullptr;
    QAction *UnMarkAllAction = nullptr;
    QAction *MarkURLWithSameExtentionAction = nullptr;
    QAction *UnMarkURLWithSameExtentionAction = nullptr;
    QAction *CopyURLAction = nullptr;
    QAction *OpenInBrowserAction = nullptr;
    QAction *MarkUnmarkAction = nullptr;

    int Context = 0;
    QString PageReferer;
    QString Cookies;
    QString SaveToFolder;
    quint8 DeleteIfError = 0;
    bool HasReferers = false;
    bool HasSaveAsNames = false;
    bool HasSaveToFolders = false;
    // Sorted column + 1, negative for the reversed order, 0 while unsorted.
    int SortColumn = 0;
    QString OkCaption;
    QString MarkSameExtTemplate;
    QString UnmarkSameExtTemplate;
    QString ListedCountTemplate;
    QString MarkedCountTemplate;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    IMainForm &mainForm;

    // A text of the language's section of the other windows.
    QString other(int id) const;
    void buildControls();
    void applyButtonGlyphs();
    void restoreSize();
    void addRows(const THandOffList &list, TProgressForm &progress);
    void applyTitleRules(const THandOffList &list);
    int filterMode() const;
    QTreeWidgetItem *currentRow() const;
    QStringList rowValues(int role) const;
    void markSameExtension(const QString &extension, bool marked);
    void MarkURLWithSameExtentionActionExecute();
    void UnMarkURLWithSameExtentionActionExecute();
    void CopyURLActionExecute();
    void OpenInBrowserActionExecute();
    void altClick(QTreeWidgetItem *item);

    // Set while an Alt-click changes marks, so those changes do not start another.
    bool markingByExtension = false;
};
