// The plug-ins page of the settings window: the loaded plug-ins with their details, their own settings and
// home pages. Ticking a row only marks a switch; the apply switches the plug-in.
#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "dialogs/OptionsF.h"
#include "dialogs/OptionsPages.h"
#include "foundation/AppContext.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/SystemHelpers.h"
#include "integration/PluginManager.h"
#include "widgets/IMainForm.h"
#include "services/MainWindowServices.h"

namespace {

// The values are the column numbers of PluginsListView, so their order must be that of the columns
// on the form. The title cell also carries the tick, and the status cell the state the plug-in had
// when the row was last filled in.
enum TPluginColumn
{
    TitleColumn,
    FileColumn,
    VersionColumn,
    StatusColumn,
};

const QString ProductName = QStringLiteral("Tarvelo");
constexpr int YesText = 13012; // general messages
constexpr int NoText = 13013;
// PluginsListView's tag: the plug-in whose details are shown, or one of these.
constexpr int NoDetailsShown = -1;
// Both values are negative, so neither can be taken for a row. They differ because a tag of -1
// with nothing selected still makes PluginHomePageActionUpdate write the general text, while -2
// tells it that the text is already there.
constexpr int GeneralTextShown = -2;
constexpr int NoticeSeconds = 60;

bool ticked(const QTreeWidgetItem *row)
{
    return row->checkState(TitleColumn) == Qt::Checked;
}

// The result ends with a slash, so a file name can be appended as it is. ProgramDir is joined
// without a separator and must bring its own.
QString pluginsFolder()
{
    return AppContext().ProgramDir + QStringLiteral("Plugins/");
}

// One contact line of the details, left out when the plug-in names nothing; blankBefore puts an empty
// line before the first line shown of its group.
struct TContactLine
{
    int TextID; // "%1" is the contact
    TPluginTextEntry Entry;
    bool BlankBefore;
};

constexpr TContactLine contactLines[] = {
    {15908, &IQKPluginVtbl::GetHomePageURL, true},
    {15909, &IQKPluginVtbl::GetContactMail, false},
    {15910, &IQKPluginVtbl::GetCopyrightText, true},
};

} // namespace

// Looks up the page's widgets by name and must run before any other method of the page, since they
// all use the pointers set here.
void TOptionsForm::connectPluginsPage()
{
    PluginsListView = named<QTreeWidget>("PluginsListView");
    PluginInfoGroupBox = named<QGroupBox>("PluginInfoGroupBox");
    PlugInInfoMemo = named<QPlainTextEdit>("PlugInInfoMemo");
    PluginOptionsAction = named<QAction>("PluginOptionsAction");
    PluginHomePageAction = named<QAction>("PluginHomePageAction");
    OpenPluginsFolderAction = named<QAction>("OpenPluginsFolderAction");

    // One row at most can be selected, which is why selectedPluginRow may take the first of the
    // selected items.
    PluginsListView->setSelectionMode(QAbstractItemView::SingleSelection);
    PluginsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    PluginsListView->setAllColumnsShowFocus(true);
    PluginsListView->header()->setSectionsClickable(false);
    PluginsListView->header()->setStretchLastSection(false);
    PluginsListView->header()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    PluginsListView->header()->setSectionResizeMode(FileColumn, QHeaderView::ResizeToContents);
    for (const int column : {VersionColumn, StatusColumn})
        PluginsListView->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    // An unset property would read as 0, and the first plug-in would then pass for already shown.
    PluginsListView->setProperty("Tag", NoDetailsShown);

    // itemChanged comes for changes made by the code as well as for the user's ticks, and for
    // every column; PluginsListViewChange sorts out the ones that matter.
    connect(PluginsListView, &QTreeWidget::itemChanged, this, &TOptionsForm::PluginsListViewChange);
    connect(PluginsListView, &QTreeWidget::itemSelectionChanged, this, &TOptionsForm::PluginHomePageActionUpdate);
    connect(PluginOptionsAction, &QAction::triggered, this, &TOptionsForm::PluginOptionsActionExecute);
    connect(PluginHomePageAction, &QAction::triggered, this, &TOptionsForm::PluginHomePageActionExecute);
    connect(OpenPluginsFolderAction, &QAction::triggered, this, &TOptionsForm::OpenPluginsFolderActionExecute);
}

// Rebuilds the list so that row number and plug-in index are the same. The other methods rely on
// this and pass a row straight to the manager.
void TOptionsForm::FillPluginsList()
{
    PluginsListView->clear();
    // The old tag may be the index of another plug-in by now, and the reset also makes the update
    // at the end write the general text anew.
    PluginsListView->setProperty("Tag", NoDetailsShown);
    if (const TPluginManager *plugins = host.Plugins(); plugins && plugins->Count() > 0) {
        PluginsListView->setUpdatesEnabled(false);
        for (int index = 0; index < plugins->Count(); ++index)
            addPluginRow(*plugins, index);
        PluginsListView->setUpdatesEnabled(true);
    }
    PluginHomePageActionUpdate();
}

