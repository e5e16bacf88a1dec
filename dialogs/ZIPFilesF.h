#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "services/ZipContentsWindow.h"

class IMainForm;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDownloadFileData;
class TZIP;
struct TZIPFileEntry;

// The file's extension, upper-cased and without its dot, is a blank-delimited word of list; false for a
// name without an extension.
bool MatchesExtensionList(const QString &fileName, const QString &list);

// The member chooser of a remote ZIP archive: the members of its central directory, to be ticked by the
// user so that only their bytes are fetched. The main window attaches it to the download's TZIP while it
// is open, so that the end of the transfer (or of the download) closes it.
class TZIPFilesForm final : public QDialog, public IZipContentsWindow
{
    Q_OBJECT

public:
    TZIPFilesForm(IMainForm &mainForm, QWidget *owner);

    // 2 without a member list (nothing shown); otherwise the window's answer: 1 when the
    // choice changed and was written into the members, 10 when nothing changed and every member is ticked,
    // 2 for Cancel or nothing changed.
    int Execute(TDownloadFileData *download);
    // Everything Execute does before it shows the window; false when there is nothing to show.
    bool Fill(TDownloadFileData *download);

    enum TColumn
    {
        CheckColumn = 0,
        NameColumn = 1,
        DateColumn = 2,
        SizeColumn = 3,
        PackedColumn = 4,
        RatioColumn = 5,
        PathColumn = 6,
    };

    void ApplyLanguage();
    void ApplyExtensionFilter();
    // A click on the column's header: sorts by it, or reverses the order when it is sorted by it already.
    void ListViewColumnClick(int column);
    void UpdateStatusBar();
    void UpdateActions();
    void OkButtonActionExecute();
    void FilterSpeedButtonClick();

    // Ends the modal loop with 2 and forgets the download, which may be going away.
    void Close() override;
    // Never 1: the main window frees the window itself.
    int Tag() const override { return FormTag; }

    QString BytesText;
    // Null once the window was closed from the archive's side.
    TDownloadFileData *FileData = nullptr;
    // Sorted column + 1, negative for the reversed order, 0 while unsorted.
    int SortColumn = 0;
    QString CheckedHintTemplate;
    QString CountHintTemplate;
    // 11 while every row is ticked (OK then lets the whole archive be fetched), else 0.
    int FormTag = 0;

    QLabel *TextLabel = nullptr;
    QLabel *NoteLabel = nullptr;
    QTreeWidget *ListView = nullptr;
    QPushButton *FilterSpeedButton = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;
    QMenu *PopupMenu = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusPanels[4] = {};
    QAction *MarkAction = nullptr;
    QAction *UnMarkAction = nullptr;
    QAction *MarkAllAction = nullptr;
    QAction *UnMarkAllAction = nullptr;
    QAction *OkButtonAction = nullptr;

protected:
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;

    // A text of the language's section of the other windows.
    QString other(int id) const;
    int filterMode() const;
    void buildControls();
    void fitColumnsToHeadings();
    void addRow(const TZIPFileEntry &member, qsizetype index);
    TZIPFileEntry *memberOf(const QTreeWidgetItem *item) const;
    void tickFoldersOfTickedMembers();
    bool confirmChangeAfterDownload();

    std::shared_ptr<TZIP> ZIP;
};
