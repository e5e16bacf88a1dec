#pragma once

#include <QObject>
#include <QString>

class QAction;
class TMainForm;

// The File menu's list exports and imports: the downloads or the shown history rows as text or as a page
// made from the "html.htm" template, a file of URLs, and partial-download files to take up again.
class TListExport final : public QObject
{
public:
    explicit TListExport(TMainForm &form);

    QAction *ExportAllAction = nullptr;
    QAction *ExportSelectedAction = nullptr;
    QAction *ImportAction = nullptr;
    QAction *ImportQKFFilesAction = nullptr;

    void UpdateCommands();
    void ExportAllActionUpdate();
    void ExportSelectedActionUpdate();
    void ImportActionUpdate();
    void ExportAllActionExecute();
    void ExportSelectedActionExecute();
    void ImportActionExecute();
    void ImportQKFFilesActionExecute();

    // The shown history rows (all or the selected ones, in list order) as lines of text: the URL, or with
    // ".txtd" in the name the URL, ";" and the file's full path. The number of lines written; 0 and the
    // system's error text when the file could not be written.
    int ExportHistoryText(const QString &FileName, bool SelectedOnly, QString *WriteError = nullptr);
    // The same rows through the page template; 0 without a template holding both markers.
    int ExportHistoryHtml(const QString &FileName, bool SelectedOnly, QString *WriteError = nullptr);
    static void FillHistoryExportTemplate(const QString &Template, const QString &Name, const QString &URL,
                                          const QString &Size, const QString &Category, const QString &SaveTo,
                                          const QString &AddDate, const QString &DownloadDate,
                                          const QString &Description, QString &Row);

    // At most this many partial files open an add window per import: one for each window slot.
    static constexpr int MaxAddWindows = 20;

private:
    // Asks for the export file (titled by titleId) and writes it; selectedOnly exports the selection.
    void exportList(int titleId, bool selectedOnly);
    int exportChosenFile(const QString &fileName, bool selectedOnly, QString &writeError);
    QString chooseExportFile(int titleId);

    TMainForm &form;
    // The first export starts in the lists folder, later ones where the user left.
    int exportDialogTag = 0;
    QString exportFolder;
};
