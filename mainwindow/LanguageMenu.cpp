#include "mainwindow/LanguageMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTranslator>

#include "dialogs/FileInfoF.h"
#include "dialogs/ReportF.h"
#include "downloads/DownloadFileList.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/HotKeys.h"
#include "foundation/Language.h"
#include "foundation/LegacyCodePage.h"
#include "foundation/PortalSite.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/Regk4z.h"
#include "integration/FastUpdateF.h"
#include "integration/MyBaloonHint.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/DialUp.h"
#include "mainwindow/DownloadListView.h"
#include "mainwindow/DropBasket.h"
#include "mainwindow/ExplorerCommands.h"
#include "mainwindow/HistoryView.h"
#include "mainwindow/LanguageFiles.h"
#include "mainwindow/MainF.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/SkinsMenu.h"
#include "mainwindow/TrayArea.h"
#include "mainwindow/UpdateCheck.h"
#include "mainwindow/WindowCommands.h"
#include "services/IntegrationServices.h"
#include "siteexplorer/ISiteExplorerForm.h"

TLanguageMenu::TLanguageMenu(TMainForm &form) : form(form)
{
    connect(form.MainMenu->ViewMenu, &QMenu::aboutToShow, this, &TLanguageMenu::ViewMenuItemClick);
}

TLanguageMenu::~TLanguageMenu() = default;

void TLanguageMenu::BuildLanguageMenu()
{
    const QStringList languages = ListLanguages();
    if (languages.size() < 2)
        return;
    LanguageMenuItem = form.MainMenu->ViewMenu->addMenu(QString());
    LanguageMenuItem->setObjectName(QStringLiteral("LanguageMenuItem"));
    ApplyLanguage();
    for (const QString &language : languages) {
        // The item shows a "&" of the name as it is; the file's name travels in the item's data.
        QAction *item =
            LanguageMenuItem->addAction(LanguageOwnName(language).replace(u'&', QStringLiteral("&&")));
        item->setData(language);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item] { LanguageMenuItemClick(item); });
    }
    TMainForm::GiveAccessLetters(*LanguageMenuItem);
}

QMenu *TLanguageMenu::shownLanguageMenu() const
{
    const QList<QAction *> viewItems = form.MainMenu->ViewMenu->actions();
    if (viewItems.isEmpty())
        return nullptr;
    QMenu *last = viewItems.last()->menu();
    if (!last || last != LanguageMenuItem || last->isEmpty())
        return nullptr;
    return last;
}

void TLanguageMenu::ApplyLanguage()
{
    if (LanguageMenuItem)
        LanguageMenuItem->setTitle(form.LanguageText(TLanguageSection::MainForm, LanguageCaptionText));
}

void TLanguageMenu::CheckLanguageMenuItems()
{
    QMenu *menu = shownLanguageMenu();
    if (!menu || !form.ProgrammOptions)
        return;
    for (QAction *item : menu->actions())
        item->setChecked(item->data().toString() == form.ProgrammOptions->Language);
}

void TLanguageMenu::ViewMenuItemClick()
{
    form.SkinsMenu->CheckSkinMenuItems();
    CheckLanguageMenuItems();
}

void TLanguageMenu::LanguageMenuItemClick(QAction *item)
{
    const QString language = item->data().toString();
    if (language.isEmpty())
        return;
    // A file that fails part-way leaves the texts in use whole.
    if (std::unique_ptr<TLanguage> loaded = LoadWholeLanguage(language)) {
        UseLanguage(std::move(loaded), language);
        form.ProgrammOptions->Language = language;
        ChangeLanguage();
        form.ProgrammOptions->Save();
    }
    // The click toggled the item's own mark; the marks belong to the language in use.
    CheckLanguageMenuItems();
}

void TLanguageMenu::UseLanguage(std::unique_ptr<TLanguage> language, const QString &name)
{
    form.Language = std::move(language);
    // Names and listings from outside that are not UTF-8 are read in the language's code page.
    SetLegacyCharset(form.Language->Charset);
    if (TSitePasswordList *rules = form.SitePasswords())
        rules->Language = form.Language.get();
    // Qt's texts go first, so that the keys' names of the language file, installed after them, win.
    qtTexts = LoadQtTexts(name, *form.Language);
    for (const std::unique_ptr<QTranslator> &translator : qtTexts)
        QCoreApplication::installTranslator(translator.get());
    // Installed before the captions are set, so that the menus measure the new names.
    auto names = std::make_unique<TKeyNameTranslator>(*form.Language);
    QCoreApplication::installTranslator(names.get());
    keyNames = std::move(names);
}

void TLanguageMenu::SetupLanguageSite()
{
    const QString &language = form.ProgrammOptions->Language;
    form.Language->ForeignUI = language != QStringLiteral("Russian") && language != QStringLiteral("Belarusian");
    SetupPortalSite(form.Settings->ReadSetting(QStringLiteral("dta")), !form.Language->ForeignUI);
}

void TLanguageMenu::ChangeLanguage()
{
    SetupLanguageSite();
    form.ApplyLanguage();
    ApplyLanguage();
    redrawMainWindowTexts();
    form.MainToolBar->SetToolButtonCaptions();
    applyToWindows();
    if (IIntegrationServices *plugins = AppContext().Integration)
        plugins->BroadcastEvent(QStringLiteral("qk_changelanguage"), form.ProgrammOptions->Language.toLower());
    if (TReportForm *report = form.WindowCommands->ReportForm)
        report->ApplyLanguage(form.Language->ForeignUI);
}

// What the main window wrote from the texts of the language before and keeps until its figures change.
void TLanguageMenu::redrawMainWindowTexts()
{
    form.DownloadView->RefreshDownloadRows();
    form.DownloadView->RefreshHistoryRows();
    form.FitTreeToLabels();
    if (form.CategoryView->IsHistoryView())
        form.HistoryView->ShowHistoryCaption();
    form.Tray->TrayIconMouseMove();
    if (TMyBaloonHint *notices = form.TrayNotices())
        notices->ApplyLanguage();
}

// The web-search window takes its texts in the main window's own pass.
void TLanguageMenu::applyToWindows()
{
    TAddWindows &addWindows = form.AddWindows();
    if (addWindows.StartUpWindow)
        addWindows.StartUpWindow->ApplyLanguage();
    if (TFastUpdateForm *update = form.UpdateCheck->Window)
        update->ApplyLanguage();
    if (form.DialUp->DialUpForm)
        form.DialUp->DialUpForm->ApplyLanguage();
    for (int slot = 0; slot < TAddWindows::SlotCount; ++slot)
        if (IAddDownloadWindow *window = addWindows.Window(slot))
            window->ApplyLanguage();
    if (form.DownloadList)
        form.DownloadList->RetranslateWindows();
    if (form.DropBasket->DropBasketForm)
        form.DropBasket->DropBasketForm->ApplyLanguage();
    if (form.Explorer->SiteExplorerForm)
        form.Explorer->SiteExplorerForm->ApplyLanguage();
}
