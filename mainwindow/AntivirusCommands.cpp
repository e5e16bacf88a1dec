/*
 * Starts the user's external scanner on a downloaded file and keeps two menu actions in step with
 * the options. The manual command goes through RunAntivirus, which wants the extension filter
 * passed, the scanner present and the file present before it starts the process detached. Both
 * actions are refreshed whenever one of the two menus is about to open, so what they show is read
 * from the options and the selection at that moment.
 */
#include "mainwindow/AntivirusCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include "downloads/DownloadFileData.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainMenu.h"

namespace {

constexpr int AntivirusOptionsPage = 11;

} // namespace

bool AntivirusTakesFile(const TProgrammOptions &options, const QString &file)
{
    if (!options.UseAntiVirusForFollowingExtentions)
        return true;
    const QString extension = QFileInfo(file).suffix().toUpper();
    // The spaces put around both sides make this a whole-word match: with the list "exe zip",
    // "a.zip" looks for " ZIP " in " EXE ZIP " and passes, while "a.zi" does not. The list has to
    // be separated by spaces. A file without an extension is refused while the filter is on.
    return !extension.isEmpty() && (u' ' + options.AntiVirusForFollowingExtentions.toUpper() + u' ')
                                       .contains(u' ' + extension + u' ');
}

QStringList AntivirusArguments(const QString &parameters, const QString &file)
{
    static const QString placeholder = QStringLiteral("[filename]");
    // Splitting comes before the replacement: "-s [filename]" with "/d/my file.zip" gives the two
    // arguments "-s" and "/d/my file.zip". Replacing first would break the path at its space.
    QStringList arguments = QProcess::splitCommand(parameters);
    for (QString &argument : arguments) {
        if (const qsizetype at = argument.indexOf(placeholder, 0, Qt::CaseInsensitive); at >= 0) {
            argument.replace(at, placeholder.size(), file);
            return arguments;
        }
    }
    return {file};
}

TAntivirusCommands::TAntivirusCommands(TMainForm &form)
    : StartScanner([](const QString &program, const QStringList &arguments) {
          return QProcess::startDetached(program, arguments);
      }),
      form(form)
{
    AntiVirusAction = form.NewAction("AntiVirusAction");
    connect(AntiVirusAction, &QAction::triggered, this, &TAntivirusCommands::AntiVirusActionExecute);
    AntiVirusCheckWhenDownloadAction = form.NewAction("AntiVirusCheckWhenDownloadAction");
    AntiVirusCheckWhenDownloadAction->setCheckable(true);
    connect(AntiVirusCheckWhenDownloadAction, &QAction::triggered, this,
            &TAntivirusCommands::AntiVirusCheckWhenDownloadActionExecute);
    form.MainMenu->DownloadMenu->addAction(AntiVirusAction);
    form.MainMenu->ActionMenu->addAction(AntiVirusCheckWhenDownloadAction);
    for (QMenu *menu : {form.MainMenu->DownloadMenu, form.MainMenu->ActionMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            AntiVirusActionUpdate();
            AntiVirusCheckWhenDownloadActionUpdate();
        });
}

bool TAntivirusCommands::scannerExists() const
{
    const QString scanner = form.ProgrammOptions->AntivirusFileName;
    return !scanner.isEmpty() && QFileInfo(scanner).isFile();
}

void TAntivirusCommands::RunAntivirus(const QString &file)
{
    const TProgrammOptions &options = *form.ProgrammOptions;
    if (!AntivirusTakesFile(options, file) || !scannerExists() || !QFileInfo::exists(file))
        return;
    if (!StartScanner(options.AntivirusFileName, AntivirusArguments(options.AntivirusFileNameParameters, file)))
        qWarning("The antivirus program %s could not be started", qUtf8Printable(options.AntivirusFileName));
}

void TAntivirusCommands::AntiVirusActionUpdate()
{
    AntiVirusAction->setVisible(form.ProgrammOptions->UseAntivirusCheckingWhenDownload);
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads();
    const TDownloadFileData *record = selected.size() == 1 ? selected.first() : nullptr;
    AntiVirusAction->setEnabled(form.DownloadView->SelectedRowCount() == 1 && record &&
                                record->State == StateDownloaded && scannerExists() &&
                                QFileInfo::exists(record->FileName));
}

void TAntivirusCommands::AntiVirusActionExecute()
{
    const QList<TDownloadFileData *> selected = form.DownloadView->SelectedDownloads();
    if (selected.size() == 1)
        RunAntivirus(selected.first()->FileName);
}

void TAntivirusCommands::AntiVirusCheckWhenDownloadActionUpdate()
{
    // setChecked emits toggled but not triggered, so setting the mark from here does not run the
    // Execute handler and flip the option again.
    AntiVirusCheckWhenDownloadAction->setChecked(form.ProgrammOptions->UseAntivirusCheckingWhenDownload);
}

void TAntivirusCommands::AntiVirusCheckWhenDownloadActionExecute()
{
    TProgrammOptions &options = *form.ProgrammOptions;
    // The option is flipped, not copied from the action, whose mark the click has already changed.
    // The update at the end sets the mark from the option, so a refused switch also unticks it.
    options.UseAntivirusCheckingWhenDownload = !options.UseAntivirusCheckingWhenDownload;
    // Switching off needs no scanner and is saved at once, as is switching on with a scanner
    // present.
    if (!options.UseAntivirusCheckingWhenDownload || scannerExists()) {
        options.Save();
    } else {
        // The settings ask for the program, the option ticked; scans stay off unless one was given.
        form.ShowOptionsDialog(AntivirusOptionsPage);
        if (!scannerExists())
            options.UseAntivirusCheckingWhenDownload = false;
    }
    AntiVirusCheckWhenDownloadActionUpdate();
}
