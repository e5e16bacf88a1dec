/*
 * Switches the main window between language files and checks the texts that reach menus, actions,
 * hints, list headers, category nodes and the shared name tables. Most tests load a copy of the
 * English file in which each text is marked, so a text that was not replaced shows by its missing
 * mark. A switch has two steps, loading the file into the form's language object and then
 * ApplyLanguage, which carries the texts to the controls.
 */
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTreeView>
#include <gtest/gtest.h>

#include "CreatedForm.h"
#include "LogCapture.h"
#include "downloads/MyNodes.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "foundation/PortalSite.h"
#include "widgets/CategoryTreeModel.h"
#include "mainwindow/CategoryTreeView.h"
#include "mainwindow/LanguageRows.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/TemporaryStop.h"

namespace {

// The installed English file with "Zz " before every text: a second language that holds every id
// English holds.
QString writeMarkedLanguage(const TestFolders &folders)
{
    QFile english(QStringLiteral(TARVELO_SOURCE_DIR "/data/Languages/English.lng"));
    EXPECT_TRUE(english.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(english.readAll());
    // With (?m) the caret matches at each line start, so only lines that begin with an id and "="
    // change and the section tags stay intact: "11020=Fichier" would become "11020=Zz Fichier".
    text.replace(QRegularExpression(QStringLiteral("(?m)^(\\d+)=")), QStringLiteral("\\1=Zz "));
    return folders.writeFile(QStringLiteral("Marked.lng"), text.toUtf8());
}

QString hintOf(const QObject *control)
{
    if (auto *action = qobject_cast<const QAction *>(control))
        return action->toolTip();
    // A menu's hint sits on its menu action. QMenu is a widget too, so this test has to come
    // before the general widget cast, which expects whatever is left to be a widget.
    if (auto *menu = qobject_cast<const QMenu *>(control))
        return menu->menuAction()->toolTip();
    return qobject_cast<const QWidget *>(control)->toolTip();
}

// Each test gets its own form. The form reference is initialised from created, so created must
// stay declared before it.
class MainLanguage : public ::testing::Test
{
protected:
    void switchTo(const QString &file)
    {
        // A failed load leaves this helper before ApplyLanguage, while the calling test runs on.
        ASSERT_TRUE(form.Language->LoadFromFile(file));
        form.ApplyLanguage();
    }
    QString english(int id) const
    {
        // Loaded afresh from the installed file, so the expected text does not depend on what the
        // form's own language object holds at the time.
        TLanguage language;
        language.LoadFromFile(created.programDir + QStringLiteral("Languages/English.lng"));
        // The section follows from the id's thousands: 11013 / 1000 - 10 = 1, and 13024 gives 3.
        return language.GetText(TLanguageSection(id / 1000 - 10), id);
    }

    CreatedForm created;
    TMainForm &form = created.form();
};

} // namespace

TEST_F(MainLanguage, SwitchingTwiceLeavesTheCaptionsInTheNewLanguageAndHintsTakenFromCaptionsInTheFirst)
{
    QAction *newList = form.findChild<QAction *>(QStringLiteral("NewDListAction"));
    ASSERT_TRUE(newList);
    // Taken before any switch, to be compared at the end: the caption changes with the language
    // but this hint must not.
    const QString firstHint = newList->toolTip();
    ASSERT_EQ(firstHint, WithoutMnemonic(english(11013)))
        << "no row gives the command a hint: it takes its caption";

    const QString marked = writeMarkedLanguage(created.folders);
    switchTo(marked);
    switchTo(marked);

    QStringList absent;
    for (const TLanguageRow &row : MainLanguageRows()) {
        if (!row.Name)
            continue;
        const QObject *control = form.findChild<QObject *>(QLatin1String(row.Name));
        // A control that is not found is collected instead of failing the test. The check for
        // StartAction after the loop guards against a search that finds nothing.
        if (!control) {
            absent.append(QLatin1String(row.Name));
            continue;
        }
        SCOPED_TRACE(row.Name);
        switch (row.Role) {
        case TTextRole::Caption:
        case TTextRole::CaptionAndHint:
        case TTextRole::TitleCaption:
        case TTextRole::TitleTemplate:
            // A row may put its own text in front, so the mark is expected straight after Before.
            // Hints need only contain it.
            EXPECT_TRUE(ControlCaption(control).startsWith(QLatin1String(row.Before) + QStringLiteral("Zz ")))
                << ControlCaption(control).toStdString();
            break;
        case TTextRole::Hint:
        case TTextRole::HintLine:
        case TTextRole::HintFromCaption:
        case TTextRole::HintAndKeys:
            EXPECT_TRUE(hintOf(control).contains(QStringLiteral("Zz "))) << hintOf(control).toStdString();
            break;
        }
    }
    EXPECT_FALSE(absent.contains(QStringLiteral("StartAction"))) << absent.join(u' ').toStdString();

    EXPECT_EQ(newList->text(), "Zz " + english(11013));
    EXPECT_EQ(newList->toolTip(), firstHint);
    QAction *properties = form.findChild<QAction *>(QStringLiteral("PropertiesAction"));
    // The hint is made of the text without its mnemonic, followed by the key in brackets. The
    // delete command's hint below adds a second text on a line of its own.
    EXPECT_EQ(properties->toolTip(), "Zz " + WithoutMnemonic(english(11030)) + " (Alt+Enter)");
    QAction *remove = form.findChild<QAction *>(QStringLiteral("DeleteAction"));
    EXPECT_EQ(remove->toolTip(), "Zz " + english(11123) + " (Del)\nZz " + english(11264));
    // These two tables live outside the form, yet ApplyLanguage has to refill them as well.
    EXPECT_EQ(DownloadStateNames[3], "Zz " + english(13024));
    EXPECT_EQ(MessageButtonCaptions[0], "Zz " + english(13011));
    EXPECT_EQ(form.ColumnCaptions[4], "Zz " + english(12015));
    EXPECT_EQ(form.KeptTexts[12035], "Zz " + english(12035));
    EXPECT_EQ(form.QuickSearch->PreviousSearchBoxHint, "Zz " + english(12350))
        << "the second switch remembers the first";
    EXPECT_EQ(form.QuickSearch->SearchBoxHint, "Zz " + english(12350));
}

TEST_F(MainLanguage, AMissingTextGivesAnEmptyCaptionSilentlyAndNoLanguageChangesNothing)
{
    QMenu *fileMenu = form.findChild<QMenu *>(QStringLiteral("FileMenuItem"));
    QAction *start = form.findChild<QAction *>(QStringLiteral("StartAction"));
    // Only id 11020 is present, so the other captions have no text to take.
    const QString language =
        created.folders.writeFile(QStringLiteral("Sparse.lng"), "<MainMenu>\n11020=Fichier\n</MainMenu>\n");
    {
        LogCapture log;
        form.Language->LoadFromFile(language);
        form.ApplyLanguage();
        EXPECT_TRUE(log.Messages.isEmpty()) << log.Messages.join(u'\n').toStdString();
    }
    EXPECT_EQ(fileMenu->title(), "Fichier");
    EXPECT_EQ(start->text(), "");
    EXPECT_EQ(form.findChild<QMenu *>(QStringLiteral("DownloadMenuItem"))->title(), "");

    // With the language object moved out, ApplyLanguage runs without one and must leave the
    // hand-set title alone. The object is given back before the fixture is torn down.
    std::unique_ptr<TLanguage> held = std::move(form.Language);
    fileMenu->setTitle(QStringLiteral("kept"));
    form.ApplyLanguage();
    EXPECT_EQ(fileMenu->title(), "kept");
    form.Language = std::move(held);
}

TEST_F(MainLanguage, TheHistoryViewsHeaderAfterTheFileNameIsTheUrlWhenItsColumnIsOn)
{
    form.Categories()->AddNode(TReservedNodeID::History, 0, 0, "History", {}, {}, 0, 0);
    form.CategoryView->RebuildCategoryTree(TReservedNodeID::History);
    ASSERT_TRUE(form.IsHistoryView());
    // All columns go off first, so the count is known: the file name plus the two switched on here
    // makes three.
    form.ProgrammOptions->HistoryColumnVisible.fill(false);
    form.ProgrammOptions->HistoryColumnVisible[1] = true; // the URL
    form.ProgrammOptions->HistoryColumnVisible[4] = true; // the size
    switchTo(writeMarkedLanguage(created.folders));
    const QAbstractItemModel &rows = *form.DownloadView->ListView->model();
    ASSERT_EQ(rows.columnCount(), 3);
    EXPECT_EQ(rows.headerData(0, Qt::Horizontal).toString(), "Zz " + english(12011));
    EXPECT_EQ(rows.headerData(1, Qt::Horizontal).toString(), "Zz " + english(12019));
    EXPECT_EQ(rows.headerData(2, Qt::Horizontal).toString(), "Zz " + english(12013));
}

TEST_F(MainLanguage, ReservedNodesTakeTheirNamesAndTheWebNodesTheirAddresses)
{
    TMyNodeList &nodes = *form.Categories();
    // Adds the node only if its id is not there yet, but sets the name in both cases, so each node
    // starts from a known name.
    const auto node = [&nodes](qint32 id, qint32 parent, const QString &name) {
        if (!nodes.FindNode(id))
            nodes.AddNode(id, parent, 0, name, {}, {}, 0, 0);
        nodes.FindNode(id)->Name = name;
    };
    node(37, TReservedNodeID::StatusRoot, "seeding");
    node(TReservedNodeID::EverydayUpdate, TReservedNodeID::AutoUpdateRoot, "EverydayUpdateCategory");
    node(TReservedNodeID::PortalRoot, 0, "portal");
    node(70006, TReservedNodeID::PortalRoot, "news");
    // Stands for a category of the user's own, whose name no switch may touch.
    node(1500, 2, "Mine");
    form.CategoryView->RebuildCategoryTree(1);

    switchTo(writeMarkedLanguage(created.folders));
    EXPECT_EQ(nodes.FindNode(TReservedNodeID::EverydayUpdate)->Name, "Zz " + english(12102));
    const struct
    {
        qint32 id;
        QString name;
    } cases[] = {{1, "Zz " + english(12090)},
                 {4, "Zz " + english(12100)},
                 {31, DownloadStateNames[3]},
                 {32, DownloadStateNames[0]},
                 {33, "Zz " + english(12095)},
                 {34, DownloadStateNames[6]},
                 {35, DownloadStateNames[2]},
                 {36, DownloadStateNames[4]},
                 {37, DownloadStateNames[7]},
                 {70006, "Zz " + english(11290)},
                 {1500, "Mine"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(nodes.FindNode(c.id)->Name, c.name);
        // Some expected names are read from DownloadStateNames, so they are checked for the mark
        // too. Otherwise a table and a node that both stayed in the old language would still
        // match.
        EXPECT_TRUE(c.name.startsWith("Zz ") || c.id == 1500);
    }
    EXPECT_EQ(nodes.FindNode(TReservedNodeID::PortalRoot)->SaveTo, PortalSite().PortalSiteURL);
    // The address is built from the portal's URL and the node's original name, not its translated
    // one.
    EXPECT_EQ(nodes.FindNode(70006)->SaveTo, PortalSite().PortalSiteURL + "/news/");
    const QModelIndex first = form.CategoryView->CategoryTree->FindCategory(1);
    EXPECT_TRUE(first.data().toString().startsWith("Zz " + english(12090))) << "the tree shows the new names";

    // Named once, node 51 no longer bears the designed name and keeps its name, as one the user renamed.
    switchTo(created.programDir + QStringLiteral("Languages/English.lng"));
    EXPECT_EQ(nodes.FindNode(TReservedNodeID::EverydayUpdate)->Name, "Zz " + english(12102));
    nodes.FindNode(TReservedNodeID::EverydayUpdate)->Name = QStringLiteral("Daily");
    switchTo(created.programDir + QStringLiteral("Languages/English.lng"));
    EXPECT_EQ(nodes.FindNode(TReservedNodeID::EverydayUpdate)->Name, "Daily");
    // Unlike the node above, this one follows the language again on the later switches.
    EXPECT_EQ(nodes.FindNode(33)->Name, english(12095));
}

TEST_F(MainLanguage, TheHotKeysLabelSurvivesTheCommandsOwnCaptionUpdates)
{
    // The stored key "SC 83" is expected to show as Shift+Ctrl+S.
    form.ProgrammOptions->StartStopHK = QStringLiteral("SC 83");
    form.ApplyLanguage();
    QAction &startStop = *form.TemporaryStop->TemporaryStartStopAction;
    // Sets the command's caption anew after the language was applied; the key label behind the tab
    // has to be there afterwards.
    form.UpdateListCommands();
    EXPECT_TRUE(startStop.text().endsWith("\tShift+Ctrl+S")) << startStop.text().toStdString();
    EXPECT_FALSE(startStop.toolTip().contains(u'\t'));
    // The key appears only as text in the caption. The action itself holds no shortcut.
    EXPECT_TRUE(startStop.shortcut().isEmpty());
}

TEST_F(MainLanguage, OpeningTheActionMenuBringsTheTemporaryStopItemsUpToDate)
{
    QAction *entry = form.TemporaryStop->TemporaryStartStopMenu->menuAction();
    entry->setText(QStringLiteral("stale"));
    form.TemporaryStop->LastUserTime_TemporaryStartStopMenu->setText(QStringLiteral("stale"));
    // Emitting the signal by hand runs the update without opening the menu on screen. Both items
    // were set to "stale" before, so a new text proves that it ran.
    emit form.MainMenu->ActionMenu->aboutToShow();
    EXPECT_EQ(entry->text(), TMainForm::ActionCaption(form.TemporaryStop->TemporaryStartStopAction));
    EXPECT_NE(form.TemporaryStop->LastUserTime_TemporaryStartStopMenu->text(), "stale");
}
