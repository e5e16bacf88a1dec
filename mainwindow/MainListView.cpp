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

int TMainForm::ShowingCategoryID() const
{
    return showingCategoryID;
}

bool TMainForm::IsHistoryView() const
{
    return showingCategoryID > 99999;
}

QList<int> TMainForm::DownloadColumnWidths() const
{
    return {};
}

void TMainForm::AddHistoryRow(const QString &, const QString &, const QString &, qint64, TDateTime, TDateTime)
{
}
