#include "dialogs/OptionsF.h"

#include <QAction>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "dialogs/DialogRules.h"
#include "dialogs/FormParts.h"
#include "dialogs/OptionsPages.h"
#include "foundation/Language.h"
#include "foundation/PortalSite.h"
#include "foundation/Regk4z.h"
#include "mainwindow/IMainForm.h"
#include "services/IntegrationServices.h"

namespace {

const QString expandedSetting = QStringLiteral("OptExpanded");
constexpr int IconSize = 24;
// Expanded when the setting is missing or does not fit the tree: General, Connection and Downloads.
constexpr std::array DefaultExpanded = {0, 2, 5};

} // namespace

TOptionsForm::TOptionsForm(IMainForm &mainForm, IOptionsHost &host, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm), host(host)
{
    setObjectName(QStringLiteral("OptionsForm"));
    buildForm();
    ApplyLanguage();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, {});
}

// F1 helps with the page shown, which the shared dialog rules cannot know.
void TOptionsForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        HelpSpeedButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TOptionsForm::buildForm()
{
    TreeView = NewNamed<QTreeWidget>(this, "TreeView");
    TreeView->header()->hide();
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    buildTree();

    CaptionPanel = NewNamed<QLabel>(this, "CaptionPanel");
    CaptionPanel->setAutoFillBackground(true);
    CaptionPanel->setBackgroundRole(QPalette::Mid);
    QFont large = CaptionPanel->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    CaptionPanel->setFont(large);
    PanelPaintBox = NewNamed<QLabel>(this, "PanelPaintBox");
    PanelPaintBox->setFixedSize(IconSize, IconSize);
    auto *caption = new QHBoxLayout;
    caption->addWidget(CaptionPanel, 1);
    caption->addWidget(PanelPaintBox);

    OptionsPageControl = NewNamed<QStackedWidget>(this, "OptionsPageControl");
    for (const TOptionsPage &page : OptionsPages)
        OptionsPageControl->addWidget(NewNamed<QWidget>(OptionsPageControl, page.Name));

    auto *right = new QVBoxLayout;
    right->addLayout(caption);
    right->addWidget(OptionsPageControl, 1);
    auto *body = new QHBoxLayout;
    body->addWidget(TreeView);
    body->addLayout(right, 1);

    OKAction = NewNamedAction(this, "OKAction", &TOptionsForm::OKActionExecute);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    connect(OkSpeedButton, &QPushButton::clicked, OKAction, &QAction::trigger);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TOptionsForm::CancelSpeedButtonClick);
    ApplySpeedButton = NewDialogButton(this, "ApplySpeedButton");
    ApplySpeedButton->setEnabled(false);
    connect(ApplySpeedButton, &QPushButton::clicked, this, &TOptionsForm::ApplySpeedButtonClick);
    HelpSpeedButton = NewDialogButton(this, "HelpSpeedButton");
    connect(HelpSpeedButton, &QPushButton::clicked, this, &TOptionsForm::HelpSpeedButtonClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {OkSpeedButton, CancelSpeedButton, ApplySpeedButton, HelpSpeedButton})
        buttons->addWidget(button);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TOptionsForm::TreeViewChange);
    connect(OptionsPageControl, &QStackedWidget::currentChanged, this, &TOptionsForm::OptionsPageControlChange);
}

void TOptionsForm::buildTree()
{
    for (const TOptionsPage &page : OptionsPages) {
        auto *node = page.Parent < 0 ? new QTreeWidgetItem(TreeView) : new QTreeWidgetItem(Nodes[page.Parent]);
        node->setIcon(0, QIcon::fromTheme(QLatin1String(page.Icon)));
        Nodes.append(node);
    }
}

QString TOptionsForm::text(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OptionsForm, id);
}

void TOptionsForm::ApplyLanguage()
{
    if (!host.CurrentLanguage())
        return;
    setWindowTitle(text(15000));
    OkSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13011));
    ApplySpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13015));
    HelpSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13016));
    CancelSpeedButton->setText(mainForm.LanguageText(TLanguageSection::GeneralMessages, 13014));
    for (int index = 0; index < OptionsPageCount; ++index) {
        QString caption = text(OptionsPages[index].CaptionId);
        if (index == PopularDownloadsOptionsPage)
            caption.replace(QLatin1String("%1"), PortalSite().PortalShortName);
        OptionsPageControl->widget(index)->setWindowTitle(caption);
        Nodes[index]->setText(0, caption);
    }
}

