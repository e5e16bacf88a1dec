#pragma once

// The program's own notice window, as the tray's balloons see it.
class INoticeWindow
{
public:
    virtual ~INoticeWindow() = default;
    virtual bool IsVisible() const = 0;
    // Whether it shows a notice placed lower, which gives way to balloons.
    virtual bool IsKind3Visible() const = 0;
};
