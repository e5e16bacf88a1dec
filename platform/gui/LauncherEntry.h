#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <optional>

// What changed of the progress on the program's launcher; an empty field stays as it was.
struct TLauncherProgressChange
{
    std::optional<double> Progress; // 0 to 1
    std::optional<bool> Visible;
};

// The progress that docks and task managers show on the program's launcher in place of a taskbar button.
class ILauncherEntry
{
public:
    virtual ~ILauncherEntry() = default;
    virtual void Update(const TLauncherProgressChange &change) = 0;
};

// The launcher-entry signal on bus for the program's desktop entry; without a connected bus nothing
// is sent.
std::unique_ptr<ILauncherEntry> NewLauncherEntrySignal(const QDBusConnection &bus);

// What the signal carries, for its listeners.
namespace TLauncherEntrySignal {
inline const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");
inline const QString Member = QStringLiteral("Update");
} // namespace TLauncherEntrySignal