// The status cell says yes or no in the language in use; the state it shows is kept beside the text.
void TOptionsForm::ShowPluginStatus(QTreeWidgetItem &row, bool enabled) const
{
    row.setData(StatusColumn, Qt::UserRole, enabled);
    row.setText(StatusColumn, mainForm.LanguageText(TLanguageSection::GeneralMessages, enabled ? YesText : NoText));
}

// A row whose plug-in failed before its status was set has no stored value, which reads as false,
// so it counts as switched off.
bool TOptionsForm::PluginStatusEnabled(const QTreeWidgetItem &row)
{
    return row.data(StatusColumn, Qt::UserRole).toBool();
}

// A plug-in that fails a call leaves its row as far as it got.
void TOptionsForm::addPluginRow(const TPluginManager &plugins, int index)
{
    // The row is added before the plug-in is asked for anything. Were a failing plug-in left out,
    // the rows after it would no longer match their plug-in indexes.
    auto *row = new QTreeWidgetItem(PluginsListView);
    row->setCheckState(TitleColumn, Qt::Unchecked);
    for (const int column : {VersionColumn, StatusColumn})
        row->setTextAlignment(column, Qt::AlignCenter);
    IQKPlugin *plugin = plugins.Plugin(index);
    // No value means that the call failed; an empty title is a valid answer and the row goes on.
    const std::optional<QString> title = PluginText(plugin, &IQKPluginVtbl::GetTitle);
    if (!title)
        return;
    row->setText(TitleColumn, *title);
    row->setText(FileColumn, plugins.FileName(index));
    const std::optional<QString> version = PluginText(plugin, &IQKPluginVtbl::GetVersionText);
    if (!version)
        return;
    row->setText(VersionColumn, *version);
    ShowPluginStatus(*row, plugins.IsEnabled(index));
    // Tick and stored status start from the same answer of the manager; a difference between them
    // later is a switch waiting for the apply.
    row->setCheckState(TitleColumn, plugins.IsEnabled(index) ? Qt::Checked : Qt::Unchecked);
}

// The row the user ticked or unticked is checked, whatever other rows wait for the apply: a plug-in that
// needs a newer program is never switched on.
void TOptionsForm::PluginsListViewChange(QTreeWidgetItem *row)
{
    TPluginManager *plugins = host.Plugins();
    // Changes made while the window is hidden or another page is open are not the user's ticks.
    if (!isVisible() || ActivePage() != PluginsOptionsPage || !plugins)
        return;
    // Equal tick and status mean there is nothing to switch. This also ends the nested call that
    // the unticking below sets off.
    if (ticked(row) == PluginStatusEnabled(*row))
        return;
    if (ticked(row) && !plugins->IsHostVersionSufficient(PluginsListView->indexOfTopLevelItem(row))) {
        // The notice needs the main window, but the tick is taken back with or without it.
        if (IMainWindowServices *window = AppContext().MainWindow)
            window->ShowMessageBox(
                {.Icon = MessageBoxError,
                 .Caption = mainForm.LanguageText(TLanguageSection::GeneralMessages, 13052),
                 .Text = FormatTemplate(text(15559), ProductName),
                 .CountdownSeconds = NoticeSeconds,
                 .Buttons = QStringLiteral("OK"),
                 .DefaultButton = QStringLiteral("OK"),
                 .Owner = this});
        row->setCheckState(TitleColumn, Qt::Unchecked);
        return;
    }
    ApplyBtnStateChange();
}

int TOptionsForm::selectedPluginRow() const
{
    const QList<QTreeWidgetItem *> selected = PluginsListView->selectedItems();
    return selected.isEmpty() ? -1 : PluginsListView->indexOfTopLevelItem(selected.first());
}

// Compares the selection with the tag and rewrites the details only when they differ: with tag 2,
// selecting row 2 does nothing, row 3 shows its details, and no selection brings the general text.
void TOptionsForm::PluginHomePageActionUpdate()
{
    const int row = selectedPluginRow();
    const int shown = PluginsListView->property("Tag").toInt();
    if (row >= 0 && row != shown)
        showPluginDetails(row);
    else if (row < 0 && shown != GeneralTextShown)
        showPluginsGeneralText();
}

