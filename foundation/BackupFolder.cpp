/*
 * Copies the chosen settings and data files into a folder and brings them back. Export runs its
 * steps in turn and stops at the first failure, leaving what it has written. Import has two
 * stages: planRestore reads and checks everything into a plan, then applyRestore writes the files
 * and, last, the settings that name them, with putBack undoing the file writes on failure. Both
 * directions share the file names, the marker and the name lists, so a change to these must still
 * suit backups already made.
 */
#include "foundation/BackupFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <optional>

#include "foundation/FileOps.h"
#include "foundation/Regk4z.h"
#include "foundation/SettingsFile.h"

namespace {

const QString SettingsFileName = QStringLiteral("options.qkr");
const QString RulesFileName = QStringLiteral("sl.dat");
// Its five bytes leave ten of the searched tail for the name: "FNAMErules" fits with five to
// spare.
const QByteArray NameMarker = "FNAME";
// The marker and the rules file's name must fit in the copy's last bytes.
constexpr qsizetype MarkerSearchBytes = 15;

// Values that never leave the computer.
const QStringList ExcludedNames = {QStringLiteral("ExeFile"), QStringLiteral("InstallPath"),
                                   QStringLiteral("TempDir")};
// Values that only make sense on one computer: a backup without them keeps each computer's own.
const QStringList MachineNames = {QStringLiteral("DefaultDownloadList"),
                                  QStringLiteral("DefaultSaveFolder"),
                                  QStringLiteral("UseAntivirusCheckingWhenDownload"),
                                  QStringLiteral("AntivirusFileName"),
                                  QStringLiteral("AntivirusFileNameParameters"),
                                  QStringLiteral("DialUpConnectionName"),
                                  QStringLiteral("LaunchOnStartup"),
                                  QStringLiteral("AdvancedIEInt"),
                                  QStringLiteral("NM_dllsPath"),
                                  QStringLiteral("npdll0"),
                                  QStringLiteral("Opera_dllPath"),
                                  QStringLiteral("Opera_dllPathI"),
                                  QStringLiteral("SkinFileName1"),
                                  QStringLiteral("SLFileName"),
                                  QStringLiteral("SndAddDownload"),
                                  QStringLiteral("SndAllDone"),
                                  QStringLiteral("SndError"),
                                  QStringLiteral("SndFileCompleted"),
                                  QStringLiteral("npdll1"),
                                  QStringLiteral("npdll2"),
                                  QStringLiteral("npdll3")};
// Machine values that a restore without them still takes where this computer has none.
const QStringList PluginPathNames = {QStringLiteral("npdll1"), QStringLiteral("npdll2"),
                                     QStringLiteral("npdll3")};

struct TSelection
{
    // The order of the members is the order of the characters in the selection, because
    // parseSelection fills them by position.
    bool Settings, AllSettings, SiteRules, Categories, History, List, Proxies;
};

TSelection parseSelection(const QString &selection)
{
    // A position past the end of a short selection counts as "0", as does any character other than
    // "1": "101" chooses the settings and the site rules only.
    const auto at = [&selection](int position) {
        return position < selection.size() && selection[position] == u'1';
    };
    return {at(0), at(1), at(2), at(3), at(4), at(5), at(6)};
}

bool listed(const QStringList &names, const QString &name)
{
    // Case is ignored, so a name spelled "tempdir" is still held back as "TempDir".
    return names.contains(name, Qt::CaseInsensitive);
}

std::optional<QByteArray> readWhole(const QString &path)
{
    // None means the file could not be read; an empty file gives an empty array, which callers
    // accept as content.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll returns the bytes it got before an error, so without this test a half-read file
    // would pass as whole.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

bool copyFile(const QString &source, const QString &target)
{
    const std::optional<QByteArray> data = readWhole(source);
    return data && WritePrivateFile(target, *data);
}

// The export's steps in order; each runs only while the earlier ones succeeded.
bool runSteps(const QList<std::pair<bool, std::function<bool()>>> &steps)
{
    // An unselected step is skipped and counts as done, so a selection of zeros succeeds without
    // touching a file.
    for (const auto &[selected, step] : steps)
        if (selected && !step())
            return false;
    return true;
}

QString rulesPath(TK4ZRegistry &store, const QString &dataDir)
{
    // The setting holds either a bare name, which belongs to the data folder, or a path,
    // recognised by its "/"; empty means that no rules file is set.
    const QString name = store.ReadSetting(QStringLiteral("SLFileName"));
    return name.isEmpty() || name.contains(u'/') ? name : dataDir + name;
}

bool backUpRules(TK4ZRegistry &store, const QString &folder, const QString &dataDir)
{
    // With no rules set, or their file gone, there is nothing to save and the step counts as done;
    // only a file that exists but cannot be read or written out fails the export.
    const QString path = rulesPath(store, dataDir);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    std::optional<QByteArray> data = readWhole(path);
    if (!data)
        return false;
    // The suffix is dropped here and added again by backedUpRules: content "abc" from "site.SPL"
    // is saved as "abcFNAMEsite", and the restore gets "site.SPL" back.
    QString name = QFileInfo(path).fileName();
    if (const qsizetype suffix = name.indexOf(QLatin1String(".SPL")); suffix >= 0)
        name.remove(suffix, 4);
    *data += NameMarker + name.trimmed().toUtf8();
    return WritePrivateFile(folder + RulesFileName, *data);
}

// A name that stays a file of the data folder.
bool isPlainFileName(const QString &name)
{
    // The name comes out of the backup and is joined to the data folder, so a "/" or a leading
    // ".." would let a restore write elsewhere. Spaces are refused too.
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-'; });
}

// The rules file's name and content out of the backup's copy; none when it is not one.
std::optional<std::pair<QString, QByteArray>> backedUpRules(const QString &folder)
{
    const std::optional<QByteArray> data = readWhole(folder + RulesFileName);
    if (!data)
        return std::nullopt;
    // Only the tail is searched, so the same letters further up in the rules are not taken for the
    // marker. With 100 bytes of rules and "FNAMEsite" behind them the size is 109: the search
    // starts at 94, finds the marker at 100 and reads the name from 105. Data shorter than the
    // tail is searched from 0.
    const qsizetype tailStart = std::max<qsizetype>(0, data->size() - MarkerSearchBytes);
    const qsizetype marker = data->indexOf(NameMarker, tailStart);
    if (marker < 0)
        return std::nullopt;
    const QString name = QString::fromUtf8(data->mid(marker + NameMarker.size()));
    if (!isPlainFileName(name))
        return std::nullopt;
    // What stands before the marker is the rules file exactly as it was saved.
    return std::pair{name + QStringLiteral(".SPL"), data->left(marker)};
}

bool backUpSettings(TK4ZRegistry &store, const QString &folder, bool all)
{
    // The section is named by the store's title without its first character; backedUpSettings must
    // build the same name or it finds no section.
    SettingsFile::Values values;
    for (const QString &name : store.SettingNames()) {
        if (!listed(ExcludedNames, name) && (all || !listed(MachineNames, name)))
            values.append({name, store.ReadSetting(name)});
    }
    return SettingsFile::writeSection(folder + SettingsFileName, store.Title().mid(1), values,
                                      SettingsFile::FileMode::Private);
}

std::optional<QList<std::pair<QString, QString>>> backedUpSettings(TK4ZRegistry &store, const QString &folder,
                                                                   bool all)
{
    // The name lists are applied again on reading, since the backup may hold more than this
    // restore wants, as when all settings were saved but are not all to be restored.
    const auto saved = SettingsFile::readSection(folder + SettingsFileName, store.Title().mid(1));
    if (!saved)
        return std::nullopt;
    QList<std::pair<QString, QString>> values;
    for (const auto &[name, value] : *saved) {
        if (listed(ExcludedNames, name))
            continue;
        // A machine value from the backup is passed over unless all settings are chosen. The
        // exception is a plug-in path: "npdll1" is taken when this computer's own is empty and
        // left alone when it is set.
        const bool keepOwn = !all && listed(MachineNames, name) &&
                             !(listed(PluginPathNames, name) && store.ReadSetting(name).isEmpty());
        if (!keepOwn)
            values.append({name, value});
    }
    return values;
}

// The restored list never goes over the list in use, which saves itself back when the program ends:
// a second restore takes the other of two names.
QString restoredListPath(const TBackupPlaces &places)
{
    // The absolute paths are compared first, which works even when neither file exists. The
    // canonical paths then catch a link to the same file; they are empty for a missing file, so
    // without the existence test two missing files would seem to be one.
    const QString lists = places.DataDir + QStringLiteral("lists/");
    const QString first = lists + QStringLiteral("default_restored.xml");
    const bool inUse = QFileInfo(first).absoluteFilePath() == QFileInfo(places.ListPath).absoluteFilePath() ||
                       (QFileInfo::exists(first) && QFileInfo(first).canonicalFilePath() ==
                                                        QFileInfo(places.ListPath).canonicalFilePath());
    return inUse ? lists + QStringLiteral("default_restored_2.xml") : first;
}

// The lists and the category and history files are XML; a file that does not even open like XML is
// not of its kind.
bool looksLikeXML(const QByteArray &data)
{
    // Leading white space is allowed; an empty file fails, so it cannot replace a good list or
    // history.
    return data.trimmed().startsWith('<');
}

// A file a restore writes, and what stood there before it, for putting it back.
struct TRestoredFile
{
    // The plan leaves Previous empty and applyRestore fills it just before writing. If it is still
    // empty in putBack, the target did not exist and is removed.
    QString Target;
    QByteArray Content;
    std::optional<QByteArray> Previous;
};

// Everything a restore writes, read and checked before anything is written.
struct TRestorePlan
{
    // Held in memory in full, so the backup folder is not read again once writing begins.
    QList<TRestoredFile> Files;
    QList<std::pair<QString, QString>> Settings;
};

std::optional<TRestorePlan> planRestore(TK4ZRegistry &store, const TSelection &chosen, const QString &folder,
                                        const TBackupPlaces &places)
{
    TRestorePlan plan;
    // Queues one file of the backup for writing. False stops the whole restore, while an
    // unselected file gives true and adds nothing; xml asks for the check of the first character.
    const auto take = [&](bool selected, const QString &name, const QString &target, bool xml) {
        if (!selected)
            return true;
        const std::optional<QByteArray> data = readWhole(folder + name);
        if (!data || (xml && !looksLikeXML(*data)))
            return false;
        plan.Files.append({target, *data, std::nullopt});
        return true;
    };
    if (chosen.Settings) {
        // An unreadable settings file ends the restore here, but one whose values are all filtered
        // out is a valid, empty result.
        const auto values = backedUpSettings(store, folder, chosen.AllSettings);
        if (!values)
            return std::nullopt;
        plan.Settings = *values;
    }
    const QString &data = places.DataDir;
    const QString listTarget = restoredListPath(places);
    if (!take(chosen.Categories, QStringLiteral("nodelist.xml"), data + QStringLiteral("nodelist.xml"),
              true) ||
        !take(chosen.History, QStringLiteral("history.xml"), data + QStringLiteral("history.xml"), true) ||
        !take(chosen.List, QStringLiteral("default.xml"), listTarget, true) ||
        !take(chosen.Proxies, QStringLiteral("plsh.dat"), data + QStringLiteral("plsh.dat"), false))
        return std::nullopt;
    // Added even when the settings are not chosen, because the restored list has a new name. It
    // goes behind the saved values, which may hold this name as well when all settings are chosen.
    if (chosen.List)
        plan.Settings.append({QStringLiteral("DefaultDownloadList"), listTarget});
    if (chosen.SiteRules) {
        const auto rules = backedUpRules(folder);
        if (!rules)
            return std::nullopt;
        plan.Files.append({data + rules->first, rules->second, std::nullopt});
        // Stored as a bare name, which rulesPath looks up in the data folder, where the file has
        // just been queued.
        plan.Settings.append({QStringLiteral("SLFileName"), rules->first});
    }
    return plan;
}

void putBack(const QList<TRestoredFile> &written)
{
    // A file that cannot be put back is only logged, so the remaining ones still get their turn.
    for (const TRestoredFile &file : written) {
        if (file.Previous ? !WritePrivateFile(file.Target, *file.Previous) : !QFile::remove(file.Target))
            qWarning("Restore: %s could not be put back", qPrintable(file.Target));
    }
}

// Writes the files, then the settings in one write; a failure puts back the files already written.
bool applyRestore(TK4ZRegistry &store, TRestorePlan &plan)
{
    // Holds copies of the entries already written, each with its Previous, as putBack needs them.
    QList<TRestoredFile> written;
    for (TRestoredFile &file : plan.Files) {
        const bool existed = QFileInfo::exists(file.Target);
        // Read before the write below replaces it; this is the only copy of the old content.
        if (existed)
            file.Previous = readWhole(file.Target);
        // A target that cannot be read could not be put back.
        if ((existed && !file.Previous) || !QDir().mkpath(QFileInfo(file.Target).path()) ||
            !WritePrivateFile(file.Target, file.Content)) {
            putBack(written);
            return false;
        }
        written.append(file);
    }
    // The settings come last so that they do not name a new list or rules file before it is there.
    // With none to write, the files alone complete the restore.
    if (plan.Settings.isEmpty() || store.WriteSettings(plan.Settings))
        return true;
    putBack(written);
    return false;
}

} // namespace

bool ExportBackup(TK4ZRegistry &store, const QString &selection, const QString &folder,
                  const TBackupPlaces &places)
{
    const TSelection chosen = parseSelection(selection);
    const QString &data = places.DataDir;
    // Builds a step that copies a file under the same name. The name is captured by value because
    // it ends with this call, before the step runs; the folders are captured by reference and
    // outlive runSteps.
    const auto copyOut = [&](const QString &name) {
        return [&, name] { return copyFile(data + name, folder + name); };
    };
    // A failing step leaves the files of the earlier ones in the folder.
    return runSteps({
        {chosen.Categories, copyOut(QStringLiteral("nodelist.xml"))},
        {chosen.History, copyOut(QStringLiteral("history.xml"))},
        {chosen.List, [&] { return copyFile(places.ListPath, folder + QStringLiteral("default.xml")); }},
        {chosen.Proxies, copyOut(QStringLiteral("plsh.dat"))},
        {chosen.SiteRules, [&] { return backUpRules(store, folder, data); }},
        {chosen.Settings, [&] { return backUpSettings(store, folder, chosen.AllSettings); }},
    });
}

TBackupRestore ImportBackup(TK4ZRegistry &store, const QString &selection, const QString &folder,
                            const TBackupPlaces &places)
{
    const TSelection chosen = parseSelection(selection);
    std::optional<TRestorePlan> plan = planRestore(store, chosen, folder, places);
    TBackupRestore result;
    // A missing plan stops the evaluation before applyRestore, so a backup that fails its checks
    // changes nothing.
    result.Succeeded = plan && applyRestore(store, *plan);
    // Tells of the settings chosen as such; restoring only the list or the site rules also writes
    // a setting but leaves this false.
    result.SettingsRestored = result.Succeeded && chosen.Settings;
    result.CategoriesRestored = result.Succeeded && chosen.Categories;
    result.HistoryRestored = result.Succeeded && chosen.History;
    return result;
}
