#pragma once

#include <QObject>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTranslator;
class TLanguage;
class TKeyNameTranslator;
class TMainForm;

// The View menu's Language submenu and the switch of the interface language while the program runs.
class TLanguageMenu final : public QObject
{
public:
    // Takes the View menu's opening over from the skins menu, which exists already.
    explicit TLanguageMenu(TMainForm &form);
    ~TLanguageMenu() override;

    // The submenu as the View menu's last item, with an item per installed language in list order, named
    // in itself; only with two languages or more.
    void BuildLanguageMenu();
    // The item of the option Language (compared exactly) carries the check mark; only while the View
    // menu's last item is the submenu with items.
    void CheckLanguageMenuItems();
    // The submenu's caption in the language in use.
    void ApplyLanguage();
    // The View menu opens: the skins' check marks, then the languages'.
    void ViewMenuItemClick();
    // Switches to the item's language when its file loads with all its sections, and saves the options;
    // otherwise nothing changes.
    void LanguageMenuItemClick(QAction *item);
    // Carries the language now in use to the whole program: the portal set, the main window, every open
    // window and the plug-ins.
    void ChangeLanguage();

    // The form's language object becomes language (the file of the language name), for the site rules, the
    // keys' names and Qt's own dialogs too.
    void UseLanguage(std::unique_ptr<TLanguage> language, const QString &name);
    // The option Language chooses the foreign interface and with it the portal set.
    void SetupLanguageSite();

    static constexpr int LanguageCaptionText = 12650;
    // The submenu; null while it is not shown.
    QMenu *LanguageMenuItem = nullptr;

private:
    QMenu *shownLanguageMenu() const;
    void redrawMainWindowTexts();
    void applyToWindows();

    TMainForm &form;
    std::vector<std::unique_ptr<QTranslator>> qtTexts;
    std::unique_ptr<TKeyNameTranslator> keyNames;
};
