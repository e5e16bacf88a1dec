// The plug-ins page of the settings window over real test plug-ins: the list, the details, the refusal of
// a plug-in that needs a newer program, and the commands that open settings, pages and folders.
#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "OptionsFormFixture.h"
#include "foundation/NetDeclarations.h"
#include "integration/PluginFolders.h"
#include "integration/PluginManager.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int PluginsPage = 21;

// Each test fills the plug-in folder through load(), then hands execute() a page number and a
// lambda that drives the open form. What the form does is judged from its widgets, from the calls
// recorded by services.MainWindow and from the journal the test plug-ins write. The fixture owns
// the plug-in manager; the host only gets a raw pointer, so the two must be changed together.
class OptionsPluginsPageTest : public OptionsFormFixture
{
protected:
    OptionsPluginsPageTest()
    {
        // Has to come first, because pluginDir() builds its path from ProgramDir and the next line
        // already uses it.
        AppContext().ProgramDir = folders.root() + u"program/"_s;
        makePluginFolder(pluginDir());
        options.Language = u"English"_s;
        // Members are initialised before this body runs, so the host gets a manager that has
        // loaded nothing yet. Tests that never call load() work with this empty one.
        host.LoadedPlugins = plugins.get();
    }

    // Worked out anew on each call, so it follows ProgramDir. The trailing slash lets callers
    // append a file name directly.
    static QString pluginDir() { return AppContext().ProgramDir + u"Plugins/"_s; }

    // Installs each test plug-in variant under its name (".so" added) and loads them in name order.
    void load(const QList<std::pair<QString, QString>> &installed, const QString &disabledIDs = {})
    {
        // The files and the list of disabled IDs must be in place before the new manager loads. An
        // ID here is the file name without ".so": "c-off" switches off c-off.so.
        for (const auto &[name, variant] : installed)
            installTestPlugin(variant, pluginDir() + name + u".so"_s);
        host.Store.WriteSetting(u"DisabledPluginIDs"_s, disabledIDs);
        // The assignment destroys the previous manager, so host.LoadedPlugins points to a dead
        // object until it is set again below. Nothing that reads it may run in between.
        plugins = std::make_unique<TPluginManager>(u"Tarvelo"_s, ProductVersion);
        plugins->LoadPlugins(pluginDir(), folders.dataDir() + u"Plugins/"_s);
        host.LoadedPlugins = plugins.get();
        // Drops what the plug-ins wrote while loading, so a later take() returns only what the
        // page caused.
        journal.take();
    }

    // Found by object name. A renamed widget gives a null pointer here, which the callers use
    // without a check.
    static QTreeWidget *list(TOptionsForm &form) { return form.findChild<QTreeWidget *>(u"PluginsListView"_s); }
    static QAction *action(TOptionsForm &form, const char *name)
    {
        return form.findChild<QAction *>(QLatin1String(name));
    }
    // Makes the row current and selects it. clearSelection() later removes the selection but keeps
    // the current item, so tests for "no selection" need that call, and selecting the same row
    // again still works.
    static void select(TOptionsForm &form, int row) { list(form)->setCurrentItem(list(form)->topLevelItem(row)); }
    static void tick(TOptionsForm &form, int row, bool on)
    {
        // Raises the same itemChanged signal as a click on the box, provided the state really
        // changes, so the page's own checks run.
        list(form)->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }

    // The caption of the details and their text.
    static QString details(TOptionsForm &form)
    {
        // Joined with a bar so that one comparison covers both parts. The title carries a space at
        // each end, as in " Test plug-in v.1.0 |english".
        return form.findChild<QGroupBox *>(u"PluginInfoGroupBox"_s)->title() + u'|' +
               form.findChild<QPlainTextEdit *>(u"PlugInInfoMemo"_s)->toPlainText();
    }

    static QString generalDetails()
    {
        return u" Tarvelo plug-ins |Plug-ins add features to Tarvelo. Put a plug-in's file into the plug-ins folder "_s +
               pluginDir() + u"; it is loaded at the next start. Select a plug-in to see what it does."_s;
    }

    // Selecting a plug-in and none again shows the general text anew, now with the catalogue.
    static void offerCatalogue(TOptionsForm &form)
    {
        // Setting the address alone does not redraw the text, hence the selection and its removal.
        // At least one plug-in must be loaded, or there is no row 0 to select. Afterwards nothing
        // is selected.
        form.PluginCataloguePage = Catalogue;
        select(form, 0);
        list(form)->clearSelection();
    }

