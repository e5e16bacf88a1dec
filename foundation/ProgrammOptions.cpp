/*
 * Loads, defaults and saves the program's settings, mostly driven by a catalogue whose rows tie a
 * stored name to a field, a kind, rules and default values. Load either sets defaults, on a first
 * run or a requested reset, or reads the rows and then applies the connection type, the speed
 * modes and the rules between fields. Save goes the other way and collects its writes for a single
 * replace of the store. markedForSaving carries the need for a write-back to the end of Load, and
 * pendingWrites diverts writeSetting while a Save runs. Speed limits, column layouts and hot keys
 * work on the same fields.
 */
#include "foundation/ProgrammOptions.h"

#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "foundation/AppContext.h"
#include "foundation/Clock.h"
#include "foundation/CoreState.h"
#include "foundation/ExtFunc.h"
#include "foundation/HotKeys.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "foundation/Numbers.h"
#include "foundation/Regk4z.h"
#include "foundation/SettingsCatalogue.h"
#include "foundation/SystemHelpers.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

namespace {

const QString timePattern = QStringLiteral("hh:mm:ss");

// The browser versions that the user-agent texts name; the system has no browser registry to ask.
const QString systemText = QStringLiteral("Windows NT 10.0");
const QString chromeVersion = QStringLiteral("84.0.4147.105");
// Goes into the Firefox text twice, after "rv:" and after "Firefox/", so that both places agree.
const QString firefoxVersion = QStringLiteral("78.0");

bool portable()
{
    return AppContext().PortableMode;
}

// Without a main window this is false, so the smart mode then gives unlimited speed and the full
// number of sections.
bool userIsBrowsing()
{
    return AppMainWindow() && CoreState().UserIsBrowsing;
}

// The hot-key fields by their id, 1 to 7.
constexpr std::array<QString TProgrammOptions::*, 7> hotKeyFields = {
    &TProgrammOptions::OpenCloseHK, &TProgrammOptions::StartStopHK, &TProgrammOptions::MaxSpHK,
    &TProgrammOptions::MedSpHK,     &TProgrammOptions::LowSpHK,     &TProgrammOptions::AutoSpHK,
    &TProgrammOptions::ManSpHK};

// The member pointer in the row must be of type T, otherwise std::get throws
// std::bad_variant_access; a row's Kind and Field therefore have to agree.
template <typename T> T &field(TProgrammOptions &options, const TSettingRow &row)
{
    return options.*std::get<T TProgrammOptions::*>(row.Field);
}

// These defaults can be given only once the connection type is known. setCatalogueDefaults leaves
// them out, and SetDefaults fills them in after ChooseConnectionType.
bool isTypeDependent(const TSettingDefault &value)
{
    return value.Source == TDefaultSource::TypeMaxSections ||
           value.Source == TDefaultSource::TypeMaxDownloads ||
           value.Source == TDefaultSource::TypeMinSectionSize || value.Source == TDefaultSource::SpeedModes;
}

// The target stays as it was when the number does not fit: 300 for a quint8 returns false, and
// readRow then turns to the row's default.
template <typename T> bool storeFitting(T &target, qint32 number)
{
    const std::optional<T> value = fittingNumber<T>(number);
    if (value)
        target = *value;
    return value.has_value();
}

// Parses a stored text into the row's field; false when it is missing or malformed there.
bool putStoredText(TProgrammOptions &options, const TSettingRow &row, const QString &text)
{
    switch (row.Kind) {
    case TSettingKind::Flag:
    case TSettingKind::Byte:
    case TSettingKind::Word:
    case TSettingKind::Int: {
        const auto number = parseInt32Strict(text);
        if (!number)
            return false;
        // A number the field cannot hold counts as missing: wrapped, it would be another setting's value.
        if (row.Kind == TSettingKind::Flag)
            field<bool>(options, row) = *number != 0;
        else if (row.Kind == TSettingKind::Byte)
            return storeFitting(field<quint8>(options, row), *number);
        else if (row.Kind == TSettingKind::Word)
            return storeFitting(field<quint16>(options, row), *number);
        else
            field<qint32>(options, row) = *number;
        return true;
    }
    case TSettingKind::String:
        // An empty text counts as missing, so readRow puts the row's Missing default in its place.
        if (text.isEmpty())
            return false;
        field<QString>(options, row) = text;
        return true;
    case TSettingKind::HotKey:
        if (text.isEmpty())
            return false;
        // "0" is the stored form of no hot key. An empty text could not serve, since it would read
        // as missing and bring the default back.
        field<QString>(options, row) = text == u"0" ? QString() : text.trimmed();
        return true;
    case TSettingKind::Time: {
        const auto value = parseDateTimePattern(timePattern, text);
        if (!value)
            return false;
        field<TDateTime>(options, row) = *value;
        return true;
    }
    case TSettingKind::Date: {
        const auto day = parseInt32Strict(text);
        if (!day)
            return false;
        field<TDateTime>(options, row) = double(*day);
        return true;
    }
    case TSettingKind::Float: {
        const auto value = parseDoubleFixed(text);
        if (!value)
            return false;
        // A Float row keeps its number in a TDateTime field as well, so the value goes in
        // unconverted.
        field<TDateTime>(options, row) = *value;
        return true;
    }
    case TSettingKind::PartSounds: {
        if (text.isEmpty())
            return false;
        auto &sounds = field<std::array<bool, 4>>(options, row);
        // A short text switches the remaining sounds off and surplus characters are ignored: "11"
        // gives on, on, off, off.
        for (qsizetype k = 0; k < qsizetype(sounds.size()); ++k)
            sounds[k] = k < text.size() && text[k] == u'1';
        return true;
    }
    }
    return false;
}

// Has to stay the inverse of putStoredText: a kind written in a form that the parser refuses would
// come back as its default at the next load.
QString storedText(TProgrammOptions &options, const TSettingRow &row)
{
    switch (row.Kind) {
    case TSettingKind::Flag:
        return field<bool>(options, row) ? QStringLiteral("1") : QStringLiteral("0");
    case TSettingKind::Byte:
        return QString::number(field<quint8>(options, row));
    case TSettingKind::Word:
        return QString::number(field<quint16>(options, row));
    case TSettingKind::Int:
        return QString::number(field<qint32>(options, row));
    case TSettingKind::String:
        return field<QString>(options, row);
    case TSettingKind::HotKey: {
        const QString &hotKey = field<QString>(options, row);
        return hotKey.isEmpty() ? QStringLiteral("0") : hotKey;
    }
    case TSettingKind::Time:
        return formatDateTimePattern(timePattern, field<TDateTime>(options, row));
    case TSettingKind::Date:
        // The time of day is dropped, because the date is read back with parseInt32Strict, which
        // refuses a fraction: 45000.75 is stored as 45000.
        return QString::number(qint64(std::floor(field<TDateTime>(options, row))));
    case TSettingKind::Float:
        return formatDoubleFixed(field<TDateTime>(options, row));
    case TSettingKind::PartSounds: {
        QString text;
        for (const bool on : field<std::array<bool, 4>>(options, row))
            text += on ? u'1' : u'0';
        return text;
    }
    }
    return {};
}

} // namespace

