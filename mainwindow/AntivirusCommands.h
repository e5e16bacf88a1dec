#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class TMainForm;
class TProgrammOptions;

// Whether the extension filter of the options lets the file be scanned.
bool AntivirusTakesFile(const TProgrammOptions &options, const QString &file);
// The scanner's arguments: the template split as a command line, with the first "[filename]" (in any case)
// inside an argument replaced by the path, which stays one argument whatever it holds; the path alone for
// a template that is empty, has no placeholder or cannot be split.
QStringList AntivirusArguments(const QString &parameters, const QString &file);

// The antivirus scanner: a finished file scanned on request or after its download, and the switch of
// the scan after each download.
class TAntivirusCommands final : public QObject
{
public:
    using TStartScanner = std::function<bool(const QString &program, const QStringList &arguments)>;
    explicit TAntivirusCommands(TMainForm &form);

    QAction *AntiVirusAction = nullptr;
    QAction *AntiVirusCheckWhenDownloadAction = nullptr;
    // Starts the scanner detached; tests put a recorder here.
    TStartScanner StartScanner;

    // Scans file when the filter takes it and both the scanner and the file exist.
    void RunAntivirus(const QString &file);
    void AntiVirusActionUpdate();
    void AntiVirusActionExecute();
    void AntiVirusCheckWhenDownloadActionUpdate();
    void AntiVirusCheckWhenDownloadActionExecute();

private:
    bool scannerExists() const;

    TMainForm &form;
};
