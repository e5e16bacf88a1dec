/*
 * The connection in watch is itself the enabled state, so SetEnabled never connects twice.
 */
#include "platform/gui/ClipboardMonitor.h"

#include <QClipboard>
#include <QGuiApplication>

TClipboardMonitor::TClipboardMonitor(QObject *owner) : QObject(owner) {}

void TClipboardMonitor::SetEnabled(bool enabled)
{
    if (enabled == Enabled())
        return;
    if (!enabled) {
        disconnect(watch);
        watch = {};
        return;
    }
    watch = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // Checked at each change, so OnChange may be set or cleared while enabled.
        if (OnChange)
            OnChange();
    });
}
