#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>

// A title bar writes its title in the desktop's title font in bold, and keeps a square of its height for the
// window's icon and for each of its three buttons.
inline QFont TitleBarFont()
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

inline int TitleBarSquares(const QWidget &window, const QFontMetrics &metrics)
{
    return 4 * std::max(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), metrics.height());
}

// The width of a window whose title bar shows the title of name between before and after whole.
inline int TitleBarWidthFor(const QWidget &window, const QString &before, const QString &name, const QString &after)
{
    const QFont font = TitleBarFont();
    const QFontMetrics metrics(font);
    // A name is laid out at its fractional width.
    const int nameWidth = int(std::ceil(QFontMetricsF(font).horizontalAdvance(name)));
    return TitleBarSquares(window, metrics) + metrics.horizontalAdvance(before + after) + nameWidth;
}

// before + name + after as window's title, name cut in its middle where the title bar would cut the title.
inline QString TitleFittingTitleBar(const QWidget &window, const QString &before, const QString &name,
                                    const QString &after)
{
    const QFontMetrics metrics(TitleBarFont());
    // Before it shows, a window that its layout sizes has its size only as its hint.
    const int width =
        window.isVisible() ? window.width() : std::max(window.minimumWidth(), window.sizeHint().width());
    const int room = width - TitleBarSquares(window, metrics) - metrics.horizontalAdvance(before + after);
    return before + metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0)) + after;
}
