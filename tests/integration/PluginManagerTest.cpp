/*
 * Drives TPluginManager and the version and update helpers against real libraries, and judges them
 * by the file list, the stored disabled identifiers and the journal the libraries write. A test
 * installs its variants and stores its disabled identifiers first and then calls load(), since the
 * manager takes both up there. Taking the journal consumes it, so a later take shows only the
 * calls made since. The "sound" variant gets its identifier from its file name, x for x.so, while
 * "sameid" is "shared-id" under whatever name it is installed; the tests tell copies apart by
 * this.
 */
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "PluginFolders.h"
#include "downloads/PluginUpdateCheck.h"
#include "foundation/AppContext.h"
#include "foundation/Regk4z.h"
#include "integration/PluginManager.h"
#include "integration/QKInterface.h"

namespace {

// The expectations of the version tests are worked out against this value, so changing it means
// going through their tables again.
const QString HostVersion = QStringLiteral("7.1.4.1737");

class PluginManagerTest : public ::testing::Test
{
protected:
    // The caller owns the manager. Destroying it or calling load() again within a test works on
    // the same folders and the same settings store.
    std::unique_ptr<TPluginManager> load()
    {
        auto manager = std::make_unique<TPluginManager>(AppContext().ApplicationTitle, HostVersion);
        manager->LoadPlugins(folders.pluginDir(), folders.updateDir());
        return manager;
    }
    // Reads the settings store and not the manager's own list, which lets a test tell a saved
    // change from one held only in memory.
    QString storedDisabledIDs() const { return AppSettingsStore().ReadSetting(QStringLiteral("DisabledPluginIDs")); }
    void storeDisabledIDs(const QString &ids)
    {
        AppSettingsStore().WriteSetting(QStringLiteral("DisabledPluginIDs"), ids);
    }
    // The names come in index order, so a position in this list is also the index for Plugin,
    // EnablePlugin and DisablePlugin.
    static QStringList fileNames(const TPluginManager &manager)
    {
        QStringList names;
        for (int index = 0; index < manager.Count(); ++index)
            names << manager.FileName(index);
        return names;
    }