// Loading, defaults and saving of one catalogue row.
struct TSettingsCatalogueAccess
{
    static void putDefault(TProgrammOptions &options, const TSettingRow &row, const TSettingDefault &value)
    {
        const TAppContext &context = AppContext();
        switch (value.Source) {
        // The default goes through the same parser as a stored text. For a row without a QString
        // field it has to parse, because the fallback below asks for such a field and would throw.
        case TDefaultSource::Text:
            // An empty text stands for itself, though it reads as missing from the store.
            if (!putStoredText(options, row, QString::fromUtf8(value.Text)))
                field<QString>(options, row).clear();
            break;
        case TDefaultSource::DefaultExtensions:
            field<QString>(options, row) = options.DefaultExtensions;
            break;
        case TDefaultSource::DefaultIgnoredSites:
            field<QString>(options, row) = options.DefaultIgnoredSites;
            break;
        case TDefaultSource::SaveFolder:
            field<QString>(options, row) = GetDefaultSaveFolder(context.ProgramDir);
            break;
        case TDefaultSource::ProgramFile:
            field<QString>(options, row) = options.soundPath(QString::fromLatin1(value.Text));
            break;
        case TDefaultSource::CurrentTime: {
            const TDateTime now = Clock().Now();
            // The whole part of the clock's value is the day and the fraction the time: 45000.75
            // gives 45000 for a date row and 0.75 for another kind.
            field<TDateTime>(options, row) =
                row.Kind == TSettingKind::Date ? std::floor(now) : now - std::floor(now);
            break;
        }
        case TDefaultSource::NotPortable:
            field<bool>(options, row) = !context.PortableMode;
            break;
        case TDefaultSource::NoProxyChosen:
            // Looks at the two proxy fields as they stand now, so their rows must come earlier in
            // the catalogue than a row with this source.
            field<bool>(options, row) = !options.UseHTTPProxy && !options.UseHTTPSProxy;
            break;
        case TDefaultSource::TypeMaxSections:
            // During SetDefaults typeDefaults holds the chosen type's figures. During a load
            // readConnectionType has reset it, so a missing setting gets the general values
            // instead.
            field<qint32>(options, row) = options.typeDefaults.MaxSections;
            break;
        case TDefaultSource::TypeMaxDownloads:
            field<qint32>(options, row) = options.typeDefaults.MaxDownloads;
            break;
        case TDefaultSource::TypeMinSectionSize:
            field<qint32>(options, row) = options.typeDefaults.MinSectionSize;
            break;
        case TDefaultSource::SpeedModes:
            break; // set as a group by ApplyConnectionSpeedModes
        case TDefaultSource::LanguageFactory:
            field<QString>(options, row) = QStringLiteral("Russian");
            break;
        }
    }

