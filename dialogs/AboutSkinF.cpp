/*
 * Shows a skin's picture, name and an OK button in a modal window. The constructor only lays out
 * empty widgets; Execute loads the picture, fills in the texts, sizes and centres the window and
 * then blocks until it is closed, so callers use Execute and not exec.
 */
#include "dialogs/AboutSkinF.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/AppContext.h"
#include "foundation/NumberTexts.h"
#include "widgets/FormParts.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinImages.h"

namespace {

constexpr int AboutSkinOkTextID = 13011;

} // namespace

TAboutSkinForm::TAboutSkinForm(IMainForm &mainForm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("AboutSkinForm"));
    auto *layout = new QVBoxLayout(this);
    const int margin = ScaleByDPI(8);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->installEventFilter(this);
    layout->addWidget(Image, 0, Qt::AlignHCenter);
    NameLabel = new QLabel(this);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(NameLabel);
    OkButton = NewDialogButton(this, "OkButton");
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OkButton, 0, Qt::AlignHCenter);
}

bool TAboutSkinForm::Execute()
{
    QPixmap picture;
    // The path is joined without a separator, so SkinDir must end with one. Leaving here keeps the
    // widgets untouched.
    if (!picture.load(AppContext().SkinDir + QStringLiteral("about.bmp")))
        return false;
    Image->setPixmap(picture);
    const TSkinImages *skin = mainForm.SkinInUse();
    // Only the last extension is dropped: "blue.v2.zip" gives "blue.v2". Without a skin in use the
    // name is empty and its label hidden.
    NameLabel->setText(skin ? QFileInfo(skin->SkinFileName).completeBaseName() : QString());
    NameLabel->setVisible(!NameLabel->text().isEmpty());
    OkButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, AboutSkinOkTextID));
    // The size hint is read after the caption is set, so a long translation widens the button
    // beyond the minimum.
    OkButton->setMinimumWidth(qMax(ScaleByDPI(75), OkButton->sizeHint().width()));
    adjustSize();
    // Needs the final size from adjustSize. With the parent's centre at (500, 400) and a 300 by
    // 200 window, the corner goes to (351, 301).
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
    exec();
    return true;
}

bool TAboutSkinForm::eventFilter(QObject *watched, QEvent *event)
{
    // A release of any mouse button on the picture counts as OK.
    if (watched == Image && event->type() == QEvent::MouseButtonRelease) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