void TOptionsForm::Execute(TProgrammOptions &options, int startPage)
{
    HotKeysChanged = false;
    expandFromSetting();
    Options = &options;
    StartPage = startPage;
    const int shownLast = host.ShownLastOptionsPage();
    selectPage(startPage != -1 ? startPage : (shownLast > 0 ? shownLast : 0));
    LoadOptions();
    RefreshSiteList();
    exec();
}

void TOptionsForm::expandFromSetting()
{
    const QString expanded = host.SettingsStore().ReadSetting(expandedSetting);
    for (int index = 0; index < OptionsPageCount; ++index) {
        const bool open = expanded.size() == OptionsPageCount
                              ? expanded[index].isDigit() && expanded[index] != QLatin1Char('0')
                              : std::ranges::find(DefaultExpanded, index) != DefaultExpanded.end();
        Nodes[index]->setExpanded(open);
    }
}

void TOptionsForm::selectPage(int page)
{
    TreeView->setCurrentItem(Nodes.value(page, Nodes.first()));
}

int TOptionsForm::ActivePage() const
{
    return OptionsPageControl->currentIndex();
}

void TOptionsForm::TreeViewChange()
{
    const int page = Nodes.indexOf(TreeView->currentItem());
    if (page < 0)
        return;
    OptionsPageControl->setCurrentIndex(page);
    CaptionPanel->setText(QLatin1Char(' ') + OptionsPageControl->widget(page)->windowTitle());
    PanelPaintBox->setPixmap(QIcon::fromTheme(QLatin1String(OptionsPages[page].Icon)).pixmap(IconSize));
    if (page == VideoServicesOptionsPage && isVisible())
        host.ShowEnabledPluginOptions(VideoServicesPlugin);
}

void TOptionsForm::OptionsPageControlChange()
{
    if (ActivePage() != Nodes.indexOf(TreeView->currentItem()))
        selectPage(ActivePage());
}

void TOptionsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TOptionsForm::FormShow()
{
    if (StartPage < 0 || StartPage >= OptionsPageCount || !OptionsPages[StartPage].StartFocus)
        return;
    if (auto *control = findChild<QWidget *>(QLatin1String(OptionsPages[StartPage].StartFocus)))
        control->setFocus();
}

void TOptionsForm::HelpSpeedButtonClick()
{
    const TLanguage *language = host.CurrentLanguage();
    mainForm.ShowHelpTopic(HelpTopic(OptionsHelpPage(ActivePage(), language && language->ForeignUI)));
}

void TOptionsForm::OKActionExecute()
{
    if (ApplyOptions())
        accept();
}

void TOptionsForm::ApplySpeedButtonClick()
{
    ApplyOptions();
    ApplySpeedButton->setEnabled(false);
}

void TOptionsForm::CancelSpeedButtonClick()
{
    reject();
}

void TOptionsForm::ApplyBtnStateChange()
{
    ApplySpeedButton->setEnabled(true);
}

// TODO: the controls are written to the options, applied and saved here.
bool TOptionsForm::ApplyOptions()
{
    return true;
}

// TODO: the controls are loaded from the options here.
void TOptionsForm::LoadOptions()
{
    ApplySpeedButton->setEnabled(false);
}

// TODO: the site manager page's list is refilled here.
void TOptionsForm::RefreshSiteList() {}

void TOptionsForm::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TOptionsForm::FormClose()
{
    if (StartPage != -1 && StartPage == ActivePage())
        return;
    host.SetShownLastOptionsPage(ActivePage());
    QString expanded;
    for (const QTreeWidgetItem *node : std::as_const(Nodes))
        expanded += node->isExpanded() ? QLatin1Char('1') : QLatin1Char('0');
    host.SettingsStore().WriteSetting(expandedSetting, expanded);
}
