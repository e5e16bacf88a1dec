/*
 * Draws the program's start picture and shows it in a small frameless window. The constructor
 * places the window, settles Tag from a stored setting and arranges for hiding, but does not show
 * the window itself. Painting goes through ProductPicture, which lays everything out from the size
 * it is given, so the same drawing serves other sizes.
 */
#include "dialogs/SplashF.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "foundation/AppContext.h"
#include "foundation/NetDeclarations.h"
#include "foundation/Regk4z.h"

namespace {

constexpr int SplashWidth = 361;
constexpr int SplashHeight = 206;

} // namespace

QPixmap ProductPicture(QSize size)
{
    QPixmap picture(size);
    QPainter painter(&picture);
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    background.setColorAt(1, QColor(0x0d, 0x25, 0x45));
    painter.fillRect(picture.rect(), background);
    painter.setPen(Qt::white);
    QFont title = painter.font();
    // The fonts follow the height: 206 gives a title of 51 pixels and a version of 17. The lower
    // bounds keep them at 8 and 6 pixels in very small pictures.
    title.setPixelSize(std::max(8, size.height() / 4));
    title.setBold(true);
    painter.setFont(title);
    const QRect upper(0, 0, size.width(), size.height() * 2 / 3);
    painter.drawText(upper, Qt::AlignCenter, AppContext().ApplicationTitle);
    QFont version = painter.font();
    version.setPixelSize(std::max(6, size.height() / 12));
    version.setBold(false);
    painter.setFont(version);
    painter.drawText(QRect(0, upper.bottom(), size.width(), size.height() - upper.height()), Qt::AlignHCenter | Qt::AlignTop,
                     ProductVersion);
    return picture;
}

TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(SplashWidth, SplashHeight);
    // Needs the fixed size set above: on a 1920 x 1080 screen at the origin the corner lands at
    // 959 - 180 = 779 and 539 - 102 = 437.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The store answers "" when it cannot be read, which shows the splash.
    if (AppSettingsStore().ReadSetting(QStringLiteral("IShowSplash")) == u"0")
        Tag = 0;
    // A question asked while the program starts must not stand behind the picture.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        // A null window means that no window of the program has the focus, and the picture then
        // stays.
        if (focused && focused != windowHandle())
            hide();
    });
}

void TSplashForm::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(rect(), ProductPicture(size()));
}
