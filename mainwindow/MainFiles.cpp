#include "mainwindow/MainF.h"

#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "dialogs/ZIPFilesF.h"
#include "downloads/DownloadFileData.h"
#include "foundation/AppContext.h"
#include "foundation/CoreState.h"
#include "foundation/NumberTexts.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "mainwindow/AntivirusCommands.h"
#include "widgets/DownloadRows.h"
#include "platform/gui/DesktopLauncher.h"
#include "transfer/ZIP.h"

QString TMainForm::SizeToText(int decimalsMbGb, int decimalsKb, qint64 bytes) const
{
    return SizeText(ProgrammOptions && ProgrammOptions->IUseByteSizes, decimalsMbGb, decimalsKb, bytes);
}

QString TMainForm::SpeedToText(qint64 bytesPerSecond) const
{
    return FormatSpeedText(bytesPerSecond, ProgrammOptions && ProgrammOptions->IUseByteSizes);
}

void TMainForm::ShowMissingFile(const QString &path)
{
    ShowMessageBox(
        {.Caption = MainText(13052), .Text = FormatTemplate(MainText(14211), path), .CountdownSeconds = 30});
}

// Only the run-after-download question, answered yes, passes parameters: then the file is the program the user
// named. Without them the file is opened, never run.
void TMainForm::RunFile(const QString &file, const QString &parameters)
{
    if (parameters.isEmpty())
        OpenWithApplication(file, QString());
    else
        RunProgram(file, parameters);
}

void TMainForm::RunAntivirus(const QString &fileName)
{
    Antivirus->RunAntivirus(fileName);
}

int TMainForm::ShowZipContents(TDownloadFileData *record)
{
    // Held for the whole call: the download may go while the chooser runs its loop.
    const std::shared_ptr<TZIP> zip = record ? record->ZIP : nullptr;
    if (zip && zip->Zip64) {
        // A sound archive of a format that is not read; its download stays as the main timer left it.
        ShowMessageBox({.Icon = MessageBoxWarning,
                        .Caption = MainText(13053),
                        .Text = FormatTemplate(MainText(14278), record->GetFileName()),
                        .CountdownSeconds = 30});
        return 2;
    }
    if (!zip || !zip->IsPartial())
        return 2;
    if (IZipContentsWindow *open = zip->ContentsWindow) {
        zip->CloseContentsWindow();
        zip->ContentsWindow = nullptr;
        // Its own call is still on the stack and frees it once its loop has ended.
        if (auto *window = dynamic_cast<QObject *>(open))
            window->deleteLater();
    }
    QPointer<TZIPFilesForm> form = new TZIPFilesForm(*this, this);
    // This is the chooser the loaded directory would ask the main timer for.
    if (zip->Members.empty())
        record->LoadZipDirectory(false);
    IZipContentsWindow *attached = form;
    zip->ContentsWindow = attached;
    const int answer = form->Execute(record);
    if (zip->ContentsWindow == attached)
        zip->ContentsWindow = nullptr;
    // A window closed from the archive's side no longer knows whether its download still exists.
    const bool downloadKept = form && form->FileData;
    delete form;
    if (answer == 1 && downloadKept)
        record->ApplyZipSelection();
    return answer;
}

TOverwriteAnswer TMainForm::AskOverwrite(const QString &text)
{
    QMessageBox box(QMessageBox::Question, AppContext().ApplicationTitle, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::NoToAll |
                        QMessageBox::YesToAll,
                    this);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TOverwriteAnswer::Yes;
    case QMessageBox::No:
        return TOverwriteAnswer::No;
    case QMessageBox::NoToAll:
        return TOverwriteAnswer::NoToAll;
    case QMessageBox::YesToAll:
        return TOverwriteAnswer::YesToAll;
    default:
        return TOverwriteAnswer::Cancel;
    }
}

QString TMainForm::AskPassword(const QString &caption, const QString &text)
{
    bool accepted = false;
    const QString password = QInputDialog::getText(this, caption, text, QLineEdit::Password, QString(), &accepted);
    return accepted ? password : QString();
}

void TMainForm::QueueListImport(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    ListImportQueue.append(fileName);
    ImportNextListFile();
}

void TMainForm::ImportNextListFile()
{
    if (ListImportQueue.isEmpty() || CatchURLsWindow)
        return;
    const QString fileName = ListImportQueue.takeFirst();
    if (QFileInfo::exists(fileName))
        ImportUrls(TImportUrlsArguments{.FileName = fileName});
}
