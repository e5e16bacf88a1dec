#include "mainwindow/MainF.h"

#include <QMenu>
#include <QTreeView>
#include <span>

#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/ProgrammOptions.h"
#include "mainwindow/DownloadListModel.h"
#include "mainwindow/DownloadRows.h"

namespace {

// Text ids carry their section in their thousands.
TLanguageSection sectionOfId(int id)
{
    if (id >= 30000)
        return TLanguageSection::OtherForms;
    switch (id / 1000) {
    case 11:
        return TLanguageSection::MainMenu;
    case 12:
        return TLanguageSection::MainForm;
    case 13:
        return TLanguageSection::GeneralMessages;
    case 14:
        return TLanguageSection::UserMessages;
    case 15:
        return TLanguageSection::OptionsForm;
    default:
        return TLanguageSection::General;
    }
}

constexpr std::array<int, 18> ColumnCaptionIds = {12011, 12012, 12013, 12014, 12015, 12016,
                                                  12017, 12018, 12019, 12020, 12021, // download list
                                                  12011, 12019, 12018, 12022, 12013, 12023, 12021}; // history

} // namespace

QString TMainForm::LanguageText(TLanguageSection section, int id) const
{
    return Language ? Language->GetText(section, id) : QString();
}

QString TMainForm::MainText(int id) const
{
    return LanguageText(sectionOfId(id), id);
}

// Each window issue adds the captions of the controls it builds.
void TMainForm::ApplyLanguage()
{
    if (!Language)
        return;
    for (size_t k = 0; k < ColumnCaptions.size(); ++k)
        ColumnCaptions[k] = MainText(ColumnCaptionIds[k]);
    applyListViewHeaders();
    applyCommandLanguage();
    ApplyCaptionLanguage([this](int id) { return MainText(id); });
    UpdateWindowCaption();
    if (ProgrammOptions)
        BrwIntActionUpdate();
}

// Columns 0 and 1 of the download list and column 0 of the history list are always shown.
void TMainForm::applyListViewHeaders()
{
    if (!ProgrammOptions)
        return;
    const bool history = IsHistoryView();
    const std::span<const bool> visible = history ? std::span<const bool>(ProgrammOptions->HistoryColumnVisible)
                                                  : std::span<const bool>(ProgrammOptions->ListViewColumnVisible);
    const std::span<const qint32> widths = history ? std::span<const qint32>(ProgrammOptions->HistoryColumnWidth)
                                                   : std::span<const qint32>(ProgrammOptions->ListViewColumnWidth);
    const int alwaysShown = history ? 1 : 2;
    const size_t firstCaption = history ? DownloadColumnCount : 0;
    QList<int> ids;
    QStringList headers;
    for (size_t k = 0; k < visible.size(); ++k) {
        if (int(k) < alwaysShown || visible[k]) {
            ids.append(int(k));
            headers.append(ColumnCaptions[firstCaption + k]);
        }
    }
    const bool changed = DownloadRows->SetColumns(ids, headers);
    for (int column = 0; column < ids.size(); ++column)
        if (widths[size_t(ids[column])] > 0)
            ListView->setColumnWidth(column, widths[size_t(ids[column])]);
    // The new columns left the rows without texts.
    if (changed && history)
        RefreshHistoryRows();
    else if (changed)
        RefreshDownloadRows();
}

// TODO: the caption with the shown category and the overall progress.
void TMainForm::UpdateWindowCaption()
{
    setWindowTitle(AppContext().ApplicationTitle);
}

TMyNodeList *TMainForm::Categories() const
{
    return categories.get();
}

TSitePasswordList *TMainForm::SitePasswords() const
{
    return sitePasswords.get();
}

TProxyList *TMainForm::ProxyServers() const
{
    return ProxyList.get();
}