    static inline const QString Catalogue = u"https://plugins.test/catalogue"_s;
    // Uses folders from the base class, which is built before this member.
    PluginJournal journal{folders.root() + u"journal.txt"_s};
    // Declared after the journal and therefore destroyed before it.
    std::unique_ptr<TPluginManager> plugins = std::make_unique<TPluginManager>(u"Tarvelo"_s, ProductVersion);
};

TEST_F(OptionsPluginsPageTest, ListsEachPluginWithTitleFileVersionAndStatusTickedWhenOn)
{
    // The prefixes a to d fix the row order. Only c-off is switched off by its ID; b-newer shows
    // No as well, though no setting disables it, because it needs a newer program.
    load({{u"a-on"_s, u"sound"_s}, {u"b-newer"_s, u"newer"_s}, {u"c-off"_s, u"sound"_s}, {u"d-failing"_s, u"faildetails"_s}},
         u"c-off"_s);
    QStringList rows;
    execute(PluginsPage, [&](TOptionsForm &form) {
        QTreeWidget *view = list(form);
        for (int row = 0; row < view->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = view->topLevelItem(row);
            rows.append(QStringList{item->text(0), item->text(1), item->text(2), item->text(3),
                                    item->checkState(0) == Qt::Checked ? u"ticked"_s : u"cleared"_s}
                            .join(u'|'));
        }
        // Filling the list sets check marks too, and these must not count as a change by the user.
        EXPECT_FALSE(form.ApplySpeedButton->isEnabled());
    });
    // A plug-in whose version cannot be read leaves the rest of its row empty.
    EXPECT_EQ(rows, QStringList({u"Test plug-in|a-on.so|1.0|Yes|ticked"_s, u"Test plug-in|b-newer.so|1.0|No|cleared"_s,
                                 u"Test plug-in|c-off.so|1.0|No|cleared"_s, u"Test plug-in|d-failing.so|||cleared"_s}));
}

// The status cell says yes or no in the language in use, and a tick still reads the state it shows.
TEST_F(OptionsPluginsPageTest, TheStatusCellSaysYesOrNoInTheLanguageInUse)
{
    load({{u"a-on"_s, u"sound"_s}, {u"c-off"_s, u"sound"_s}}, u"c-off"_s);
    // Switched after loading but before the form opens, so the cells are filled in German.
    useLanguage(u"German"_s);
    execute(PluginsPage, [&](TOptionsForm &form) {
        EXPECT_EQ(list(form)->topLevelItem(0)->text(3), u"Ja"_s);
        EXPECT_EQ(list(form)->topLevelItem(1)->text(3), u"Nein"_s);
        // Row 1 shows "Nein" at this point. The tick has to be understood as switching on a
        // plug-in that is off, whatever word the cell holds.
        tick(form, 1, true);
        form.OkSpeedButton->click();
    });
    // The index follows the load order: 0 is a-on, 1 is c-off, which the setting had disabled
    // until OK was clicked.
    EXPECT_TRUE(plugins->IsEnabled(1));
}

TEST_F(OptionsPluginsPageTest, WithoutPluginsTheGeneralTextShowsAndTheOptionsCommandIsOff)
{
    // Covers both ways of having no plug-ins: no manager at all, and a manager that has loaded
    // nothing. The cast gives both list elements one type, without which the loop's list could not
    // be deduced.
    for (TPluginManager *manager : {static_cast<TPluginManager *>(nullptr), plugins.get()}) {
        host.LoadedPlugins = manager;
        execute(PluginsPage, [&](TOptionsForm &form) {
            EXPECT_EQ(list(form)->topLevelItemCount(), 0);
            EXPECT_EQ(details(form), generalDetails());
            EXPECT_FALSE(action(form, "PluginOptionsAction")->isEnabled());
            // The program knows no catalogue page to offer.
            EXPECT_FALSE(action(form, "PluginHomePageAction")->isEnabled());
        });
    }
}

