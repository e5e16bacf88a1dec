/*
 * Answers how much room a small floating window has and applies its flags and opacity through Qt.
 * Callers reach the desktop through one accessor, which prefers an installed replacement, held in
 * a plain global pointer, over a built-in object.
 */
#include "platform/gui/FloatingDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

class RunningDesktop final : public IFloatingDesktop
{
public:
    QSize WorkAreaSize(const QWidget &window) const override
    {
        const QScreen *screen = window.isVisible() ? window.screen() : QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().size() : QSize();
    }
    bool PlacesOwnWindows() const override
    {
        return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    }
};

IFloatingDesktop *installed = nullptr;

} // namespace

IFloatingDesktop &FloatingDesktop()
{
    static RunningDesktop running;
    return installed ? *installed : running;
}

void SetFloatingDesktop(IFloatingDesktop *desktop)
{
    installed = desktop;
}

void MakeFloatingToolWindow(QWidget &window)
{
    // Changing the flags hides a window that is already shown, so it has to be shown again
    // afterwards.
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
}

void SetWindowAlpha(QWidget &window, int alpha)
{
    // Clamped before scaling: 300 gives 1.0, -5 gives 0.0 and 128 about 0.502.
    window.setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

bool WindowOpacityAvailable()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
