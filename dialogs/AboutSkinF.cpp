#include "dialogs/AboutSkinF.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"

TAboutSkinForm::TAboutSkinForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutSkinForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    Image->installEventFilter(this);
    layout->addWidget(Image);
}

bool TAboutSkinForm::Execute()
{
    QPixmap picture;
    if (!picture.load(AppContext().SkinDir + QStringLiteral("about.bmp")))
        return false;
    Image->setPixmap(picture);
    const int width = ScaleByDPI(100);
    setFixedSize(width, picture.width() > 0 ? picture.height() * width / picture.width() : width);
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    exec();
    return true;
}

bool TAboutSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Image && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
