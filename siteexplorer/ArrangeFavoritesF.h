#pragma once

#include <QDialog>
#include <QString>

class IMainForm;
class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMyFavoriteList;
struct TMyFavorite;

// The favourites organiser: the whole favourites tree, where the user makes folders, renames, edits,
// deletes, reorders and drags entries into other folders. The caller saves the list on OK and reloads it
// on cancel.
class TArrangeFavoritesForm final : public QDialog
{
    Q_OBJECT

public:
    TArrangeFavoritesForm(IMainForm &mainForm, QWidget *owner);

    // 1 for OK, 2 for cancel.
    int Execute(TMyFavoriteList *favorites);
    // The top node and every entry below it; selects selectID's node.
    void BuildTree(qint32 selectID, bool makeVisible);
    void ApplyLanguage();
    void UpdateActions();

    // The entry a node shows; null for the top node.
    static TMyFavorite *NodeEntry(const QTreeWidgetItem *node);
    // Whether the selected node may be dropped on target.
    bool DropAllowed(const QTreeWidgetItem *target) const;
    // Moves the selected entry into target and rebuilds the tree.
    void DropOn(const QTreeWidgetItem *target);

    void NewFolderActionExecute();
    void DeleteActionExecute();
    void EditActionExecute();
    void UpActionExecute();
    void DownActionExecute();

    QString RootCaption;
    TMyFavoriteList *Favorites = nullptr;

    QTreeWidget *TreeView = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QPushButton *NewFolderBitBtn = nullptr;
    QPushButton *DeleteBitBtn = nullptr;
    QPushButton *EditBitBtn = nullptr;
    QPushButton *UpButton = nullptr;
    QPushButton *DownButton = nullptr;
    QAction *NewFolderAction = nullptr;
    QAction *DeleteAction = nullptr;
    QAction *EditAction = nullptr;
    QAction *UpAction = nullptr;
    QAction *DownAction = nullptr;

protected:
    // Esc and closing cancel with 2, as the cancel button does.
    void reject() override;

private:
    QString other(int id) const;
    QString general(int id) const;
    void buildControls();
    void buildCommands();
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, TMyFavorite *entry);
    void addChildren(QTreeWidgetItem *parent, qint32 parentID);
    TMyFavorite *selectedEntry() const;
    void move(bool up);
    // An edited caption: the entry's new name, or its old one back on a clash.
    void captionEdited(QTreeWidgetItem *node);

    IMainForm &mainForm;
    bool building = false;
};
