#include "mainwindow/MainF.h"

#include "integration/Mp3Tags.h"
#include "mainwindow/StatisticsReport.h"

// TODO: the converter, reading a name from the MP3 tags, the tool programs and the module updates; until
// they exist nothing is found, started or fetched.

// Every download that waits for the program would report it again; the user hears of it once per run.
void TMainForm::ReportMissingProgram(const QString &name)
{
    if (ReportedMissingPrograms.contains(name))
        return;
    ReportedMissingPrograms << name;
    const QString text = QStringLiteral("%1 is not installed. Install your system's package \"%1\" (for example "
                                        "with \"sudo apt install %1\") and start the download again.")
                             .arg(name);
    ShowMessageBox({.Caption = MainText(13052), .Text = text, .CountdownSeconds = 60, .Modeless = true});
}

bool TMainForm::FindConverter(QString &, int)
{
    return false;
}

void TMainForm::RunConverter(const QString &, const QString &, int, int, int)
{
}

QString TMainForm::Mp3NameFromTags(const QString &)
{
    return QString();
}

void TMainForm::WriteMp3TagsFromName(const QString &fileName)
{
    ::WriteMp3TagsFromName(fileName);
}

bool TMainForm::FetchVideoTool(bool, const QString &)
{
    return false;
}

bool TMainForm::FetchExternalDownloaderTool(bool, const QString &)
{
    return false;
}

void TMainForm::FetchVCRuntime(const QString &)
{
}

void TMainForm::RequestModuleCheck()
{
}

void TMainForm::ApplyPluginUpdate(const QString &)
{
}

void TMainForm::LoadVideoServices(bool)
{
}

bool TMainForm::IsExcludedFromQKTop(const QString &host) const
{
    return StatisticsReport && StatisticsReport->IsExcluded(host);
}
