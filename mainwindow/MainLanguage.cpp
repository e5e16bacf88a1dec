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
#include "mainwindow/ListColumns.h"
#include "mainwindow/LogPanel.h"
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
    ListColumns->ApplyLanguage();
    LogPanel->ApplyLanguage();
    applyCommandLanguage();
    ApplyHotKeyShortcuts();
    MainStatusBar->ApplyLanguage();
    ApplyCaptionLanguage([this](int id) { return MainText(id); });
    UpdateWindowCaption();
    if (ProgrammOptions)
        BrwIntActionUpdate();
}

void TMainForm::UpdateWindowCaption()
{
    const QString portable = AppContext().PortableMode ? QStringLiteral("Portable ") : QString();
    setWindowTitle(AppContext().ApplicationTitle + u' ' + portable + ProductVersion);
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