// A plug-in that fails a call leaves its details as far as they got.
void TOptionsForm::showPluginDetails(int index)
{
    // The tag is set before the plug-in is called, so a plug-in that fails is not asked again at
    // each update while its row stays selected.
    PluginsListView->setProperty("Tag", index);
    const QTreeWidgetItem *row = PluginsListView->topLevelItem(index);
    PluginInfoGroupBox->setTitle(u' ' + row->text(TitleColumn) + QStringLiteral(" v.") + row->text(VersionColumn) +
                                 u' ');
    PlugInInfoMemo->clear();
    const TPluginManager *plugins = host.Plugins();
    IQKPlugin *plugin = plugins ? plugins->Plugin(index) : nullptr;
    if (!plugin)
        return;
    const std::optional<QString> description = PluginDescription(plugin, Options->Language.toLower());
    if (!description)
        return;
    PlugInInfoMemo->appendPlainText(*description);
    QString homePage;
    bool blankPending = false;
    for (const TContactLine &line : contactLines) {
        const std::optional<QString> contact = PluginText(plugin, line.Entry);
        if (!contact)
            return;
        blankPending = blankPending || line.BlankBefore;
        // Kept even when empty, as the home-page action below is enabled by it.
        if (line.Entry == &IQKPluginVtbl::GetHomePageURL)
            homePage = *contact;
        if (contact->isEmpty())
            continue;
        if (blankPending)
            PlugInInfoMemo->appendPlainText(QString());
        blankPending = false;
        PlugInInfoMemo->appendPlainText(FormatTemplate(text(line.TextID), *contact));
    }
    PluginHomePageAction->setEnabled(!homePage.isEmpty());
    PluginOptionsAction->setEnabled(plugins->HasOptions(index));
    PluginOptionsAction->setToolTip(FormatTemplate(text(15558), row->text(TitleColumn)));
    PluginHomePageAction->setToolTip(FormatTemplate(text(15557), homePage));
}

// The home-page action opens the catalogue then, while there is one.
void TOptionsForm::showPluginsGeneralText()
{
    PluginsListView->setProperty("Tag", GeneralTextShown);
    PluginInfoGroupBox->setTitle(u' ' + FormatTemplate(text(15551), ProductName) + u' ');
    PlugInInfoMemo->setPlainText(FormatTemplate(text(15552), PluginCataloguePage, pluginsFolder(), ProductName));
    PluginOptionsAction->setEnabled(false);
    // With no row selected the action stands for the catalogue, so it depends on that address and
    // not on a plug-in.
    PluginHomePageAction->setEnabled(!PluginCataloguePage.isEmpty());
    PluginHomePageAction->setToolTip(FormatTemplate(text(15557), PluginCataloguePage));
}

// A plug-in's settings may change the subtitle languages.
void TOptionsForm::PluginOptionsActionExecute()
{
    const int row = selectedPluginRow();
    if (row < 0)
        return;
    if (TPluginManager *plugins = host.Plugins())
        plugins->ShowOptions(row, Options->Language);
    Options->ReadSubtitleLanguages();
}

// Serves two purposes by the selection: the catalogue when no row is selected, otherwise the home
// page of the plug-in whose details are shown. The address is asked of the plug-in again, as
// showPluginDetails does not keep it.
void TOptionsForm::PluginHomePageActionExecute()
{
    if (selectedPluginRow() < 0) {
        if (!PluginCataloguePage.isEmpty() && AppContext().MainWindow)
            ShellOpen(this, AppContext().MainWindow->AddLanguageParam(PluginCataloguePage), QString());
        return;
    }
    const TPluginManager *plugins = host.Plugins();
    IQKPlugin *plugin = plugins ? plugins->Plugin(PluginsListView->property("Tag").toInt()) : nullptr;
    const std::optional<QString> homePage =
        plugin ? PluginText(plugin, &IQKPluginVtbl::GetHomePageURL) : std::nullopt;
    if (!homePage || !AppContext().MainWindow)
        return;
    QString address = *homePage + QStringLiteral("?source=qk&lng=") + Options->Language;
    const QString lower = address.toLower();
    if (!lower.contains(QLatin1String("https://")) && !lower.contains(QLatin1String("http://")))
        address.prepend(QLatin1String("https://"));
    ShellOpen(this, address, QString());
}

void TOptionsForm::OpenPluginsFolderActionExecute()
{
    IMainWindowServices *window = AppContext().MainWindow;
    if (!window)
        return;
    const TPluginManager *plugins = host.Plugins();
    if (selectedPluginRow() >= 0 && plugins) {
        const QString file = pluginsFolder() + plugins->FileName(PluginsListView->property("Tag").toInt());
        // A plug-in file that is not there falls through to opening the folder, as does having no
        // selection.
        if (QFileInfo(file).isFile()) {
            window->ShowInExplorer(file);
            return;
        }
    }
    ShellOpen(this, pluginsFolder(), QString());
}