    // The rules are applied in a fixed order: those that settle a flag outright return early,
    // those that alter the text follow, and what is left goes to the parser with the row's Missing
    // default behind it.
    static void readRow(TProgrammOptions &options, const TSettingRow &row)
    {
        QString text = options.Settings().ReadSetting(QLatin1String(row.Name));
        // Settled by comparison alone, so a missing or malformed flag is off here and the row's
        // Missing default plays no part.
        if (row.Rules & OnlyExactOne) {
            field<bool>(options, row) = text == u"1";
            return;
        }
        // The opposite case: a missing or malformed flag is on, and only a stored "0" switches it
        // off.
        if (row.Rules & OffOnlyForExactZero) {
            field<bool>(options, row) = text != u"0";
            return;
        }
        if (row.Rules & ZeroInPortable && portable()) {
            field<bool>(options, row) = false;
            return;
        }
        // The path is rebased before the next rule tests whether the file exists; the other way
        // round, a file that moved along with the program would be taken for missing.
        if (row.Rules & RebasedPath)
            RebasePortablePath(text);
        if (row.Rules & EmptiedWhenFileMissing && !text.isEmpty() && !QFileInfo::exists(text))
            text.clear();
        // A user who kept the old list unchanged gets the new one with TORRENT and MAGNET. The
        // texts must match exactly, so an edited list is left alone.
        if (row.Rules & OldDefaultReplaced && text == options.OldDefaultExtensions)
            text = options.DefaultExtensions;
        // Missing is the default for a gap in an existing store. It is separate from Factory,
        // which SetDefaults uses for a first run or a reset.
        if (!putStoredText(options, row, text))
            putDefault(options, row, row.Missing);
    }

    static bool writeRow(TProgrammOptions &options, const TSettingRow &row)
    {
        return options.writeSetting(QLatin1String(row.Name), storedText(options, row));
    }
};

using Access = TSettingsCatalogueAccess;

// Prepares what Load relies on: the store, the user-agent list, the default lists and the
// connection types. The store is built in the initialiser because fillUserAgents already reads
// from it. The catalogue's settings get their values only in Load.
TProgrammOptions::TProgrammOptions()
    : settings(std::make_unique<TK4ZRegistry>(AppContext().ApplicationTitle, AppContext().PortableMode,
                                              AppContext().PortableIniPath))
{
    CountryCode = CoreState().CountryCode;
    // "ENG" is treated like an empty code, so both give way to the country of the system locale.
    if (CountryCode.isEmpty() || CountryCode == u"ENG")
        CountryCode = GetSystemLocaleText(LOCALE_SABBREVCTRYNAME);
    CountryCode.truncate(3);
    fillUserAgents();
    // readRow compares stored lists with this text to recognise an unedited old default, so a
    // change to it, even in the order of the words, would stop that replacement.
    OldDefaultExtensions =
        QStringLiteral("EXE ZIP RAR ARJ Z GZ LZH GZIP TAR MP3 AVI MP4 3GP MPG MPEG QT PLJ ASF "
                       "WMA WMV MOV MKV TIF TIFF BIN ACE ISO WAV VQF OGG MPE MPA RAM 7Z URLS");
    DefaultExtensions = OldDefaultExtensions + QStringLiteral(" TORRENT MAGNET");
    DefaultIgnoredSites = QStringLiteral("update.microsoft.com .softonic.com");
    LoadConnectionTypes();
    ChannelSpeed = InitialChannelSpeed;
}

// Defined here, where TK4ZRegistry is a complete type, as std::unique_ptr needs when it deletes
// the store.
TProgrammOptions::~TProgrammOptions() = default;

// UserAgentIndex is a position in this list and is kept between runs, so moving an entry would
// change what a saved choice means. The ten entries take the indices 0 to 9, and the last is the
// user's own text, read once from the store.
void TProgrammOptions::fillUserAgents()
{
    const QString chrome = QStringLiteral("Mozilla/5.0 (") + systemText +
                           QStringLiteral(") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/") +
                           chromeVersion + QStringLiteral(" Safari/537.36");
    UserAgents = {
        AppContext().ApplicationTitle,
        QStringLiteral("Mozilla/5.0 (") + systemText + QStringLiteral("; Trident/7.0; rv:11.0) like Gecko"),
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; ") + systemText + u')',
        QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; ") + systemText + u')',
        QStringLiteral("Mozilla/5.0 (") + systemText + QStringLiteral("; rv:") + firefoxVersion +
            QStringLiteral(") Gecko/20100101 Firefox/") + firefoxVersion,
        chrome,
        chrome + QStringLiteral(" OPR/69.0.3686.95"),
        QString(),
        QString(), // no system browser to take a user agent from
        settings->ReadSetting(QStringLiteral("UserAgentStr")),
    };
}

void TProgrammOptions::refreshUserAgent()
{
    // Keeps the lookup below inside the list: -1 becomes 0 and 12 becomes 9. The list must have
    // been filled before.
    UserAgentIndex = std::clamp(UserAgentIndex, 0, qint32(UserAgents.size()) - 1);
    UserAgent = UserAgents[UserAgentIndex];
}

QString TProgrammOptions::soundPath(const QString &fileName) const
{
    return AppContext().ProgramDir + fileName;
}

