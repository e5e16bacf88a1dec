#include "mainwindow/MainF.h"

// TODO: the download list view, its selection and the history view; until they exist there are no rows.

void TMainForm::RefreshDownloadRows()
{
}

void TMainForm::UpdateDownloadRow(int, bool)
{
}

void TMainForm::SelectDownloadRow(int, bool, bool)
{
}

void TMainForm::SaveSelectedDownload()
{
}

void TMainForm::RestoreSelectedDownload()
{
}

void TMainForm::RequestListRefresh()
{
}

void TMainForm::RepaintSectionsIfSelected(const TDownloadFileData *)
{
}

void TMainForm::SortByDateAddedActionExecute()
{
}

// TODO: the category shown in the list view once the category tree exists.
int TMainForm::ShowingCategoryID() const
{
    return 0;
}

bool TMainForm::IsHistoryView() const
{
    return false;
}

QList<int> TMainForm::DownloadColumnWidths() const
{
    return {};
}

void TMainForm::AddHistoryRow(const QString &, const QString &, const QString &, qint64, TDateTime, TDateTime)
{
}
