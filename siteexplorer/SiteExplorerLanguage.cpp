/*
 * Writes the window's texts again in the current language. Plain commands are driven by a table
 * that pairs an action of the form with a text id, while texts that other methods need later, such
 * as column names and status templates, are kept in members. ApplyLanguage fills those members
 * first and then renews what is drawn from them, such as the headers and the counts. The actions,
 * menus, labels and views must exist by then, as they are used without a null test.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/AppContext.h"
#include "siteexplorer/ExplorerMenus.h"
#include "siteexplorer/ExplorerToolBar.h"
#include "siteexplorer/SiteExplorerF.h"
#include "widgets/ActionTexts.h"
#include "widgets/IMainForm.h"

namespace {

// A command's caption by its text id; its hint is the caption too where the row says so.
struct TCommandText
{
    // A pointer to member, not an action, lets the table be constexpr; it is resolved against the
    // form when the texts are applied.
    QAction *TSiteExplorerForm::*Action;
    TLanguageSection Section;
    int ID;
    bool HintToo;
};
constexpr TCommandText commandTexts[] = {
    {&TSiteExplorerForm::AddURLsAction, TLanguageSection::OtherForms, 31911, true},
    {&TSiteExplorerForm::OpenInBrowserAction, TLanguageSection::OtherForms, 31912, true},
    {&TSiteExplorerForm::CopyURLAction, TLanguageSection::MainMenu, 11025, true},
    {&TSiteExplorerForm::ExitAction, TLanguageSection::OtherForms, 31913, true},
    {&TSiteExplorerForm::RefreshAction, TLanguageSection::OtherForms, 31921, true},
    {&TSiteExplorerForm::StopAction, TLanguageSection::OtherForms, 31922, true},
    {&TSiteExplorerForm::OpenAllSubfoldersAction, TLanguageSection::OtherForms, 31923, true},
    {&TSiteExplorerForm::DeleteAction, TLanguageSection::OtherForms, 31924, true},
    {&TSiteExplorerForm::CollapseAction, TLanguageSection::OtherForms, 31926, true},
    {&TSiteExplorerForm::FilterAction, TLanguageSection::OtherForms, 31941, true},
    {&TSiteExplorerForm::ClearLogAction, TLanguageSection::OtherForms, 31943, false},
    {&TSiteExplorerForm::ClearURLHistoryListAction, TLanguageSection::OtherForms, 31944, false},
    {&TSiteExplorerForm::FTPExpOptionsAction, TLanguageSection::OtherForms, 31942, true},
    {&TSiteExplorerForm::AddFavoriteAction, TLanguageSection::OtherForms, 31981, false},
    {&TSiteExplorerForm::ArrangeFavoritesAction, TLanguageSection::OtherForms, 31982, false},
    {&TSiteExplorerForm::CopyLogMenuItem, TLanguageSection::MainForm, 12140, false},
    {&TSiteExplorerForm::SelectAllLogMenuItem, TLanguageSection::MainForm, 12141, false},
    {&TSiteExplorerForm::SaveSelectedToFileLogMenuItem, TLanguageSection::MainForm, 12142, false},
    {&TSiteExplorerForm::SaveToFileLogMenuItem, TLanguageSection::MainForm, 12143, false},
};

// The caption and hint of the main window's command of the same name.
void copyCommandTexts(QAction *action, const QAction *mainCommand)
{
    action->setText(TActionTexts::ActionCaption(mainCommand));
    TActionTexts::SetActionHint(action, mainCommand->toolTip());
}

} // namespace

void TSiteExplorerForm::ApplyLanguage()
{
    const auto mainText = [this](int id) { return LanguageText(TLanguageSection::MainForm, id); };
    BaseCaption = AppContext().ApplicationTitle + u' ' + other(31900);
    setWindowTitle(BaseCaption);
    // Index 0 is blank so that a column's caption sits at its number plus one, which is also the
    // value SortBy holds, apart from its sign. setSortMarks finds the sorted column by comparing
    // these texts with the header's, so list and header must be renewed together.
    ColumnCaptions = {QString(), mainText(12011), other(31961), mainText(12013), other(31962), mainText(12019)};
    SelectionTemplate = other(31970);
    FoldersTemplate = other(31971);
    FilesTemplate = other(31972);
    SizeTemplate = other(31974);
    FilteredFilesTemplate = other(31973);
    LoginMessage = other(31953);
    FavoritesMenuItem->setTitle(other(31980));
    ExplorerMenus->ApplyLanguage();
    applyLanguageToCommands();
    URLLabel->setText(other(31950));
    URLSpeedButton->setText(other(31951));
    LoginAction->setText(other(31952));
    LoginAction->setToolTip(other(31954));
    // The name column, number 0, has no switch: its slot is null and the loop starts at 1. Number
    // 2, the size, takes caption 3.
    const std::array<QAction *, 5> switches = {nullptr, LVCTypeAction, LVCSizeAction, LVCDateTimeAction,
                                               LVCURLAction};
    for (int number = 1; number < 5; ++number)
        switches[size_t(number)]->setText(ColumnCaptions[size_t(number + 1)]);
    // Hidden columns shift the positions, so the number is read from the header: with the type
    // column hidden, position 1 is number 2 and gets caption 3.
    for (int position = 0; position < ListView->columnCount(); ++position)
        ListView->headerItem()->setText(position, ColumnCaptions[size_t(ColumnNumberAt(position) + 1)]);
    LogListView->setHeaderLabels({mainText(12132), mainText(12133), mainText(12134)});
    // The log's times name their months in the language, so its rows are drawn anew.
    ShowLog(ShownLog, true);
    ExplorerToolBar->ApplyToolButtonCaptions();
    // Has to follow the setting of the templates, because it formats the remembered counts with
    // them.
    showCountsAgain();
}

void TSiteExplorerForm::applyLanguageToCommands()
{
    for (const TCommandText &command : commandTexts) {
        QAction *action = this->*command.Action;
        action->setText(LanguageText(command.Section, command.ID));
        if (command.HintToo)
            TActionTexts::SetActionHint(action, action->text());
    }
    // This action belongs to the tool bar object, so the table's pointers to members of the form
    // can't reach it.
    ExplorerToolBar->ToolBarAdjustAction->setText(LanguageText(TLanguageSection::MainMenu, 11053));
    // Options and the site manager borrow the main window's texts; where the main window offers no
    // such command, the present texts stay.
    if (const QAction *options = mainForm.OptionsCommand())
        copyCommandTexts(OptionsAction, options);
    if (const QAction *siteManager = mainForm.SiteManagerCommand())
        copyCommandTexts(SiteManagerAction, siteManager);
}
