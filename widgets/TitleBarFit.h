#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <algorithm>

// before + name + after as window's title, name cut in its middle where the title bar would cut the title:
// a title bar writes it in the desktop's title font in bold, and keeps a square of its height for the
// window's icon and for each of its three buttons.
inline QString TitleFittingTitleBar(const QWidget &window, const QString &before, const QString &name,
                                    const QString &after)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int squares =
        4 * std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), metrics.height());
    // Before it shows, a window that its layout sizes has its size only as its hint.
    const int width =
        window.isVisible() ? window.width() : std::max(window.minimumWidth(), window.sizeHint().width());
    const int room = width - squares - metrics.horizontalAdvance(before + after);
    return before + metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0)) + after;
}
