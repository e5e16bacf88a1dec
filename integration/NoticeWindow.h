#pragma once

#include <QString>

// The program's own notice window, as the tray's balloons see it.
class INoticeWindow
{
public:
    virtual ~INoticeWindow() = default;
    virtual bool IsVisible() const = 0;
    // Whether it shows a notice placed lower, which gives way to balloons.
    virtual bool IsKind3Visible() const = 0;
    // Shows a tray balloon's text (iconKind as the tray's balloons have it) in a window of its own beside
    // the notice shown, clear of it; false where it cannot, and the tray shows the balloon.
    virtual bool ShowBesideNotice(const QString &, const QString &, int, int) { return false; }
    // Takes the balloon's text shown beside the notice off the screen; nothing while it shows another.
    virtual void WithdrawBesideNotice(const QString &) {}
};
