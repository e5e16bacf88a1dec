/*
 * Sends notices over D-Bus with blocking calls and hands the service's two signals on to the
 * owner's callbacks. The id ties both directions together: Notify returns it, Close takes it, and
 * OnActionInvoked and OnClosed carry it. Whether the body needs escaping is asked of the service
 * before the first notice and kept in markup.
 */
#include "platform/gui/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The calls run on the GUI thread: a service that does not answer at once counts as missing.
constexpr int CallTimeoutMs = 500;

QDBusMessage call(const QDBusConnection &bus, const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, CallTimeoutMs);
}

} // namespace

TDesktopNotifications::TDesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus(bus)
{
    // The member is meant, not the const parameter of the same name, since connecting changes the
    // object. The slots are found by their text signatures, which have to match the declarations.
    this->bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString)));
    this->bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
}

quint32 TDesktopNotifications::Notify(const TDesktopNotice &notice, quint32 replacesId)
{
    if (!bus.isConnected())
        return 0;
    // The first notice may make two calls, the question for markup and the notice itself, and so
    // block for up to 2 x 500 ms.
    const QString body = takesMarkup() ? notice.Body.toHtmlEscaped() : notice.Body;
    const QDBusMessage reply =
        call(bus, QStringLiteral("Notify"),
             {QCoreApplication::applicationName(), replacesId, notice.IconName, notice.Summary, body, notice.Actions,
              QVariantMap(), notice.ExpireMs});
    // An error or a timeout also comes back as a message, only of another type.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().constFirst().toUInt();
}

void TDesktopNotifications::Close(quint32 id)
{
    // Takes the 0 of a failed Notify without a call.
    if (bus.isConnected() && id != 0)
        call(bus, QStringLiteral("CloseNotification"), {id});
}

// A service that reads markup would take a "<" of the text as the start of a tag.
bool TDesktopNotifications::takesMarkup()
{
    if (!markup) {
        const QDBusMessage reply = call(bus, QStringLiteral("GetCapabilities"));
        // markup stays unset here, so the next notice asks again; an answer, in contrast, is kept
        // for the object's lifetime.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        markup = reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    }
    return *markup;
}

// Ids are not checked against those Notify returned; telling its own notices apart is left to the
// callback.
void TDesktopNotifications::actionInvoked(uint id, const QString &actionKey)
{
    if (OnActionInvoked)
        OnActionInvoked(id, actionKey);
}

void TDesktopNotifications::notificationClosed(uint id, uint reason)
{
    if (OnClosed)
        OnClosed(id, reason);
}
