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
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DownloadRows.h"
#include "mainwindow/MainStatusBar.h"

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
    DownloadView->ApplyListViewHeaders();
    applyCommandLanguage();
    ApplyHotKeyShortcuts();
    MainStatusBar->ApplyLanguage();
    ApplyCaptionLanguage([this](int id) { return MainText(id); });
    UpdateWindowCaption();
    if (ProgrammOptions)
        BrwIntActionUpdate();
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
