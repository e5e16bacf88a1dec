#include "dialogs/AboutF.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/SplashF.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NetDeclarations.h"
#include "widgets/IMainForm.h"

namespace {

constexpr int LogoWidth = 240;
constexpr int LogoHeight = 96;
// The text ids below are looked up by text() in the OtherForms section, so the language files must
// hold them there.
constexpr int CopyMailText = 32408;
constexpr int DevelopersText = 32730;
constexpr int BuiltWithText = 32731;
constexpr int CopyrightText = 32732;
constexpr int TermsText = 32733;

// A label that runs command when clicked, shown as a link; hidden without a command.
QLabel *newLinkLabel(QWidget *parent, const char *name, const QString &text, const std::function<void()> &command)
{
    auto *label = NewNamed<QLabel>(parent, name);
    // The caption becomes rich text, so it is escaped first; a bare "&" or "<" in a translation
    // would otherwise be read as markup. The "#" target is never opened, as linkActivated runs the
    // command instead.
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setVisible(command && !text.isEmpty());
    // The label is the connection's context and the command is captured by value, so the callback
    // lasts as long as the label.
    QObject::connect(label, &QLabel::linkActivated, label, [command] {
        if (command)
            command();
    });
    return label;
}

} // namespace

// The main form is kept by reference and asked for texts at every show, so it must outlive this
// window.
TAboutForm::TAboutForm(IMainForm &mainForm, TAboutLinks links, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      mainForm(mainForm), links(std::move(links))
{
    setObjectName(QStringLiteral("AboutForm"));
    buildForm();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp());
}

void TAboutForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    LogoImage = NewNamed<QLabel>(this, "LogoImage");
    LogoImage->setPixmap(ProductPicture(QSize(LogoWidth, LogoHeight)));
    LogoImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(LogoImage);

    TitleLabel = NewNamed<QLabel>(this, "TitleLabel");
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    TitleLabel->setText(AppContext().ApplicationTitle +
                        (AppContext().PortableMode ? QStringLiteral(" Portable") : QString()));
    VerLabel = NewNamed<QLabel>(this, "VerLabel");
    VerLabel->setText(ProductVersion);
    VerLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    VerPopupMenu = new QMenu(VerLabel);
    VerPopupMenu->setObjectName(QStringLiteral("VerPopupMenu"));
    // The action gets its caption in showEvent, as does MenuItem1 below.
    CopyVersion = VerPopupMenu->addAction(QString());
    CopyVersion->setObjectName(QStringLiteral("CopyVersion"));
    connect(CopyVersion, &QAction::triggered, this, &TAboutForm::CopyVersionClick);
    // A click on the version opens its menu, as a right click does.
    VerLabel->installEventFilter(this);
    VerLabel->setCursor(Qt::PointingHandCursor);
    connect(VerLabel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { VerPopupMenu->popup(VerLabel->mapToGlobal(at)); });
    for (QLabel *label : {TitleLabel, VerLabel}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

    HomePageLabel = newLinkLabel(this, "HomePageLabel", MakerPages.HomePage, links.HomePage);
    EmailLabel = newLinkLabel(this, "EmailLabel", MakerPages.SupportMail, links.Email);
    EmailLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    CopyPopupMenu = new QMenu(EmailLabel);
    CopyPopupMenu->setObjectName(QStringLiteral("CopyPopupMenu"));
    MenuItem1 = CopyPopupMenu->addAction(QString());
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    connect(MenuItem1, &QAction::triggered, this, &TAboutForm::MenuItem1Click);
    connect(EmailLabel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { CopyPopupMenu->popup(EmailLabel->mapToGlobal(at)); });
    for (QLabel *label : {HomePageLabel, EmailLabel}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

    AuthorsMemo = NewNamed<QPlainTextEdit>(this, "AuthorsMemo");
    AuthorsMemo->setReadOnly(true);
    // Five text lines in the memo's own font, so the height follows the font size; longer credits
    // scroll.
    AuthorsMemo->setFixedHeight(AuthorsMemo->fontMetrics().lineSpacing() * 5);
    layout->addWidget(AuthorsMemo);
    CopyrightLabel = NewNamed<QLabel>(this, "CopyrightLabel");
    CopyrightLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(CopyrightLabel);
    // Hidden until the main window has a terms-of-use command.
    TermsLabel = newLinkLabel(this, "TermsLabel", text(TermsText), links.TermsOfUse);
    TermsLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(TermsLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBitBtn = NewDialogButton(this, "OkBitBtn");
    OkBitBtn->setDefault(true);
    connect(OkBitBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(OkBitBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The layout holds the window at its size hint, so the texts set later in showEvent still
    // resize it, while the user can't.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // The event type is tested before the cast, which holds only for mouse events. Only the left
    // button is taken: a right click has to pass on and arrive as customContextMenuRequested,
    // which opens the same menu.
    if (watched == VerLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        VerPopupMenu->popup(QCursor::pos());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Texts are fetched at each show, so a language changed between two shows takes effect without
    // rebuilding the window.
    CopyVersion->setText(text(32407));
    MenuItem1->setText(text(CopyMailText));
    OkBitBtn->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    const QString product = AppContext().ApplicationTitle;
    AuthorsMemo->setPlainText(FormatTemplate(text(DevelopersText), product) + QStringLiteral("\n\n") +
                              text(BuiltWithText));
    CopyrightLabel->setText(FormatTemplate(text(CopyrightText), product));
    QDialog::showEvent(event);
}

QString TAboutForm::text(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

void TAboutForm::copyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // The main form is told which text the program itself put on the clipboard; a new copy command
    // should go through this method so that this step isn't missed.
    mainForm.SetOwnClipboardText(text);
}

void TAboutForm::CopyVersionClick()
{
    copyToClipboard(VerLabel->text());
}

void TAboutForm::MenuItem1Click()
{
    // Taken from the constant and not from EmailLabel, whose text() would return the whole link
    // markup around the address.
    copyToClipboard(MakerPages.SupportMail);
}
