/*
 * Loads the find switches when the object is made and writes them all back when it is destroyed,
 * with one table of names and fields serving both directions. What another writer stored under
 * these names in between is overwritten.
 */
#include "widgets/FindStruct.h"

#include <array>
#include <utility>

#include "foundation/Regk4z.h"

namespace {

// The switches that are on unless switched off explicitly.
std::array<std::pair<const char *, bool TFindStruct::*>, 4> onByDefault()
{
    return {{{"UseFileNameForFind", &TFindStruct::UseFileNameForFind},
             {"UseURLForFind", &TFindStruct::UseURLForFind},
             {"UseFolderForFind", &TFindStruct::UseFolderForFind},
             {"UseDescriptionForFind", &TFindStruct::UseDescriptionForFind}}};
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TFindStruct::TFindStruct()
{
    TK4ZRegistry settings = AppSettingsStore();
    SelectSearchResult = settings.ReadSetting(QStringLiteral("SelectSearchResult")) == QStringLiteral("1");
    // Just the text "0" switches one of these off, so an empty or unexpected value leaves it on;
    // SelectSearchResult above needs an exact "1".
    for (const auto &[name, field] : onByDefault())
        this->*field = settings.ReadSetting(QLatin1String(name)) != QStringLiteral("0");
}

TFindStruct::~TFindStruct()
{
    QList<std::pair<QString, QString>> values = {{QStringLiteral("SelectSearchResult"), flag(SelectSearchResult)}};
    for (const auto &[name, field] : onByDefault())
        values.append({QLatin1String(name), flag(this->*field)});
    AppSettingsStore().WriteSettings(values);
}
