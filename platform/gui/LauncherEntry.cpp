/*
 * Broadcasts launcher progress as a D-Bus signal that carries the desktop entry's address and a
 * map of the changed properties. It is sent without waiting for a listener.
 */
#include "platform/gui/LauncherEntry.h"

#include <QDBusMessage>
#include <QVariantMap>

#include "platform/gui/DesktopEntry.h"

namespace {

// Listeners match the interface and the entry's address; the path only has to be the program's own.
const QString ObjectPath = QStringLiteral("/net/tarvelo/Tarvelo/LauncherEntry");

class TSignalledLauncherEntry final : public ILauncherEntry
{
public:
    explicit TSignalledLauncherEntry(const QDBusConnection &bus) : bus(bus) {}

    void Update(const TLauncherProgressChange &change) override
    {
        QVariantMap properties;
        // The test is whether the field is set, not its value: a progress of 0.0 is still sent,
        // while an unset field stays out of the map.
        if (change.Progress)
            properties.insert(QStringLiteral("progress"), *change.Progress);
        if (change.Visible)
            properties.insert(QStringLiteral("progress-visible"), *change.Visible);
        // A change with no field set would tell listeners nothing, so no signal goes out.
        if (properties.isEmpty() || !bus.isConnected())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, TLauncherEntrySignal::Interface,
                                                         TLauncherEntrySignal::Member);
        signal << QStringLiteral("application://") + LauncherEntryFileName << properties;
        bus.send(signal);
    }

private:
    QDBusConnection bus;
};

} // namespace

std::unique_ptr<ILauncherEntry> NewLauncherEntrySignal(const QDBusConnection &bus)
{
    return std::make_unique<TSignalledLauncherEntry>(bus);
}