void TProgrammOptions::Load()
{
    markedForSaving = false;
    const bool resetRequested = !settings->ReadSetting(QStringLiteral("IsManualReset")).isEmpty();
    // An empty MaxNumberSections marks a store that has not been filled yet, so this one setting
    // decides between defaults and reading.
    if (settings->ReadSetting(QStringLiteral("MaxNumberSections")).isEmpty() || resetRequested) {
        // The request is cleared before the defaults are set, so that the next load does not reset
        // again. No Save is running here, so this goes straight to the store.
        if (resetRequested)
            writeSetting(QStringLiteral("IsManualReset"), QString());
        SetDefaults(resetRequested);
        markedForSaving = true;
    } else {
        readCatalogue();
    }
    // Runs once at the end, whichever step asked for it. The true argument makes Save keep the
    // column widths just loaded instead of taking them from the window.
    if (markedForSaving)
        Save(true);
}

void TProgrammOptions::readCatalogue()
{
    AppContext().PreviousExeDir = settings->ReadSetting(QStringLiteral("QKDLast"));
    IEToolbarPresent = false; // there is no such browser toolbar here
    for (const TSettingRow &row : SettingsCatalogue()) {
        // Rows read together with the connection type are passed over, except that the
        // ConnectionType row starts the reading of the whole group. That step also caps
        // ManualSpeedLimit as it stands at that moment, so the order of the rows matters.
        if (!(row.Rules & ReadWithConnectionType))
            Access::readRow(*this, row);
        else if (std::get<qint32 TProgrammOptions::*>(row.Field) == &TProgrammOptions::ConnectionType)
            readConnectionType();
    }
    // Needs the connection type, whose row supplies the fallback values, and so comes after the
    // loop. The load rules follow because they compare and correct fields already read.
    readSpeedModeValues();
    applyLoadRules();
    ReadSubtitleLanguages();
}

// A load never asks: the window asked at the first run or the reset, and a type left unchosen there stays
// so, with the fourth row standing in. Asking again would replace the speed limits set since.
void TProgrammOptions::readConnectionType()
{
    // A missing or malformed type becomes 0, which stands for no choice.
    ConnectionType = parseInt32Strict(settings->ReadSetting(QStringLiteral("ConnectionType"))).value_or(0);
    typeDefaults = TTypeDefaults();
    // Read before the migration, which tests this size and may replace it.
    MinSectionSize = parseInt32Strict(settings->ReadSetting(QStringLiteral("MinSectionSize")))
                         .value_or(typeDefaults.MinSectionSize);
    if (ConnectionType > 0)
        migrateConnectionType();
    // Comes after the migration so that the channel speed is taken from the row of the renumbered
    // type.
    ParseConnectionSpeed();
}

// Brings a type stored under an earlier numbering up to the present one. The numbering is told by
// isNewConnectionType; Save writes "3" there, and neither branch acts on that value. The caller
// passes only types above 0, so the table index cannot be negative.
void TProgrammOptions::migrateConnectionType()
{
    const QString numbering = settings->ReadSetting(QStringLiteral("isNewConnectionType"));
    if (numbering.isEmpty() || numbering == u"1") {
        // The position is the old number and the entry the new one: 4 becomes 2 and 9 becomes 6.
        // Numbers from 10 on stay as they are.
        static constexpr std::array<qint32, 10> renumbered = {0, 1, 1, 1, 2, 3, 3, 5, 5, 6};
        if (ConnectionType < qint32(renumbered.size()))
            ConnectionType = renumbered[ConnectionType];
        // Set even when the number did not change, so that the new numbering is stored. A second
        // pass would renumber again: 4 became 2, and 2 would then become 1.
        markedForSaving = true;
    } else if (numbering == u"2" && MinSectionSize == 20000) {
        // Only a section size still at 20000 is raised, for instance to 500000 for type 9; a
        // different size is kept.
        static constexpr std::array<std::pair<qint32, qint32>, 3> sizes = {
            std::pair{8, 300000}, std::pair{9, 500000}, std::pair{10, 1000000}};
        for (const auto &[type, size] : sizes)
            if (ConnectionType == type) {
                MinSectionSize = size;
                markedForSaving = true;
            }
    }
}

void TProgrammOptions::readSpeedModeValues()
{
    // SpeedModePar10 stands for the whole group: if it is missing, the values come from the
    // connection type. markedForSaving can be set at this point only by the migration, and a
    // migrated type likewise takes the values of its new row.
    const bool fromType =
        markedForSaving || settings->ReadSetting(QStringLiteral("SpeedModePar10")).isEmpty();
    // Goes first so that the stored values below can replace the type's values one by one. It
    // overwrites the fields, which is why they are read from the store here.
    ApplyConnectionSpeedModes();
    if (fromType)
        return;
    // A malformed value keeps the connection type's value for that one setting.
    for (const TSettingRow &row : SettingsCatalogue()) {
        if (row.Missing.Source != TDefaultSource::SpeedModes)
            continue;
        const auto value = parseInt32Strict(settings->ReadSetting(QLatin1String(row.Name)));
        if (value)
            field<qint32>(*this, row) = *value;
        else
            markedForSaving = true;
    }
}

