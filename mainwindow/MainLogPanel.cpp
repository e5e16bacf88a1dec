#include "mainwindow/MainF.h"

// TODO: the log panel with its section tabs; until it exists log items are only kept by the records.

void TMainForm::AppendLogItem(const TDownloadFileData *, const TLogItem &)
{
}

void TMainForm::RefreshLogTabs()
{
}

QList<int> TMainForm::LogColumnWidths() const
{
    return {};
}

bool TMainForm::IsLogTabControlEnabled() const
{
    return false;
}
