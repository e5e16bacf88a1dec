/*
 * Exports the downloads or the shown history rows to a file, and passes files the user picks on to
 * the main window for import. An export command asks for a file name, whose extension chooses
 * between page and text while the category view chooses between history and downloads. The writer
 * returns a row count and reports a failed write through an error string, and exportList turns the
 * two into one message. The imports only gather file names; the main window does the reading.
 */
#include "mainwindow/ListExport.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTreeView>
#include <stdexcept>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/DownloadListExport.h"
#include "downloads/HistoryFileList.h"
#include "foundation/AppContext.h"
#include "foundation/DateTimeValue.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/MainF.h"
#include "widgets/WindowHelpers.h"

namespace {

// The chosen entry itself is not passed on: the writers get the file name alone, so an extension
// added here also needs a writer that recognises it.
const QStringList ExportFileTypes = {
    QStringLiteral("Plain URLs text file (*.txt)"),
    QStringLiteral("Plain URLs + Descriptions text file (*.txtd)"),
    QStringLiteral("Plain URLs + Referer text file (*.txtr)"),
    QStringLiteral("Plain URLs + File Name text file (*.txtn)"),
    QStringLiteral("Plain URLs + Save to (*.txts)"),
    QStringLiteral("URLs list file (*.urls)"),
    QStringLiteral("URLs list file (*.lst)"),
    QStringLiteral("HTML page (*.htm)"),
    QStringLiteral("All files (*)"),
};

// As with the exports, only the file name reaches the import, not the entry it was picked under.
const QStringList ImportFileTypes = {
    QStringLiteral("Plain URLs text file (*.txt)"),
    QStringLiteral("Plain URLs + Descriptions text file (*.txtd)"),
    QStringLiteral("Plain URLs + Referer text file (*.txtr)"),
    QStringLiteral("Plain URLs + File Name text file (*.txtn)"),
    QStringLiteral("Plain URLs + Save to (*.txts)"),
    QStringLiteral("URLs list file (*.lst *.urls)"),
    QStringLiteral("Descript.ion file (*.ion)"),
    QStringLiteral("All files (*)"),
};

// The dialog shows hidden files and leaves the process's current folder alone, as the program's open
// dialogs do.
void prepareOpenDialog(QFileDialog &dialog, const char *name, const QString &title)
{
    dialog.setObjectName(QLatin1String(name));
    dialog.setWindowTitle(title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Or-ed into the flags the dialog already has, since Hidden alone selects no kind of entry.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
}

} // namespace

TListExport::TListExport(TMainForm &form) : form(form)
{
    // Passing this as the receiver ends the connection when this object is destroyed. The checked
    // flag that triggered carries is dropped, because the handlers take no argument.
    const auto command = [this, &form](const char *name, void (TListExport::*execute)()) {
        QAction *action = form.NewAction(name);
        connect(action, &QAction::triggered, this, execute);
        return action;
    };
    ExportAllAction = command("ExportAllAction", &TListExport::ExportAllActionExecute);
    ExportSelectedAction = command("ExportSelectedAction", &TListExport::ExportSelectedActionExecute);
    ImportAction = command("ImportAction", &TListExport::ImportActionExecute);
    ImportQKFFilesAction = command("ImportQKFFilesAction", &TListExport::ImportQKFFilesActionExecute);
}

// The partial-file import is left out, as none of the state looked at here decides whether it can
// run.
void TListExport::UpdateCommands()
{
    ExportAllActionUpdate();
    ExportSelectedActionUpdate();
    ImportActionUpdate();
}

void TListExport::ExportAllActionUpdate()
{
    ExportAllAction->setEnabled(form.DownloadList && !form.DownloadList->Items.empty());
}

void TListExport::ExportSelectedActionUpdate()
{
    ExportSelectedAction->setEnabled(form.DownloadList && form.DownloadView->SelectedRowCount() > 0);
}

void TListExport::ImportActionUpdate()
{
    ImportAction->setEnabled(form.DownloadList && !form.CategoryView->IsHistoryView());
}

void TListExport::ExportAllActionExecute()
{
    if (form.DownloadList && !form.DownloadList->Items.empty())
        exportList(12061, false);
}

void TListExport::ExportSelectedActionExecute()
{
    if (form.DownloadView->SelectedRowCount() > 0)
        exportList(12060, true);
}

QString TListExport::chooseExportFile(int titleId)
{
    // The tag marks the first call; from then on the folder is remembered for as long as this
    // object lives and is not read from settings.
    if (exportDialogTag == 0) {
        exportFolder = AppContext().DataDir + QStringLiteral("lists/");
        exportDialogTag = 1;
    }
    QFileDialog dialog(&form, form.MainText(titleId), exportFolder);
    dialog.setObjectName(QStringLiteral("ExportSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(ExportFileTypes);
    // Added only to a name typed without an extension: "links" becomes "links.txt" and is
    // therefore exported as text.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Reached only after a confirmed dialog, so cancelling leaves the remembered folder as it was.
    exportFolder = dialog.directory().absolutePath();
    return dialog.selectedFiles().value(0);
}

void TListExport::exportList(int titleId, bool selectedOnly)
{
    const QString fileName = chooseExportFile(titleId);
    if (fileName.isEmpty())
        return;
    QString writeError;
    int count = 0;
    {
        // The inner block ends the wait cursor before any message box opens.
        const WaitCursor hourglass;
        count = exportChosenFile(fileName, selectedOnly, writeError);
    }
    // Tested before the count, because a failed write also returns 0 and would otherwise be shown
    // as an export without rows.
    if (!writeError.isEmpty()) {
        form.AppException(std::runtime_error(
            QStringLiteral("Cannot write \"%1\". %2").arg(fileName, writeError).toStdString()));
        return;
    }
    // A count of 0 without an error text means there was nothing to export, or the page template
    // could not be used.
    if (count <= 0)
        form.ShowMessageBox({.Icon = MessageBoxWarning,
                             .Caption = form.MainText(13053),
                             .Text = form.MainText(12064),
                             .CountdownSeconds = 30});
    else
        form.ShowMessageBox({.Icon = MessageBoxInformation,
                             .Caption = form.MainText(13051),
                             .Text = FormatTemplate(form.MainText(12063), QString::number(count)),
                             .CountdownSeconds = 30});
}

int TListExport::exportChosenFile(const QString &fileName, bool selectedOnly, QString &writeError)
{
    // Only the part after the last dot counts, in either case: "a.HTM" and "a.html" give a page,
    // "a.htm.txt" gives text.
    const bool html = QFileInfo(fileName).suffix().toLower().contains(QLatin1String("htm"));
    if (form.CategoryView->IsHistoryView())
        return html ? ExportHistoryHtml(fileName, selectedOnly, &writeError)
                    : ExportHistoryText(fileName, selectedOnly, &writeError);
    // The ids are joined with spaces, so downloads 3 and 8 give "3 8 ". An empty string stands for
    // the whole list, which is what a full export passes.
    QString ids;
    if (selectedOnly)
        for (const TDownloadFileData *download : form.DownloadView->SelectedDownloads(true))
            ids += QString::number(download->ID) + u' ';
    // A selection of nothing but rows without a download exports nothing rather than everything.
    if (selectedOnly && ids.isEmpty())
        return 0;
    return html ? form.DownloadList->ExportHtml(fileName, ids, &writeError)
                : form.DownloadList->ExportText(fileName, ids, &writeError);
}

namespace {

QList<THistoryFileData> exportedHistoryRows(const TMainForm &form, bool selectedOnly)
{
    return selectedOnly ? form.HistoryView->SelectedRecords() : form.DownloadView->HistoryRows;
}

} // namespace

int TListExport::ExportHistoryText(const QString &FileName, bool SelectedOnly, QString *WriteError)
{
    // Of the text types only this one changes the history lines; names ending in .txtr, .txtn or
    // .txts get plain URLs here.
    const bool withPath = FileName.indexOf(QLatin1String(".txtd")) > 0;
    QString text;
    const QList<THistoryFileData> rows = exportedHistoryRows(form, SelectedOnly);
    for (const THistoryFileData &row : rows)
        text += (withPath ? row.URL + u';' + row.FileName : row.URL) + u'\n';
    // With no rows the save is still called with an empty text, and the returned 0 then leads to
    // the caller's warning.
    if (!SaveExportFile(FileName, text, WriteError))
        return 0;
    return int(rows.size());
}

int TListExport::ExportHistoryHtml(const QString &FileName, bool SelectedOnly, QString *WriteError)
{
    // The head and tail go into the output once and the block once per row. Stopping here leaves
    // WriteError untouched, so the caller shows its warning rather than a write error.
    const TExportTemplate page = ReadExportTemplate();
    if (!page.Cut)
        return 0;
    QString output = page.Head;
    const QList<THistoryFileData> rows = exportedHistoryRows(form, SelectedOnly);
    for (const THistoryFileData &row : rows) {
        // Splits the stored path in two: "/data/in/a.zip" fills the name with "a.zip" and the
        // folder with "/data/in".
        const QFileInfo file(row.FileName);
        // Declared inside the loop so that each row starts from an empty string and nothing
        // carries over from the row before.
        QString filled;
        // Values go into the page as text, so that a name or description cannot break or script it.
        FillHistoryExportTemplate(page.Block, file.fileName().toHtmlEscaped(), row.URL.toHtmlEscaped(),
                                  QString::number(row.Size), QString(), file.path().toHtmlEscaped(),
                                  ExportDateTimeText(fromDateTimeValue(row.DateAdded)).toHtmlEscaped(),
                                  ExportDateTimeText(fromDateTimeValue(row.DateDone)).toHtmlEscaped(),
                                  row.Description.toHtmlEscaped(), filled);
        output += filled;
    }
    output += page.Tail;
    // The caption loses its menu mnemonic because it is used as page text here, and the row count
    // is known only now.
    if (!SaveExportFile(FileName, FillExportPage(output, WithoutMnemonic(form.MainText(12110)), rows.size()),
                        WriteError))
        return 0;
    return int(rows.size());
}

// Hands its values on as they are. Nothing is escaped here, so a caller writing a page must escape
// them first, as ExportHistoryHtml does.
void TListExport::FillHistoryExportTemplate(const QString &Template, const QString &Name, const QString &URL,
                                            const QString &Size, const QString &Category,
                                            const QString &SaveTo, const QString &AddDate,
                                            const QString &DownloadDate, const QString &Description,
                                            QString &Row)
{
    FillExportTemplate(Template, Name, URL, Size, Category, SaveTo, AddDate, DownloadDate, Description, Row);
}

void TListExport::ImportActionExecute()
{
    // The list can be absent, and an import would then have nowhere to put its URLs.
    if (!form.DownloadList)
        return;
    QFileDialog dialog(&form, QString(), AppContext().DataDir + QStringLiteral("lists"));
    prepareOpenDialog(dialog, "ImportOpenDialog", form.MainText(12062));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(ImportFileTypes);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    form.ImportUrls(TImportUrlsArguments{.FileName = dialog.selectedFiles().constFirst()});
}

void TListExport::ImportQKFFilesActionExecute()
{
    QFileDialog dialog(&form, QString(), form.ProgrammOptions->DefaultSaveFolder);
    prepareOpenDialog(dialog, "ImportOpenDialog",
                      FormatTemplate(form.MainText(12069), QStringLiteral(".QKF")));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Each bracket pair matches either case, so "a.qkf" and "A.QKF" are both offered where file
    // names are case-sensitive.
    dialog.setNameFilter(QStringLiteral("Tarvelo files (*.[Qq][Kk][Ff])"));
    dialog.setDefaultSuffix(QStringLiteral("QKF"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    int opened = 0;
    for (const QString &file : dialog.selectedFiles()) {
        // The count rises only when the call returns true, so refused files do not use up the
        // limit. With 30 files chosen and the first 5 refused, the loop ends at the 25th.
        if (form.ResumeOrAddPartialFile(file) && ++opened == MaxAddWindows)
            break;
    }
}