void TProgrammOptions::applyLoadRules()
{
    if (AdvancedIEInt)
        OpenCanceledURLsInBrowser = false;
    // Index 9 is the user's own text, the last entry; negative numbers are left to
    // refreshUserAgent.
    if (UserAgentIndex > 9)
        UserAgentIndex = 9;
    refreshUserAgent();
    if (VideoQuality == 6)
        VideoQuality = 4;
    // Remembers how the hint was loaded, so that writeMediaPlayerHint can tell a switch-off in
    // this run from one that was already stored.
    LoadedShowNeedMediaPlayerDialog = ShowNeedMediaPlayerDialog;
    // The false argument asks for the stored layout; loadColumnFlags and loadColumnWidths still
    // fall back to the defaults when it cannot be read.
    LoadListViewColumns(false);
    LoadHistoryColumns(false);
    LoadLogColumns(false);
    LoadFTPExplorerColumns(false);
}

// The order of the steps counts: first the rows that do not depend on the connection type, then
// the choice of the type, then the rows and speed modes that follow from it. A manual reset keeps
// the rows marked KeptOnReset and the stored column layouts, while a first run starts those
// layouts from their defaults.
void TProgrammOptions::SetDefaults(bool ManualReset)
{
    AppContext().PreviousExeDir.clear();
    setCatalogueDefaults(ManualReset);
    // Follows setCatalogueDefaults, which has just settled LaunchOnStartup. In portable mode
    // autorun is left alone.
    if (!portable() && AppMainWindow())
        AppMainWindow()->SetAutorun(LaunchOnStartup);
    // A reset offers the language now in the field; a first run passes an empty text, which makes
    // ChooseConnectionType ask the window for a guess.
    ChooseConnectionType(ManualReset ? Language : QString());
    ParseConnectionSpeed();
    // Must be set before the loop, because putDefault takes the type's figures from typeDefaults.
    typeDefaults = typeDefaultsFor(ConnectionType);
    for (const TSettingRow &row : SettingsCatalogue())
        if (isTypeDependent(row.Factory))
            Access::putDefault(*this, row, row.Factory);
    // putDefault does nothing for the speed-mode rows, so the group gets its values here.
    ApplyConnectionSpeedModes();
    refreshUserAgent();
    LoadListViewColumns(!ManualReset);
    LoadHistoryColumns(!ManualReset);
    LoadLogColumns(!ManualReset);
    LoadFTPExplorerColumns(!ManualReset);
    SubtitleLanguagesSet = false;
}

void TProgrammOptions::setCatalogueDefaults(bool manualReset)
{
    for (const TSettingRow &row : SettingsCatalogue()) {
        // A kept row is read from the store again rather than left as it is in memory, with all
        // the rules that readRow applies.
        if (manualReset && row.Rules & KeptOnReset)
            Access::readRow(*this, row);
        else if (!isTypeDependent(row.Factory))
            Access::putDefault(*this, row, row.Factory);
    }
}

TProgrammOptions::TTypeDefaults TProgrammOptions::typeDefaultsFor(qint32 connectionType) const
{
    // Types count from 1, so type 1 is row 0. With no type chosen, or one past the list, the
    // general values are returned; unlike currentConnectionType, no other row stands in.
    if (connectionType < 1 || connectionType > ConnectionTypes.size())
        return {};
    const TConnectionType &row = ConnectionTypes[connectionType - 1];
    return {row.MaxSections, row.MaxDownloads, row.MinSectionSize};
}

// Queues the writes first and sends them together. FromLoad is handed on as NoRead, so a save at
// the end of a load does not replace the loaded widths with those the window has at that moment.
bool TProgrammOptions::Save(bool FromLoad)
{
    // One replace of the store file for everything, rather than one per setting.
    QList<std::pair<QString, QString>> writes;
    // From here on writeSetting only appends. The pointer leads to a local list, so it has to be
    // cleared before this method returns.
    pendingWrites = &writes;
    writeCatalogue();
    writeSpecialForms();
    // Brings UserAgent into line with an index changed since the last load or save.
    refreshUserAgent();
    if (AppMainWindow()) {
        // The window reports one set of widths for the view it is showing, so only that view's
        // layout is taken and written; the other would receive widths of foreign columns.
        if (AppMainWindow()->IsHistoryView())
            SaveHistoryColumns(false, FromLoad);
        else
            SaveListViewColumns(false, FromLoad);
        SaveLogColumns(false, FromLoad);
    }
    pendingWrites = nullptr;
    // The queued writes all reported true, so this result alone tells whether the settings reached
    // the store.
    const bool written = settings->WriteSettings(writes);
    // Sent even when the write failed, because the fields in memory are in force either way.
    if (AppMainWindow())
        AppMainWindow()->NotifyOptionsChanged();
    return written;
}

bool TProgrammOptions::writeSetting(const QString &name, const QString &value)
{
    // Outside a Save the value goes to the store at once and the result tells whether that worked.
    // During a Save true means no more than queued.
    if (!pendingWrites)
        return settings->WriteSetting(name, value);
    pendingWrites->append({name, value});
    return true;
}

// The call stands to the left of && so that it runs even after an earlier row has failed; swapped,
// the first failure would skip the remaining rows. The other writers here keep the same order.
bool TProgrammOptions::writeCatalogue()
{
    bool written = true;
    for (const TSettingRow &row : SettingsCatalogue())
        if (!(row.Rules & NotSaved))
            written = Access::writeRow(*this, row) && written;
    return written;
}

