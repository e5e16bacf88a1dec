#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <vector>

#include "widgets/ToolButtons.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class TMainForm;

// The toolbar editor: every entry of a toolbar as a row to tick (shown) or not, in toolbar order. It edits
// the main toolbar ("ToolButtons") for the main window, else the toolbar of a window with a table of its
// own ("ToolButtonsFTPExp").
class TToolBarAdjustForm final : public QDialog
{
    Q_OBJECT

public:
    // Edits the toolbar of owner modally: 1 after OK (the choice stored), else 2; 2 at once without a main
    // window or a toolbar of owner's.
    static int Execute(QWidget *owner);

    // owner is the main window or has a table of its own (EntriesOf).
    TToolBarAdjustForm(TMainForm &mainForm, QWidget *owner);
    // The entries of owner's toolbar; null when it has none.
    static const std::vector<TTBButton> *EntriesOf(TMainForm &mainForm, QWidget *owner);

    // The rows from the stored value, or all entries (Reset) when it gives none.
    void Fill();
    void UpdateActions();
    void UpActionExecute();
    void DownActionExecute();
    void ResetButtonClick();
    // Stores the rows and closes with 1, or with 2 when the store refuses them.
    void OkActionExecute();
    // Whether a dragged row may land on the row at targetRow: any row but the focused one.
    bool ListViewDragOver(int targetRow) const;
    // The selected row lands where targetRow stands: after it when dragged down, before it when up.
    void ListViewDragDrop(int targetRow);
    // The rows as the stored value.
    QList<TStoredToolButton> Rows() const;
    // The entry a row stands for.
    const TTBButton &RowEntry(const QListWidgetItem *row) const;

    QListWidget *ListView = nullptr;
    QLabel *NoteLabel = nullptr;
    QCheckBox *UseToolButtonCaptionCheckBox = nullptr;
    QAction *UpAction = nullptr;
    QAction *DownAction = nullptr;
    QAction *OkAction = nullptr;
    QToolButton *UpButton = nullptr;
    QToolButton *DownButton = nullptr;
    QPushButton *ResetButton = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    void reject() override;

private:
    void buildControls();
    void applyLanguage();
    void applyGlyphs();
    QString settingName() const;
    bool &captionOption() const;
    // Makes the row of entry at position; image -1 shows none.
    QListWidgetItem *makeRow(int position, const TTBButton &entry, bool ticked, int image);
    // The name a row of entry shows: on the main toolbar the command's own, not the one its state gives it.
    QString commandName(const TTBButton &entry) const;
    void fitRows();
    // The picture a row of entry shows: the main menu's image of its command on the main toolbar.
    int menuImage(const TTBButton &entry) const;
    // Makes the row at from again at to, with its tick and picture, and selects it.
    void moveRow(int from, int to);

    TMainForm &mainForm;
    const std::vector<TTBButton> &entries;
    const bool mainToolBar;
};
