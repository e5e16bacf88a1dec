/*
 * Checks the toolbar and its editor against the stored button list, from the settings to the
 * buttons and editor rows and back. A stored value lists entry numbers last to first, with 100
 * added for a ticked one, so "102 100 " means entry 0, then entry 2. Opening the editor modally
 * blocks the test, so an EditorScript has to be set up beforehand to work the editor and close it
 * from a timer. Other tests hold a TToolBarAdjustForm themselves and call it directly. Execute
 * answers 1 for OK and 2 for cancel.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "ModalScript.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "mainwindow/ListCommands.h"
#include "mainwindow/MainToolBar.h"
#include "mainwindow/Skin.h"
#include "mainwindow/ToolBarAdjustF.h"

namespace {

// What the editor stores for the untouched default table: all 53 entries from 52 down to 0. The 13
// with 100 added are the ones shown by default, separators 1, 20 and 28 among them.
const QString DefaultEditorValue =
    "52 51 50 49 48 47 146 45 44 43 42 41 40 39 38 37 36 35 34 33 132 31 30 29 128 27 26 125 124 23 122 121 120 "
    "19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 104 103 102 101 100 ";

// The toolbar's buttons left to right by their tags: the entry's index, -1 for a separator.
QList<int> buttonTags(const TMainForm &form)
{
    QList<int> tags;
    QToolBar &toolBar = *form.MainToolBar->ToolBar;
    // A button without a Tag property counts as 0, so a foreign action left on the toolbar shows
    // up as an extra 0.
    for (QAction *action : toolBar.actions())
        tags.append(toolBar.widgetForAction(action)->property("Tag").toInt());
    return tags;
}

// Runs step on the toolbar editor once it is open modally.
class EditorScript
{
public:
    // Create the script before the call that opens the editor and keep it alive until that call
    // returns, because the timer fires inside the editor's modal loop. The step has to close the
    // editor, or the call does not come back.
    explicit EditorScript(std::function<void(TToolBarAdjustForm &)> step) : step(std::move(step))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *editor = qobject_cast<TToolBarAdjustForm *>(QApplication::activeModalWidget())) {
                // Stopped before the step, so that a tick arriving while the step handles events
                // cannot run it twice.
                timer.stop();
                ++Opened;
                // The plain name would be the constructor's parameter, which has been moved from;
                // this->step is the member.
                this->step(*editor);
            }
        });
        timer.start();
    }
    int Opened = 0;

private:
    QTimer timer;
    std::function<void(TToolBarAdjustForm &)> step;
};

QStringList rowTexts(const TToolBarAdjustForm &editor)
{
    QStringList texts;
    for (int row = 0; row < editor.ListView->count(); ++row)
        texts.append(editor.ListView->item(row)->text());
    return texts;
}

// Gives the order without the ticks, so a test that moves rows has to check the ticks separately.
QList<int> rowEntries(const TToolBarAdjustForm &editor)
{
    QList<int> entries;
    for (const TStoredToolButton &row : editor.Rows())
        entries.append(row.Entry);
    return entries;
}

// Drags data over the list onto the row and drops it there.
void dragOnto(QListWidget &list, const QMimeData &data, int row)
{
    const QPoint at = list.visualItemRect(list.item(row)).center();
    // The events go to the viewport, where a Qt item view receives its drags. No real drag runs,
    // so data stays with the caller. The enter event comes first, as in a real drag, so the view
    // can accept or refuse it.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &drop);
}

// The window whose toolbar has a table of its own, as the site explorer's.
class FakeExplorerWindow final : public QWidget, public IToolButtonTable
{
public:
    FakeExplorerWindow()
    {
        const char *names[] = {"AddURLsAction",   "CopyURLAction", "OpenInBrowserAction", nullptr,
                               "RefreshAction",   "StopAction",    "OpenAllSubfoldersAction", nullptr,
                               "FilterAction",    "OptionsAction", "SiteManagerAction",   nullptr,
                               "AboutAction",     "ExitAction"};
        const bool shown[] = {true, false, false, false, true, true, false,
                              true, true,  false, true,  true, false, true};
        // A separator and a free entry both lack an action. What tells them apart is the index: a
        // separator has its own, a free entry has -1. The actions are children of the window and
        // are deleted with it.
        for (int index = 0; index < 14; ++index) {
            QAction *action = nullptr;
            if (names[index]) {
                action = new QAction(QString::fromLatin1(names[index]), this);
                action->setObjectName(QString::fromLatin1(names[index]));
            }
            entries.emplace_back(index, shown[index], action, 31929 + index);
        }
        for (int free = 14; free < 20; ++free)
            entries.emplace_back(-1, false, nullptr, 0);
    }
    const std::vector<TTBButton> &ToolButtons() const override { return entries; }

private:
    std::vector<TTBButton> entries;
};

} // namespace

TEST(ToolBarButtons, WithoutAStoredValueTheDefaultButtonsStandInIndexOrder)
{
    CreatedForm created;
    TMainForm &form = created.form();
    const std::vector<TTBButton> &entries = form.MainToolBar->ToolButtons;
    ASSERT_EQ(entries.size(), 53u);
    EXPECT_EQ(buttonTags(form), QList<int>({0, -1, 2, 3, 4, -1, 21, 22, 24, 25, -1, 32, 46}));
    QStringList commands;
    for (QAction *action : form.MainToolBar->ToolBar->actions())
        if (!action->isSeparator())
            commands.append(action->objectName());
    EXPECT_EQ(commands, QStringList({"AddDownloadAction", "StartAction", "PauseAction", "DeleteAction",
                                     "StartAllAction", "StopAllAction", "SpeedModeAction",
                                     "MaxNumberSimultaneouslyDownloadsAction", "FTPExplorerAction",
                                     "SocialPageAction"}));
    QToolBar &toolBar = *form.MainToolBar->ToolBar;
    EXPECT_EQ(toolBar.widgetForAction(toolBar.actions()[1])->width(), 4);
    EXPECT_EQ(created.setting("ToolButtonsVersion"), "7");
    EXPECT_EQ(created.setting("ToolButtons"), "");
    // Every entry has a command, real or standing in, named as the table names it.
    for (const TTBButton &entry : entries) {
        if (entry.Action) {
            EXPECT_FALSE(entry.Action->text().isEmpty()) << entry.Index;
        }
    }
}

TEST(ToolBarButtons, OlderStoredValuesAreUpgradedOrDiscardedWithANotice)
{
    const QList<int> defaults = {0, -1, 2, 3, 4, -1, 21, 22, 24, 25, -1, 32, 46};
    // Version 6 gets "52 " put in front and version 5 "52 51 ". Both are unticked, so the added
    // entries come last in the order and stay hidden. A value that already holds the text "52 "
    // gets neither, as "49 52 102 " shows. Version 3 or no version loses the value, while the
    // newer version 9 is left alone.
    const struct
    {
        const char *value, *version;
        const char *storedAfter, *versionAfter;
        bool notice;
        // Words that are no number and entries past 52 are skipped, so "abc 153 102 100 " gives 0
        // and 2. A value that ticks nothing, such as "1 2 3 ", shows the default buttons but stays
        // stored.
        QList<int> tags;
    } cases[] = {
        {"152 100 ", "6", "152 100 ", "7", false, {0, 52}}, // "52 " found inside "152 "
        {"102 100 ", "6", "52 102 100 ", "7", false, {0, 2}},
        {"102 100 ", "5", "52 51 102 100 ", "7", false, {0, 2}},
        {"49 52 102 ", "5", "49 52 102 ", "7", false, {2}},
        {"102 100 ", "3", "", "7", true, defaults},
        {"102 100 ", "", "", "7", true, defaults},
        {"102 100 ", "7", "102 100 ", "7", false, {0, 2}},
        {"102 100 ", "9", "102 100 ", "9", false, {0, 2}},
        {"abc 153 102 100 ", "7", "abc 153 102 100 ", "7", false, {0, 2}},
        {"1 2 3 ", "7", "1 2 3 ", "7", false, defaults},
        {"", "4", "", "4", false, defaults},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.value) + "/" + c.version);
        // Has to exist before the form, because the notice comes up while CreatedForm builds it.
        ModalScript script;
        Settings stored{{"ToolButtons", c.value}};
        if (*c.version)
            stored["ToolButtonsVersion"] = c.version;
        CreatedForm created(stored);
        EXPECT_EQ(buttonTags(created.form()), c.tags);
        EXPECT_EQ(created.setting("ToolButtons"), c.storedAfter);
        EXPECT_EQ(created.setting("ToolButtonsVersion"), c.versionAfter);
        EXPECT_EQ(script.Boxes, c.notice ? QStringList{created.form().MainText(14251)} : QStringList());
    }
}

TEST(ToolBarEditor, OkWithoutAStoredValueStoresEveryEntryAndRebuildsTheToolbar)
{
    CreatedForm created;
    TMainForm &form = created.form();
    QAction marker;
    form.MainToolBar->ToolBar->addAction(&marker); // a rebuild takes every button off
    QStringList texts;
    EditorScript script([&](TToolBarAdjustForm &editor) {
        texts = rowTexts(editor);
        editor.OkButton->click();
    });
    form.MainToolBar->ToolBarAdjustAction->trigger();
    ASSERT_EQ(script.Opened, 1);
    EXPECT_EQ(created.setting("ToolButtons"), DefaultEditorValue);
    // The marker would add a 0 at the end, so this list also shows that the toolbar was rebuilt.
    EXPECT_EQ(buttonTags(form), QList<int>({0, -1, 2, 3, 4, -1, 21, 22, 24, 25, -1, 32, 46}));
    ASSERT_EQ(texts.size(), 53);
    EXPECT_EQ(texts[0], WithoutMnemonic(TMainForm::ActionCaption(form.MainToolBar->ToolButtons[0].Action)));
    EXPECT_EQ(texts[1], QString(25, u'-'));
}

// The skin of the standard set asks for its own toolbar drawing; the captions are offered all the same.
TEST(ToolBarEditor, TheCaptionBoxShowsTheOptionAndOkPutsCaptionsUnderTheIcons)
{
    CreatedForm created;
    TMainForm &form = created.form();
    form.Skin->DrawToolbarByWinXP = false;
    form.show();
    // Each flag starts at the value the checks refuse, so a step that did not run cannot pass for
    // a good result.
    bool shown = false;
    bool enabled = false;
    bool tickedBefore = true;
    QString text;
    EditorScript script([&](TToolBarAdjustForm &editor) {
        shown = editor.UseToolButtonCaptionCheckBox->isVisible();
        enabled = editor.UseToolButtonCaptionCheckBox->isEnabled();
        tickedBefore = editor.UseToolButtonCaptionCheckBox->isChecked();
        text = editor.UseToolButtonCaptionCheckBox->text();
        editor.UseToolButtonCaptionCheckBox->setChecked(true);
        editor.OkButton->click();
    });
    form.MainToolBar->ToolBarAdjustAction->trigger();
    ASSERT_EQ(script.Opened, 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(tickedBefore);
    EXPECT_EQ(text, form.MainText(31314));
    EXPECT_TRUE(form.ProgrammOptions->UseToolButtonCaption);
    EXPECT_TRUE(form.OptionsSavePending);
    EXPECT_EQ(form.MainToolBar->ToolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Qt shows an action's iconText on its tool button, so this is the text under the icon.
    EXPECT_EQ(form.ListCommands->StartAction->iconText(), form.MainText(12301));
}

TEST(ToolBarEditor, RowsStandInToolbarOrderAndMoveByButtonsAndDragging)
{
    // Read from the end: 0 and 2 ticked, 1 unticked, 3 ticked, 4 unticked. The toolbar takes the
    // three ticked ones, the editor lists all five and adds no others.
    CreatedForm created(Settings{{"ToolButtons", "4 103 1 102 100 "}, {"ToolButtonsVersion", "7"}});
    TMainForm &form = created.form();
    EXPECT_EQ(buttonTags(form), QList<int>({0, 2, 3}));
    TToolBarAdjustForm editor(form, &form);
    editor.Fill();
    editor.show();
    QListWidget &list = *editor.ListView;
    ASSERT_EQ(rowEntries(editor), QList<int>({0, 2, 1, 3, 4}));
    EXPECT_EQ(editor.Rows()[2], (TStoredToolButton{1, false}));

    list.setCurrentRow(0);
    EXPECT_FALSE(editor.UpAction->isEnabled());
    EXPECT_TRUE(editor.DownAction->isEnabled());
    list.setCurrentRow(4);
    EXPECT_TRUE(editor.UpAction->isEnabled());
    EXPECT_FALSE(editor.DownAction->isEnabled());

    // Entry 2 moves up past entry 0. The selection follows it, so Down straight afterwards puts it
    // back.
    list.setCurrentRow(1);
    editor.UpButton->click();
    EXPECT_EQ(rowEntries(editor), QList<int>({2, 0, 1, 3, 4}));
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked) << "the tick goes with the row";
    EXPECT_FALSE(editor.UpAction->isEnabled());
    editor.DownButton->click();
    EXPECT_EQ(rowEntries(editor), QList<int>({0, 2, 1, 3, 4}));

    // A row dragged down lands after its target, one dragged up before it; never on itself.
    list.setCurrentRow(0);
    EXPECT_FALSE(editor.ListViewDragOver(0));
    // The current row is the one dragged and the argument is its target. Taking entry 0 out of row
    // 0 shifts entry 1 from row 2 to row 1, and 0 then lands after it, in row 2.
    editor.ListViewDragDrop(2);
    EXPECT_EQ(rowEntries(editor), QList<int>({2, 1, 0, 3, 4}));
    EXPECT_EQ(list.currentRow(), 2);
    list.setCurrentRow(4);
    editor.ListViewDragDrop(1);
    EXPECT_EQ(rowEntries(editor), QList<int>({2, 4, 1, 0, 3}));
    EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);

    // The same through the list's own drag and drop.
    list.setCurrentRow(0);
    // The list's own model makes this data, which is what sets it apart from the plain text in
    // foreign.
    std::unique_ptr<QMimeData> dragged(list.model()->mimeData({list.model()->index(0, 0)}));
    dragOnto(list, *dragged, 3);
    EXPECT_EQ(rowEntries(editor), QList<int>({4, 1, 0, 2, 3}));
    QMimeData foreign;
    foreign.setText("100");
    dragOnto(list, foreign, 0);
    EXPECT_EQ(rowEntries(editor), QList<int>({4, 1, 0, 2, 3})) << "only the list's own rows land";

    // The rows now read 4, 1, 0, 2, 3 with 4 and 1 unticked. Written from the last row up, that is
    // 103 102 100 1 4.
    editor.OkAction->trigger();
    EXPECT_EQ(editor.result(), 1);
    EXPECT_EQ(created.setting("ToolButtons"), "103 102 100 1 4 ");
}

// A finished row selected makes Start read "Download again" and a paused one gives Start all its count;
// the editor still names every button by its own command, so no two rows read alike.
TEST(ToolBarEditor, EveryRowNamesItsOwnCommandWhateverTheSelectionMadeOfItsCaption)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TDownloadFileData &finished = addDownload(form, 1, StateDownloaded);
    addDownload(form, 1, StatePaused);
    selectDownloads(form, {&finished});
    form.UpdateListCommands();
    // Makes sure the selection really changed the caption; otherwise the row checks below would
    // prove nothing.
    ASSERT_EQ(TMainForm::ActionCaption(form.ListCommands->StartAction), form.MainText(11038));
    QStringList texts;
    EditorScript script([&](TToolBarAdjustForm &editor) {
        texts = rowTexts(editor);
        editor.CancelButton->click();
    });
    form.MainToolBar->ToolBarAdjustAction->trigger();
    ASSERT_EQ(script.Opened, 1);
    ASSERT_EQ(texts.size(), 53);
    // With no stored order a row's number is its entry's index: 2 is Start and 21 is Start all.
    EXPECT_EQ(texts[2], WithoutMnemonic(form.MainText(11021)));
    EXPECT_EQ(texts[21], WithoutMnemonic(form.MainText(11041)));
    QStringList named;
    // Separators share one text of dashes and would count as repeats.
    for (const QString &text : std::as_const(texts))
        if (!text.startsWith(u'-'))
            named.append(text);
    QStringList twice;
    for (const QString &name : std::as_const(named))
        if (named.count(name) > 1 && !twice.contains(name))
            twice.append(name);
    EXPECT_EQ(twice, QStringList());
}

TEST(ToolBarEditor, OkNeedsATickedButtonThatIsNoSeparator)
{
    CreatedForm created;
    TMainForm &form = created.form();
    TToolBarAdjustForm editor(form, &form);
    editor.Fill();
    QListWidget &list = *editor.ListView;
    // Rows 1 and 20 are separators in the default order, so there are ticks but none on a command.
    for (int row = 0; row < list.count(); ++row)
        list.item(row)->setCheckState(row == 1 || row == 20 ? Qt::Checked : Qt::Unchecked);
    EXPECT_FALSE(editor.OkAction->isEnabled());
    EXPECT_FALSE(editor.OkButton->isEnabled());
    // A disabled QAction ignores trigger, so the shortcut past the button is tried as well.
    editor.OkAction->trigger();
    EXPECT_EQ(created.setting("ToolButtons"), "") << "nothing stored while OK is off";
    list.item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(editor.OkButton->isEnabled());

    editor.ResetButtonClick();
    EXPECT_EQ(editor.ListView->count(), 53);
    EXPECT_EQ(FormatToolButtons(editor.Rows()), DefaultEditorValue);
}

TEST(ToolBarEditor, TheExplorersTableIsEditedIntoItsOwnValue)
{
    CreatedForm created(Settings{{"ToolButtons", "102 100 "}, {"ToolButtonsVersion", "7"}});
    FakeExplorerWindow explorer;
    QStringList texts;
    EditorScript script([&](TToolBarAdjustForm &editor) {
        texts = rowTexts(editor);
        editor.OkButton->click();
    });
    // The window passed in decides what is edited: this one brings its own table and stores under
    // its own setting, so the main window's value has to stay as it was.
    EXPECT_EQ(TToolBarAdjustForm::Execute(&explorer), 1);
    EXPECT_EQ(texts.size(), 14) << "free entries are left out";
    EXPECT_EQ(texts.value(0), "AddURLsAction");
    EXPECT_EQ(texts.value(3), QString(25, u'-'));
    EXPECT_EQ(created.setting("ToolButtonsFTPExp"), "113 12 111 110 9 108 107 6 105 104 3 2 1 100 ");
    EXPECT_EQ(created.setting("ToolButtons"), "102 100 ");

    // Its stored numbers beyond the table or of free entries are skipped.
    created.form().Settings->WriteSetting("ToolButtonsFTPExp", "115 120 4 113 ");
    EditorScript again([&](TToolBarAdjustForm &editor) {
        texts = rowTexts(editor);
        editor.CancelButton->click();
    });
    EXPECT_EQ(TToolBarAdjustForm::Execute(&explorer), 2);
    // Read from the end, 113 is entry 13 and 4 is entry 4, unticked but still a row. 120 means 20,
    // past the last entry 19, and 115 means 15, a free one.
    EXPECT_EQ(texts, QStringList({"ExitAction", "RefreshAction"}));
}

TEST(ToolBarEditor, ARefusedStoreClosesAsCancelledAndLeavesTheToolbar)
{
    CreatedForm created;
    TMainForm &form = created.form();
    // A plain file takes the place of the settings folder, so no file can be created under it. On
    // the second run K4Z is already a file; QDir sees no folder there and removeRecursively
    // answers true. The lambda has to return void because ASSERT_TRUE leaves it with a bare
    // return.
    const auto blockStore = [&](TToolBarAdjustForm &editor) {
        ASSERT_TRUE(QDir(created.folders.configDir() + "K4Z").removeRecursively());
        created.folders.writeFile("config/K4Z", "not a folder");
        editor.OkButton->click();
    };
    EditorScript script(blockStore);
    EXPECT_EQ(TToolBarAdjustForm::Execute(&form), 2);

    QAction marker;
    // Declared after the form's owner, the marker is destroyed first and takes itself off the
    // toolbar.
    form.MainToolBar->ToolBar->addAction(&marker); // a rebuild would take it off
    EditorScript again(blockStore);
    form.MainToolBar->ToolBarAdjustAction->trigger();
    EXPECT_EQ(again.Opened, 1);
    EXPECT_TRUE(form.MainToolBar->ToolBar->actions().contains(&marker));
}

TEST(ToolBarEditor, WithoutAMainWindowExecuteAnswersCancelAtOnce)
{
    ASSERT_EQ(AppContext().MainWindow, nullptr);
    QWidget owner;
    // Keeps a failure from hanging the run: an editor that did open would be closed with OK, and
    // the answer 1 would fail the check.
    EditorScript script([](TToolBarAdjustForm &editor) { editor.OkButton->click(); });
    EXPECT_EQ(TToolBarAdjustForm::Execute(&owner), 2);
    EXPECT_EQ(script.Opened, 0);
}

TEST(ToolBarEditor, EntriesOfCommandsStillToComeKeepTheirPlaceThroughOk)
{
    // 19, 24 and 52: commands other parts of the window bring.
    const QString value = "152 124 50 119 100 ";
    // Read from the end: 0 and 19 ticked, 50 unticked, 24 and 52 ticked. Entry 50 gets no button,
    // yet OK has to write all five back in the same order.
    CreatedForm created(Settings{{"ToolButtons", value}, {"ToolButtonsVersion", "7"}});
    TMainForm &form = created.form();
    EXPECT_EQ(buttonTags(form), QList<int>({0, 19, 24, 52}));
    EditorScript script([](TToolBarAdjustForm &editor) { editor.OkButton->click(); });
    form.MainToolBar->ToolBarAdjustAction->trigger();
    EXPECT_EQ(created.setting("ToolButtons"), value);
    EXPECT_EQ(buttonTags(form), QList<int>({0, 19, 24, 52}));
}

TEST(ToolBarEditor, ADoubleClickBesideTheButtonsOpensTheEditorAndEscapeCancels)
{
    CreatedForm created(Settings{{"ToolButtons", "102 100 "}, {"ToolButtonsVersion", "7"}});
    TMainForm &form = created.form();
    form.show();
    QToolBar &toolBar = *form.MainToolBar->ToolBar;
    // Unticking a row first gives Escape a change to drop.
    EditorScript script([](TToolBarAdjustForm &editor) {
        editor.ListView->item(0)->setCheckState(Qt::Unchecked);
        QTest::keyClick(&editor, Qt::Key_Escape);
    });
    const QWidget *lastButton = toolBar.widgetForAction(toolBar.actions().last());
    // Aims at bare toolbar to the right of the last button. The form has to be shown first so that
    // the geometry is laid out, and the script has to be waiting, because the double click returns
    // only after the editor has closed.
    QTest::mouseDClick(&toolBar, Qt::LeftButton, {}, QPoint(lastButton->geometry().right() + 20, toolBar.height() / 2));
    EXPECT_EQ(script.Opened, 1);
    EXPECT_EQ(created.setting("ToolButtons"), "102 100 ");

    EditorScript onButton([](TToolBarAdjustForm &editor) { editor.CancelButton->click(); });
    // The pointer still holds because cancelling does not rebuild the toolbar, which would have
    // replaced its buttons.
    QTest::mouseDClick(const_cast<QWidget *>(lastButton), Qt::LeftButton);
    EXPECT_EQ(onButton.Opened, 0) << "a button takes its own double click";
}
