#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <span>
#include <variant>

#include "foundation/DateTimeValue.h"

class TProgrammOptions;

// How a setting is stored and held.
enum class TSettingKind
{
    Flag,       // bool; stored "0"/"1", any other number but 0 loads as set
    Byte,       // quint8; a number outside 0 to 255 counts as missing
    Word,       // quint16; a number outside 0 to 65535 counts as missing
    Int,        // qint32
    String,     // QString as it stands; empty stored = missing
    Time,       // time of day, "hh:mm:ss"
    Date,       // whole day number since 30 December 1899
    Float,      // date-time value as a locale-free number
    HotKey,     // QString; "0" stored = none
    PartSounds, // four flags stored as four characters "1"/"0"
};

// Where a default comes from when it is not a fixed text.
enum class TDefaultSource
{
    Text,                // the row's text
    DefaultExtensions,   // the current default list of caught extensions
    DefaultIgnoredSites, // the default list of ignored sites
    SaveFolder,          // the default download folder
    ProgramFile,         // the row's text under the program folder
    CurrentTime,         // now (time settings) or today (date settings)
    NotPortable,         // 1 outside portable mode, 0 in it
    NoProxyChosen,       // 1 unless a proxy for HTTP or HTTPS was chosen
    TypeMaxSections,     // from the connection type (or 5)
    TypeMaxDownloads,    // from the connection type (or 3)
    TypeMinSectionSize,  // from the connection type (or 200000)
    SpeedModes,          // from the connection type, set as a group
    LanguageFactory,     // "Russian", then the first-run window decides
};

struct TSettingDefault
{
    TDefaultSource Source = TDefaultSource::Text;
    const char *Text = "";
};

// Rules that belong to one setting.
enum TSettingRule : unsigned
{
    NoRule = 0,
    OnlyExactOne = 1 << 0,        // on only for the exact text "1"
    OffOnlyForExactZero = 1 << 1, // off only for the exact text "0"
    ZeroInPortable = 1 << 2,      // held 0 in portable mode
    NotSaved = 1 << 4,            // not written plainly: another window or a rule of its own writes it
    KeptOnReset = 1 << 5,         // a requested reset reads it again instead of the factory value
    RebasedPath = 1 << 6,         // a stored path follows a moved portable installation
    EmptiedWhenFileMissing = 1 << 7,
    OldDefaultReplaced = 1 << 8,    // the older default extension list becomes the current one
    ReadWithConnectionType = 1 << 9 // read by the connection-type step, not with the others
};

using TSettingField =
    std::variant<bool TProgrammOptions::*, quint8 TProgrammOptions::*, quint16 TProgrammOptions::*,
                 qint32 TProgrammOptions::*, QString TProgrammOptions::*, TDateTime TProgrammOptions::*,
                 std::array<bool, 4> TProgrammOptions::*>;

struct TSettingRow
{
    const char *Name;
    TSettingField Field; // the field named like the setting
    TSettingKind Kind;
    TSettingDefault Missing; // taken by loading when the stored value is missing or malformed
    TSettingDefault Factory; // put in by the factory step
    unsigned Rules = NoRule;
};

// Every setting of the options object, in reading order.
std::span<const TSettingRow> SettingsCatalogue();
// The factory value of the setting named name when that value is a fixed text; empty otherwise.
QString FactoryText(QLatin1StringView name);