TEST_F(OptionsPluginsPageTest, SelectingAnotherPluginReplacesTheDetailsAndNoSelectionShowsOnlyTheGeneralText)
{
    load({{u"a-described"_s, u"described"_s}, {u"b-plain"_s, u"sound"_s}});
    execute(PluginsPage, [&](TOptionsForm &form) {
        select(form, 0);
        EXPECT_EQ(details(form), u" Test plug-in v.1.0 |english\n\nHome page: plugin.example\nE-mail: author@plugin.example\n\n"
                                 u"Copyright: 2026 Plug-in makers"_s);
        EXPECT_TRUE(action(form, "PluginOptionsAction")->isEnabled());
        EXPECT_TRUE(action(form, "PluginHomePageAction")->isEnabled());
        EXPECT_EQ(action(form, "PluginOptionsAction")->toolTip(), u"Settings of Test plug-in"_s);
        EXPECT_EQ(action(form, "PluginHomePageAction")->toolTip(), u"Open the home page plugin.example"_s);

        select(form, 1);
        // Missing contacts leave out their headings and the blank lines before them.
        EXPECT_EQ(details(form), u" Test plug-in v.1.0 |english"_s);
        EXPECT_FALSE(action(form, "PluginHomePageAction")->isEnabled());

        // The first row's data must not linger: with no selection both commands go off, and the
        // home page command returns only once a catalogue is known.
        list(form)->clearSelection();
        EXPECT_EQ(details(form), generalDetails());
        EXPECT_FALSE(action(form, "PluginOptionsAction")->isEnabled());
        EXPECT_FALSE(action(form, "PluginHomePageAction")->isEnabled());

        offerCatalogue(form);
        EXPECT_TRUE(action(form, "PluginHomePageAction")->isEnabled());
        EXPECT_EQ(action(form, "PluginHomePageAction")->toolTip(), u"Open the home page "_s + Catalogue);
    });
}

// The program's own plug-ins name no contacts and have no settings window: their details are their
// description alone, in the language in use, and the settings command stays off for them.
TEST_F(OptionsPluginsPageTest, DetailsSpeakTheLanguageInUseLeaveOutWhatIsMissingAndOfferNoSettingsWhereThereAreNone)
{
    // Copied before load() runs, since that call loads whatever the folder holds. QFile::copy
    // carries over the source's permissions, so the copies are given their own.
    for (const QString &name : {u"extdownloader.so"_s, u"videoserv.so"_s}) {
        QFile::copy(QStringLiteral(TARVELO_TEST_TOOLS_DIR "/Plugins/") + name, pluginDir() + name);
        QFile::setPermissions(pluginDir() + name, ownerWritable);
    }
    load({{u"a-described"_s, u"described"_s}});
    useLanguage(u"German"_s);
    options.Language = u"German"_s;
    QStringList shown;
    QList<bool> settingsOffered;
    execute(PluginsPage, [&](TOptionsForm &form) {
        for (int row = 0; row < list(form)->topLevelItemCount(); ++row) {
            select(form, row);
            shown.append(form.findChild<QPlainTextEdit *>(u"PlugInInfoMemo"_s)->toPlainText());
            settingsOffered.append(action(form, "PluginOptionsAction")->isEnabled());
        }
    });
    // Rows follow the file names: a-described, extdownloader, videoserv. The headings and the
    // descriptions must both be German.
    EXPECT_EQ(shown, QStringList({u"german\n\nHomepage: plugin.example\nE-Mail: author@plugin.example\n\n"
                                  u"Urheberrecht: 2026 Plug-in makers"_s,
                                  u"Lädt Torrents und Magnet-Links mit aria2c herunter und verteilt sie weiter."_s,
                                  u"Findet die Medien von Videoseiten mit yt-dlp und lädt gestreamte Medien und "
                                  u"Untertitel mit yt-dlp und ffmpeg herunter."_s}));
    EXPECT_EQ(settingsOffered, QList<bool>({true, false, false}));
}

TEST_F(OptionsPluginsPageTest, APluginThatFailsLeavesItsDetailsAsFarAsTheyGot)
{
    load({{u"failing"_s, u"faildetails"_s}});
    execute(PluginsPage, [&](TOptionsForm &form) {
        select(form, 0);
        // Title and description arrived but the version did not, so nothing stands between "v."
        // and the closing space.
        EXPECT_EQ(details(form), u" Test plug-in v. |english"_s);
        EXPECT_FALSE(action(form, "PluginOptionsAction")->isEnabled());
    });
}

