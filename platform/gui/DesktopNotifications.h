#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One notice for the desktop's notification service.
struct TDesktopNotice
{
    QString Summary;
    QString Body;        // plain text, whatever the service makes of markup
    QString IconName;    // a theme icon's name; empty: none
    QStringList Actions; // key, caption, key, caption, ...
    int ExpireMs = -1;   // -1: the service's choice; 0: until closed
};

// The client of the desktop's notification service (org.freedesktop.Notifications) on a session bus.
// A service that is missing or does not answer at once leaves every call without effect.
class TDesktopNotifications final : public QObject
{
    Q_OBJECT

public:
    explicit TDesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // The notice's id, 0 when no service took it; replacesId: a shown notice it takes the place of.
    quint32 Notify(const TDesktopNotice &notice, quint32 replacesId = 0);
    void Close(quint32 id);

    // The user chose one of a notice's actions, or the notice went (reason: 1 expired, 2 dismissed,
    // 3 closed by a call, 4 other).
    std::function<void(quint32 id, const QString &actionKey)> OnActionInvoked;
    std::function<void(quint32 id, quint32 reason)> OnClosed;

private Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    bool takesMarkup();

    QDBusConnection bus;
    std::optional<bool> markup;
};