    PluginFolders folders;
};

// The files are installed out of order to show that the name decides: a.so is loaded first and
// keeps "shared-id", so b.so is the repeated one. d.so.txt is passed over because its name does
// not end in ".so".
TEST_F(PluginManagerTest, LoadsInNameOrderAndClosesTheLibraryOfARepeatedId)
{
    folders.install(QStringLiteral("sameid"), QStringLiteral("b.so"));
    folders.install(QStringLiteral("sound"), QStringLiteral("c.so"));
    folders.install(QStringLiteral("sameid"), QStringLiteral("a.so"));
    folders.install(QStringLiteral("sound"), QStringLiteral("d.so.txt"));

    const auto manager = load();

    EXPECT_EQ(fileNames(*manager), QStringList({"a.so", "c.so"}));
    EXPECT_EQ(TPluginManager::Identifier(manager->Plugin(0)), "shared-id");
    // Only b.so was released and closed while loading.
    EXPECT_EQ(folders.takeJournal(), QStringList({"shared-id release", "shared-id unloaded"}));
}

TEST_F(PluginManagerTest, DropsLibrariesThatCannotBeTrusted)
{
    constexpr QFile::Permissions groupWritable = ownerWritable | QFile::WriteGroup;
    // The journal shows how far a library got before it was dropped. "noexport" is only unloaded,
    // with no identifier to print; "failregister" has a plug-in object to release first;
    // "nullregister" has none to release. With a wrong file or folder mode the journal stays
    // empty, so the library was never opened.
    struct Case
    {
        const char *variant;
        QFile::Permissions fileMode;
        QFile::Permissions folderMode;
        QStringList journal; // of the load
    } cases[] = {
        {"noexport", ownerWritable, ownerWritable, {" unloaded"}},
        {"failregister", ownerWritable, ownerWritable,
         {"failregister release", "failregister unloaded"}},
        {"nullregister", ownerWritable, ownerWritable, {"nullregister unloaded"}},
        {"sound", groupWritable, ownerWritable, {}},
        {"sound", ownerWritable, ownerWritable | QFile::WriteOther, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.variant);
        // Own folders keep the modes and files of one case out of the next. Their journal also
        // takes the environment variable over from the fixture's and unsets it at the end of the
        // pass, which is why the check after the loop looks at the count alone.
        PluginFolders own;
        const QString name = QString::fromLatin1(test.variant) + QStringLiteral(".so");
        own.install(QString::fromLatin1(test.variant), name, {}, test.fileMode);
        // Set after the install, because creating the folder has already given it the owner-only
        // mode.
        QFile::setPermissions(own.pluginDir(), test.folderMode);
        TPluginManager manager(AppContext().ApplicationTitle, HostVersion);
        manager.LoadPlugins(own.pluginDir(), own.updateDir());
        EXPECT_EQ(manager.Count(), 0);
        EXPECT_EQ(own.takeJournal(), test.journal);
    }
    // The name and the mode pass, but the content cannot be loaded as a library.
    folders.folders.writeFile(QStringLiteral("program/Plugins/text.so"), "not a library");
    EXPECT_EQ(load()->Count(), 0);
}

TEST_F(PluginManagerTest, InstallsAPendingUpdateAndLoadsTheUpdateFolderCopy)
{
    // Three files compete for one plug-in: the installed x.so, an earlier update x.so and the
    // pending x_update.so. Only the pending one is "sameid", so finding "shared-id" under the name
    // x.so proves that it replaced the earlier update and was preferred to the installed copy.
    folders.install(QStringLiteral("sound"), QStringLiteral("x.so"));
    folders.install(QStringLiteral("sound"), QStringLiteral("x.so"), folders.updateDir());
    folders.install(QStringLiteral("sameid"), QStringLiteral("x_update.so"), folders.updateDir());
    // A library only in the update folder is not a plug-in.
    folders.install(QStringLiteral("sound"), QStringLiteral("y.so"), folders.updateDir());

    const auto manager = load();

    ASSERT_EQ(manager->Count(), 1);
    EXPECT_EQ(manager->FileName(0), "x.so");
    EXPECT_EQ(TPluginManager::Identifier(manager->Plugin(0)), "shared-id");
    EXPECT_TRUE(QFileInfo::exists(folders.updateDir() + "x.so"));
    EXPECT_FALSE(QFileInfo::exists(folders.updateDir() + "x_update.so"));
}

TEST_F(PluginManagerTest, AnUpdateThatCannotReplaceThePlugInLeavesItInPlace)
{
    folders.install(QStringLiteral("sound"), QStringLiteral("x.so"));
    folders.install(QStringLiteral("sound"), QStringLiteral("x.so"), folders.updateDir());
    // A folder of the update's name holding a file: no rename puts it over the plug-in.
    ASSERT_TRUE(QDir().mkpath(folders.updateDir() + "x_update.so"));
    folders.install(QStringLiteral("sameid"), QStringLiteral("x_update.so/held.so"), folders.updateDir());

    // Called directly first to see the failure reported. The load below then meets the same
    // pending update and has to carry on with a usable copy. Both x.so files are the "sound"
    // variant, so the identifier only rules out the update and does not tell which of the two was
    // loaded.
    EXPECT_FALSE(InstallPluginUpdate(folders.updateDir(), QStringLiteral("x.so")));
    const auto manager = load();

    ASSERT_EQ(manager->Count(), 1);
    EXPECT_NE(TPluginManager::Identifier(manager->Plugin(0)), "shared-id");
    EXPECT_TRUE(QFileInfo(folders.updateDir() + "x.so").isFile());
}

TEST(PluginVersionTest, ReadsTheMinimumVersionAsPlugInsAlwaysStatedIt)
{
    const struct
    {
        const char *minimum;
        bool sufficient;
    } cases[] = {
        {"7.1.4.1737", true}, {"7.1.4", true}, {"7.0.9", true}, {"6.9.9", true}, {"7.1.5", false},
        {"7.2.0", false},     {"8.0.0", false}, {"7.1.5.0", true}, {"7.2", true},  {"8", true},
        {"", false},
    };
    for (const auto &test : cases)
        EXPECT_EQ(IsVersionSufficient(QString::fromLatin1(test.minimum), HostVersion), test.sufficient)
            << test.minimum;
    // The host's version must be readable as well: an empty one, or one with a word for a number,
    // suffices for nothing.
    EXPECT_FALSE(IsVersionSufficient(QStringLiteral("7.1.4"), QString()));
    EXPECT_FALSE(IsVersionSufficient(QStringLiteral("7.1.4"), QStringLiteral("seven.1.4.1")));
}

TEST_F(PluginManagerTest, DisablesAndRecordsAtOnceAPlugInWhoseVersionDoesNotSuffice)
{
    // No installed plug-in has this identifier. It must survive at the front of the list while the
    // refused ones are appended in load order, giving "gone badversion newer noversion".
    storeDisabledIDs(QStringLiteral("gone"));
    for (const char *variant : {"sound", "newer", "noversion", "badversion"})
        folders.install(QString::fromLatin1(variant), QString::fromLatin1(variant) + ".so");

    auto manager = load();

    EXPECT_EQ(fileNames(*manager), QStringList({"badversion.so", "newer.so", "noversion.so", "sound.so"}));
    EXPECT_EQ(storedDisabledIDs(), "gone badversion newer noversion");
    EXPECT_FALSE(manager->IsPluginEnabled("newer.so"));
    EXPECT_TRUE(manager->IsPluginEnabled("sound.so"));
    // Version refusals are no user stop.
    EXPECT_FALSE(folders.takeJournal().join(u'\n').contains("plugin_stop"));

    // Index 3 is sound.so, the last by name. Disabling it changes only the manager's list, and
    // destroying the manager does not save that list, so the stored value stays as the load left
    // it.
    manager->DisablePlugin(3);
    manager.reset();
    EXPECT_EQ(storedDisabledIDs(), "gone badversion newer noversion");
}

TEST_F(PluginManagerTest, MatchesDisabledIdsAsWholeWords)
{
    // AB and BC are both parts of ABC, so a plain substring search would wrongly disable them. The
    // doubled ABC serves the enabling step below.
    storeDisabledIDs(QStringLiteral("ABC ABC DEF"));
    for (const char *name : {"ABC.so", "AB.so", "BC.so"})
        folders.install(QStringLiteral("sound"), QString::fromLatin1(name));

    const auto manager = load();

    EXPECT_EQ(fileNames(*manager), QStringList({"AB.so", "ABC.so", "BC.so"}));
    EXPECT_TRUE(manager->IsPluginEnabled("AB.so"));
    EXPECT_FALSE(manager->IsPluginEnabled("ABC.so"));
    EXPECT_TRUE(manager->IsPluginEnabled("BC.so"));

    // Enabling takes out one occurrence: "ABC ABC DEF" becomes "ABC DEF". The plug-in counts as
    // enabled although its identifier is still listed, so its state is not read back from the
    // list.
    manager->EnablePlugin(1);
    EXPECT_TRUE(manager->IsPluginEnabled("ABC.so"));
    EXPECT_EQ(manager->DisabledPluginIDs(), "ABC DEF");
    manager->DisablePlugin(2);
    // The second call adds no second BC to the list, but the plug-in is still sent plugin_stop
    // again, as the journal shows.
    manager->DisablePlugin(2);
    EXPECT_EQ(manager->DisabledPluginIDs(), "ABC DEF BC");
    EXPECT_EQ(folders.takeJournal(), QStringList({"ABC plugin_start ", "BC plugin_stop ", "BC plugin_stop "}));
    // Saved only when asked.
    EXPECT_EQ(storedDisabledIDs(), "ABC ABC DEF");
    manager->SaveDisabledIDs();
    EXPECT_EQ(storedDisabledIDs(), "ABC DEF BC");
}

TEST_F(PluginManagerTest, AddressesEnabledPlugInsByExactFileName)
{
    storeDisabledIDs(QStringLiteral("off"));
    for (const char *name : {"extdownloader.so", "off.so", "zintrop.so"})
        folders.install(QStringLiteral("sound"), QString::fromLatin1(name));
    const auto manager = load();

    // Names are matched with their case, so this event reaches nobody. A disabled plug-in gets no
    // event either; both give an empty reply and leave no line in the journal, where only "ping 1"
    // appears.
    EXPECT_EQ(manager->SendEventTo("ExtDownloader.so", "ping", ""), "");
    EXPECT_EQ(manager->SendEventTo("extdownloader.so", "ping", "1"), "extdownloader:ping");
    EXPECT_EQ(manager->SendEventTo("off.so", "ping", "2"), "");
    // A plug-in that fails leaves the reply empty and does not stop a broadcast.
    EXPECT_EQ(manager->SendEventTo("extdownloader.so", "probe", "extdownloader"), "");
    // The same failing call is now broadcast. zintrop.so comes later in load order, so its journal
    // line proves that the broadcast went on past the failure.
    manager->BroadcastEvent("probe", "extdownloader");
    EXPECT_EQ(folders.takeJournal(), QStringList({"extdownloader ping 1", "extdownloader probe extdownloader",
                                                  "extdownloader probe extdownloader",
                                                  "zintrop probe extdownloader"}));

    EXPECT_FALSE(manager->IsPluginEnabled("off.so"));
    EXPECT_FALSE(manager->IsPluginEnabled("Zintrop.so"));
    // Being disabled only cuts a plug-in off from events: its version can still be read and its
    // options shown. The language name goes out in lower case inside a language tag.
    EXPECT_EQ(manager->GetPluginVersion("off.so"), "1.0");
    EXPECT_EQ(manager->GetPluginVersion("none.so"), "");
    manager->ShowPluginOptions("off.so", "English");
    EXPECT_EQ(folders.takeJournal(), QStringList({"off ShowOptions <language>english</language>"}));
}

TEST_F(PluginManagerTest, UnloadsOnePlugInAndSaysWhetherOthersRemain)
{
    folders.install(QStringLiteral("sound"), QStringLiteral("one.so"));
    folders.install(QStringLiteral("sound"), QStringLiteral("two.so"));
    const auto manager = load();

    // Zero has two meanings: an unknown name gives it although both plug-ins are still loaded, and
    // so does unloading the last one. Only a non-zero result says that a plug-in was removed and
    // others remain.
    EXPECT_EQ(manager->UnloadPlugin("three.so"), 0);
    EXPECT_NE(manager->UnloadPlugin("one.so"), 0);
    EXPECT_EQ(manager->UnloadPlugin("two.so"), 0);
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_EQ(folders.takeJournal(),
              QStringList({"one release", "one unloaded", "two release", "two unloaded"}));
}

TEST_F(PluginManagerTest, HostCommandsReachThePlugInAfterItsHostIsGone)
{
    folders.install(QStringLiteral("sound"), QStringLiteral("host.so"));
    const auto manager = load();
    // The host is attached by hand and held apart from the manager, so that it can be destroyed
    // while the plug-in stays loaded and keeps its pointer.
    auto host = std::make_unique<TQKInterface>();
    IQKPlugin *plugin = manager->Plugin(0);
    plugin->lpVtbl->AttachHost(plugin, host->Interface());

    // The living host already answers empty here, so the same call after the reset is expected to
    // give the same text; what that repeat shows is that the call still returns.
    EXPECT_EQ(manager->SendEventTo("host.so", "ask_host", "x"), "host:[]");
    // The plug-in still holds the interface; its commands answer empty instead of reaching freed memory.
    host.reset();
    EXPECT_EQ(manager->SendEventTo("host.so", "ask_host", "x"), "host:[]");
}

} // namespace