bool TProgrammOptions::writeSpecialForms()
{
    // Marks the stored connection type as using the present numbering, so that
    // migrateConnectionType leaves it alone at the next load.
    bool written = writeSetting(QStringLiteral("isNewConnectionType"), QStringLiteral("3"));
    // The parts are stored under numbered names: "a|b" writes a to npdll0 and b to npdll1. An
    // empty list, or one that starts with the separator, writes none.
    if (!NM_dllsPath.isEmpty() && !NM_dllsPath.startsWith(u'|')) {
        const QStringList parts = NM_dllsPath.split(u'|');
        for (qsizetype k = 0; k < parts.size(); ++k)
            written = writeSetting(QStringLiteral("npdll") + QString::number(k), parts[k]) && written;
    }
    const QString operaFolder = ExtractFilePath(Opera_dllPath);
    written = writeSetting(QStringLiteral("Opera_dllPathI"), operaFolder) && written;
    return writeMediaPlayerHint() && written;
}

// The hint stays on for the first two times the user switches it off; only the third sticks.
bool TProgrammOptions::writeMediaPlayerHint()
{
    // SNMPDC counts the switch-offs: the first takes it from 0 to 1, the second from 1 to 2, and
    // both times "1" is written so that the hint returns. Once the count is 2, the flag is written
    // as it stands.
    bool written = true;
    if (!ShowNeedMediaPlayerDialog && LoadedShowNeedMediaPlayerDialog && SNMPDC <= 1) {
        // Without this, another Save in the same run would count the same switch-off again.
        LoadedShowNeedMediaPlayerDialog = false;
        ++SNMPDC;
        written = writeSetting(QStringLiteral("ShowNeedMediaPlayerDialog"), QStringLiteral("1"));
    } else if (SNMPDC > 1) {
        written = writeSetting(QStringLiteral("ShowNeedMediaPlayerDialog"),
                               ShowNeedMediaPlayerDialog ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Written after the branches so that the raised count is the one stored.
    return writeSetting(QStringLiteral("SNMPDC"), QString::number(SNMPDC)) && written;
}

void TProgrammOptions::ReadSubtitleLanguages()
{
    // "not use" is a stored text that stands for no language, so it counts the same as an empty
    // one.
    const auto chosen = [this](const char *name) {
        const QString value = settings->ReadSetting(QLatin1String(name));
        return !value.isEmpty() && value != u"not use";
    };
    SubtitleLanguagesSet = chosen("SubLangCode") || chosen("AltSubLangCode");
}

QString TProgrammOptions::GetCallbackNumber() const
{
    return UseCallBack ? CallBackNumber : QString();
}

// Connection types and speed modes.

void TProgrammOptions::LoadConnectionTypes()
{
    ConnectionTypes = LoadConnectionTypesFile(AppContext().ProgramDir + QStringLiteral("typeconn.cfg"));
}

// Asks for the connection type and the language together. Without a main window or dialogs it
// returns 0 and leaves both fields untouched, so defaults can also be set where nobody can be
// asked.
int TProgrammOptions::ChooseConnectionType(const QString &preferredLanguage)
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (!AppMainWindow() || !dialogs)
        return 0;
    QStringList names;
    for (const TConnectionType &row : ConnectionTypes)
        names.append(row.Name);
    const TConnectionTypeChoice choice = dialogs->ExecuteConnectionTypeDialog(
        names, preferredLanguage.isEmpty() ? AppMainWindow()->GuessLanguage() : preferredLanguage);
    // ConnectionType changes only when the dialog was confirmed, while the language is taken over
    // in either case. The dialog's index has to count from 1, because the lookups subtract 1 from
    // it.
    if (choice.ModalResult == 1)
        ConnectionType = choice.ConnectionTypeIndex;
    Language = choice.Language;
    return choice.ModalResult;
}

// Type 1 is row 0, and a type of 0 or below takes row 3. The result is null when the list is too
// short, so callers must check it; the pointer holds only as long as ConnectionTypes is not
// changed.
const TConnectionType *TProgrammOptions::currentConnectionType() const
{
    const qsizetype index = ConnectionType > 0 ? ConnectionType - 1 : 3;
    return index < ConnectionTypes.size() ? &ConnectionTypes[index] : nullptr;
}

void TProgrammOptions::ApplyConnectionSpeedModes()
{
    // Without a row for the type, the four fields keep the values they had.
    if (const TConnectionType *row = currentConnectionType()) {
        SpeedModePar10 = row->AverageSpeedLimit;
        SpeedModePar11 = row->AverageMaxSections;
        SpeedModePar20 = row->SlowSpeedLimit;
        SpeedModePar21 = row->SlowMaxSections;
    }
}

void TProgrammOptions::ParseConnectionSpeed()
{
    // Reset first, so that a type without a row ends with the initial speed and not with that of
    // the type before it.
    ChannelSpeed = InitialChannelSpeed;
    const TConnectionType *row = currentConnectionType();
    if (!row)
        return;
    ChannelSpeed = ChannelSpeedFromText(row->SpeedText);
    // Comes after ChannelSpeed is set, because the ceiling is worked out from it. The limit is
    // only ever lowered here, and a limit of 0 stays 0.
    ManualSpeedLimit = std::min(ManualSpeedLimit, ManualSpeedCeiling());
}

qint32 TProgrammOptions::ManualSpeedInForce() const
{
    // A manual limit of 0 stands for no figure of its own, and the channel speed takes its place.
    return ManualSpeedLimit != 0 ? ManualSpeedLimit : ChannelSpeed;
}

qint32 TProgrammOptions::ManualSpeedCeiling() const
{
    if (ConnectionType > 0)
        return ChannelSpeed;
    qint32 fastest = ChannelSpeed;
    for (const TConnectionType &row : ConnectionTypes)
        fastest = std::max(fastest, ChannelSpeedFromText(row.SpeedText));
    return fastest;
}

qint32 TProgrammOptions::GetSpeedLimit() const
{
    switch (SpeedMode) {
    case SpeedModeAverage:
        return SpeedModePar10;
    case SpeedModeSlow:
        return SpeedModePar20;
    case SpeedModeSmart:
        // The smart mode borrows the slow mode's limit while the user is browsing and lifts it
        // otherwise; GetMaxSections makes the same distinction.
        return userIsBrowsing() ? SpeedModePar20 : UnlimitedSpeed;
    case SpeedModeManual:
        return ManualSpeedInForce();
    default:
        return UnlimitedSpeed;
    }
}

qint32 TProgrammOptions::GetMaxSections(bool Plain) const
{
    // Plain asks for the user's own setting, whatever the speed mode.
    if (Plain)
        return MaxNumberSections;
    // Goes by the same modes as GetSpeedLimit, so a new mode needs a case in both, or it falls to
    // the unlimited default.
    switch (SpeedMode) {
    case SpeedModeAverage:
        return SpeedModePar11;
    case SpeedModeSlow:
        return SpeedModePar21;
    case SpeedModeSmart:
        return userIsBrowsing() ? SpeedModePar21 : MaxNumberSections;
    case SpeedModeManual:
        if (ManualSpeedLimit <= SpeedModePar20)
            return SpeedModePar21;
        return ManualSpeedLimit <= SpeedModePar10 ? SpeedModePar11 : MaxNumberSections;
    default:
        return MaxNumberSections;
    }
}

// Column layouts.

void TProgrammOptions::loadColumnFlags(const char *setting, std::span<bool> visible,
                                       std::span<const bool> defaults, int alwaysShown, bool useDefaults)
{
    // The stored flags are used as a whole or not at all: without a usable set, all columns take
    // their defaults, so defaults must be at least as long as visible.
    const auto values =
        useDefaults ? std::nullopt
                    : ParseColumnValues(settings->ReadSetting(QLatin1String(setting)), int(visible.size()));
    for (size_t k = 0; k < visible.size(); ++k)
        visible[k] = values ? (*values)[k] != 0 : defaults[k];
    // Done last, so that neither a stored text nor a default can hide the leading columns.
    // alwaysShown must not exceed the number of columns.
    std::fill_n(visible.begin(), alwaysShown, true);
}

void TProgrammOptions::loadColumnWidths(const char *setting, std::span<qint32> widths,
                                        std::span<const qint32> defaults, std::span<const qint32> minimums,
                                        bool scaled, bool useDefaults)
{
    // Defaults and minimums pass through the scaling, stored widths do not, since they are used as
    // they were saved.
    const auto scale = [scaled](qint32 value) { return scaled ? ScaleByDPI(value) : value; };
    const auto values =
        useDefaults ? std::nullopt
                    : ParseColumnValues(settings->ReadSetting(QLatin1String(setting)), int(widths.size()));
    for (size_t k = 0; k < widths.size(); ++k) {
        // A stored width is raised to its minimum if need be: 10 with a minimum of 30 becomes 30.
        // An empty list of minimums means that there is no lower bound.
        if (!values)
            widths[k] = scale(defaults[k]);
        else
            widths[k] = minimums.empty() ? (*values)[k] : std::max((*values)[k], scale(minimums[k]));
    }
}

void TProgrammOptions::LoadListViewColumns(bool UseDefaults)
{
    loadColumnFlags("ListViewCVisible", ListViewColumnVisible, ListViewDefaultColumnVisible, ListViewAlwaysShownColumns,
                    UseDefaults);
    loadColumnWidths("ListViewCWidth", ListViewColumnWidth, ListViewDefaultColumnWidths,
                     ListViewMinColumnWidths, true, UseDefaults);
}

void TProgrammOptions::LoadHistoryColumns(bool UseDefaults)
{
    loadColumnFlags("ListViewHCVisible", HistoryColumnVisible, HistoryDefaultColumnVisible, HistoryAlwaysShownColumns,
                    UseDefaults);
    // The empty braces stand for no minimums, so stored history widths are taken unchanged.
    loadColumnWidths("ListViewHCWidth", HistoryColumnWidth, HistoryDefaultColumnWidths, {}, true, UseDefaults);
}

void TProgrammOptions::LoadLogColumns(bool UseDefaults)
{
    loadColumnWidths("LogListViewCWidth", LogColumnWidth, LogDefaultColumnWidths, LogMinColumnWidths, true,
                     UseDefaults);
}

void TProgrammOptions::LoadFTPExplorerColumns(bool UseDefaults)
{
    loadColumnFlags("ListViewFTPExpCVisible", FTPExplorerColumnVisible, FTPExplorerDefaultColumnVisible, 1,
                    UseDefaults);
    loadColumnWidths("ListViewFTPExpCWidth", FTPExplorerColumnWidth, FTPExplorerDefaultColumnWidths,
                     FTPExplorerMinColumnWidths, true, UseDefaults);
}

// Two independent steps: NoRead skips taking the widths from the window, NoWrite skips storing
// them. With NoWrite alone the fields are brought up to date and the store is left as it is.
bool TProgrammOptions::SaveListViewColumns(bool NoWrite, bool NoRead)
{
    if (!NoRead && AppMainWindow())
        TakeColumnWidths(ListViewColumnVisible, ListViewColumnWidth, AppMainWindow()->DownloadColumnWidths(),
                         10);
    if (NoWrite)
        return true;
    // The three writes are separate statements so that a failed one does not keep the others from
    // running.
    const bool flags =
        writeSetting(QStringLiteral("ListViewCVisible"), FormatColumnFlags(ListViewColumnVisible));
    const bool widths =
        writeSetting(QStringLiteral("ListViewCWidth"), FormatColumnValues(ListViewColumnWidth));
    const bool gridLines =
        writeSetting(QStringLiteral("UseListViewGridLines"), QString::number(int(UseListViewGridLines)));
    return flags && widths && gridLines;
}

bool TProgrammOptions::SaveHistoryColumns(bool NoWrite, bool NoRead)
{
    // The history's widths come from the same window call as the download list's, so without
    // NoRead this fits only while the history is shown; Save checks that beforehand.
    if (!NoRead && AppMainWindow())
        TakeColumnWidths(HistoryColumnVisible, HistoryColumnWidth, AppMainWindow()->DownloadColumnWidths(),
                         std::nullopt);
    if (NoWrite)
        return true;
    const bool flags =
        writeSetting(QStringLiteral("ListViewHCVisible"), FormatColumnFlags(HistoryColumnVisible));
    return writeSetting(QStringLiteral("ListViewHCWidth"), FormatColumnValues(HistoryColumnWidth)) && flags;
}

bool TProgrammOptions::SaveLogColumns(bool NoWrite, bool NoRead)
{
    if (!NoRead && AppMainWindow()) {
        const QList<int> widths = AppMainWindow()->LogColumnWidths();
        // Bounded by the shorter of the two, as the window may report another number of columns;
        // fields beyond that keep their widths.
        for (qsizetype k = 0; k < std::min<qsizetype>(widths.size(), LogColumnWidth.size()); ++k)
            LogColumnWidth[k] = widths[k];
    }
    if (NoWrite)
        return true;
    return writeSetting(QStringLiteral("LogListViewCWidth"), FormatColumnValues(LogColumnWidth));
}

bool TProgrammOptions::SaveFTPExplorerColumns(const QList<int> *ListView, bool NoWrite, bool NoRead)
{
    // The widths come from the caller and not from the main window; with a null list the fields
    // are stored as they stand.
    if (!NoRead && ListView)
        TakeColumnWidths(FTPExplorerColumnVisible, FTPExplorerColumnWidth, *ListView, 10);
    if (NoWrite)
        return true;
    const bool flags =
        writeSetting(QStringLiteral("ListViewFTPExpCVisible"), FormatColumnFlags(FTPExplorerColumnVisible));
    return writeSetting(QStringLiteral("ListViewFTPExpCWidth"), FormatColumnValues(FTPExplorerColumnWidth)) &&
           flags;
}

QString TProgrammOptions::HotKeyText(const QString &HotKey, bool UseNoneText, const TLanguage *language) const
{
    const QString text = HotKeyReadableText(HotKey);
    // The text for no hot key needs a language to come from; with a null language the result stays
    // empty even if UseNoneText is set.
    if (text.isEmpty() && UseNoneText && language)
        return language->GetText(TLanguageSection::GeneralMessages, 13092);
    return text;
}

// Returns the field itself, so an assignment through the result changes the option. Ids run from 1
// to 7; the assertion is absent from release builds, so the caller has to keep to that range.
QString &TProgrammOptions::HotKey(int id)
{
    Q_ASSERT(id >= 1 && id <= int(hotKeyFields.size()));
    return this->*hotKeyFields[size_t(id - 1)];
}

void TProgrammOptions::RegisterHotKeys()
{
    if (!AppMainWindow())
        return;
    for (size_t k = 0; k < hotKeyFields.size(); ++k) {
        const QString &hotKey = this->*hotKeyFields[k];
        // Empty hot keys are skipped but keep their id, which is the position plus 1 and matches
        // HotKey. The first refused key ends the loop: those before it stay registered and those
        // after it are not tried.
        if (!hotKey.isEmpty() && !AppMainWindow()->RegisterGlobalHotKey(int(k) + 1, HotKeyModifiers(hotKey),
                                                                        HotKeyVirtualKey(hotKey)))
            return;
    }
}

void TProgrammOptions::UnregisterHotKeys()
{
    if (!AppMainWindow())
        return;
    // Goes through all the ids, because no record is kept of which ones RegisterHotKeys managed to
    // register.
    for (int id = 1; id <= int(hotKeyFields.size()); ++id)
        AppMainWindow()->UnregisterGlobalHotKey(id);
}