TEST_F(OptionsPluginsPageTest, TickingAPluginThatNeedsANewerProgramIsRefusedWhateverElseWaits)
{
    load({{u"a-on"_s, u"sound"_s}, {u"b-newer"_s, u"newer"_s}, {u"c-off"_s, u"sound"_s}}, u"c-off"_s);
    const QString notice = u"ShowMessageBox(0, Error, This plug-in needs a newer version of Tarvelo., 60, OK, OK)"_s;
    struct Case
    {
        const char *what;
        // Applied in this order, so a case can leave one change pending before it tries the next.
        QList<std::pair<int, bool>> ticks; // row and tick, in turn
        QStringList notices;
        bool changed;
        QString ticked; // the rows ticked afterwards
    };
    // Row 0 starts ticked, rows 1 and 2 cleared. In the last case unticking row 0 leaves a pending
    // change, then row 1 is refused: Apply stays on because of row 0, and no row is ticked. In the
    // first case the refused tick is taken back and leaves nothing to apply.
    const Case cases[] = {
        {"a plug-in that needs a newer program", {{1, true}}, {notice}, false, u"a-on.so"_s},
        {"a disabled plug-in whose version suffices", {{2, true}}, {}, true, u"a-on.so c-off.so"_s},
        {"an enabled plug-in unticked", {{0, false}}, {}, true, QString()},
        {"the newer one after a pending switch above it", {{0, false}, {1, true}}, {notice}, true, QString()},
    };
    // No case clicks OK or Apply, so each opens the page in the state that load() left. The c-off
    // tick of the second case, for example, is gone in the third.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.MainWindow.Calls.clear();
        bool changed = false;
        QStringList ticked;
        execute(PluginsPage, [&](TOptionsForm &form) {
            for (const auto &[row, on] : c.ticks)
                tick(form, row, on);
            // Read while the form is open and compared after execute() has returned.
            changed = form.ApplySpeedButton->isEnabled();
            for (int row = 0; row < list(form)->topLevelItemCount(); ++row) {
                if (list(form)->topLevelItem(row)->checkState(0) == Qt::Checked)
                    ticked.append(list(form)->topLevelItem(row)->text(1));
            }
        });
        EXPECT_EQ(services.MainWindow.callsStartingWith(u"ShowMessageBox"_s), c.notices);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(ticked.join(u' '), c.ticked);
    }
    // Ticking and refusing are settled without any call that a plug-in would write down.
    EXPECT_EQ(journal.take(), QStringList());
}

TEST_F(OptionsPluginsPageTest, OpensThePluginsSettingsHomePageAndFile)
{
    load({{u"a-described"_s, u"described"_s}, {u"b-gone"_s, u"sound"_s}});
    // Removed only after loading, so the plug-in keeps its row while its file is gone. The last
    // folder command below depends on this.
    QFile::remove(pluginDir() + u"b-gone.so"_s);
    // As a plug-in's settings window may choose them.
    options.Settings().WriteSetting(u"SubLangCode"_s, u"en"_s);
    execute(PluginsPage, [&](TOptionsForm &form) {
        offerCatalogue(form);
        action(form, "PluginHomePageAction")->trigger();
        action(form, "OpenPluginsFolderAction")->trigger();
        select(form, 0);
        action(form, "PluginOptionsAction")->trigger();
        action(form, "PluginHomePageAction")->trigger();
        action(form, "OpenPluginsFolderAction")->trigger();
        select(form, 1);
        action(form, "OpenPluginsFolderAction")->trigger();
    });
    // Of all the commands triggered, only the settings one reaches a plug-in, and it passes the
    // language in lower case inside a tag.
    EXPECT_EQ(journal.take(), QStringList{u"a-described ShowOptions <language>english</language>"_s});
    // The language code was put into the settings beforehand. After the settings command the
    // options must count the subtitle languages as chosen.
    EXPECT_TRUE(options.SubtitleLanguagesSet);
    // In the order triggered: catalogue and folder with nothing selected, then home page and file
    // of a-described, then the folder again, because b-gone.so no longer exists to be shown. The
    // language is added to both web pages when they open, though the tool tip shows the address
    // without it.
    EXPECT_EQ(services.MainWindow.Calls,
              QStringList({u"OpenWithApplication("_s + Catalogue + u"?lng=English, )"_s,
                           u"OpenWithApplication("_s + pluginDir() + u", )"_s,
                           u"OpenWithApplication(https://plugin.example?source=qk&lng=English, )"_s,
                           u"ShowInExplorer("_s + pluginDir() + u"a-described.so)"_s,
                           u"OpenWithApplication("_s + pluginDir() + u", )"_s}));
}

} // namespace
