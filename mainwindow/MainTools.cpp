#include "mainwindow/MainF.h"

// TODO: the converter, the MP3 tags, the tool programs and the module updates; until they exist
// nothing is found, started or fetched.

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

void TMainForm::WriteMp3TagsFromName(const QString &)
{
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

bool TMainForm::IsExcludedFromQKTop(const QString &) const
{
    return false;
}

// TODO: say whether the download's file can be played now and with which player, and play it.
bool TMainForm::PreviewDownload(qint32, QString &, bool)
{
    return false;
}
