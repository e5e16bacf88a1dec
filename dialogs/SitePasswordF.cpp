/*
 * Edits one site rule, or collects a new one, in a modal window. Execute calls Fill, which copies
 * the rule into the controls and keeps its pointer in Rule; OK reads the controls back and passes
 * them to the site-rule list, which updates Rule or, when it is null, adds a rule. Category,
 * folder and the two limits each have a check box, and useBoxToggled keeps the controls behind it
 * in step. An unticked box is stored as the default category, an empty folder or 0.
 */
#include "dialogs/SitePasswordF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "dialogs/SettingBoxes.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "downloads/SitePasswordList.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/ProgrammOptions.h"
#include "widgets/IMainForm.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int SitePasswordFMaxTextLength = 256;
// The limit boxes offer 1 to 8 sections and 1 to 10 downloads; a number outside its range finds no
// entry and leaves the box without a selection.
constexpr int SectionEntries = 8;
constexpr int DownloadEntries = 10;

// setLayout also makes the group the parent of the widgets already in the layout, which were
// created as children of the window.
QGroupBox *newGroup(QWidget *parent, const char *name, QLayout *layout)
{
    auto *group = NewNamed<QGroupBox>(parent, name);
    group->setLayout(layout);
    return group;
}

void fillNumbers(QComboBox *box, int count)
{
    for (int number = 1; number <= count; ++number)
        box->addItem(QString::number(number));
}

TSitePasswordList *siteRules()
{
    return AppContext().MainWindow ? AppContext().MainWindow->SitePasswords() : nullptr;
}

} // namespace

TSitePasswordForm::TSitePasswordForm(IMainForm &mainForm, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("SitePasswordForm"));
    buildForm();
    applyLanguage();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel, TDialogHelp::Contents());
}

void TSitePasswordForm::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *site = new QFormLayout;
    SiteComboBox = NewNamed<QComboBox>(this, "SiteComboBox");
    SiteComboBox->setEditable(true);
    // Enter in the edit must not add the typed text to the list.
    SiteComboBox->setInsertPolicy(QComboBox::NoInsert);
    SiteComboBox->lineEdit()->setMaxLength(SitePasswordFMaxTextLength);
    site->addRow(NewNamed<QLabel>(this, "SiteLabel"), SiteComboBox);
    layout->addLayout(site);

    auto *login = new QFormLayout;
    UserEdit = NewNamed<QLineEdit>(this, "UserEdit");
    PasswordEdit = NewNamed<QLineEdit>(this, "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    login->addRow(NewNamed<QLabel>(this, "UserLabel"), UserEdit);
    login->addRow(NewNamed<QLabel>(this, "PasswordLabel"), PasswordEdit);
    layout->addWidget(newGroup(this, "AuthGroupBox", login));

    auto *save = new QGridLayout;
    UseSaveToCategoryCheckBox = NewNamed<QCheckBox>(this, "UseSaveToCategoryCheckBox");
    CategoryComboBoxEx = NewNamed<QComboBox>(this, "CategoryComboBoxEx");
    MakeCategoryBox(CategoryComboBoxEx);
    save->addWidget(UseSaveToCategoryCheckBox, 0, 0);
    save->addWidget(CategoryComboBoxEx, 0, 1, 1, 2);
    UseSaveToCheckBox = NewNamed<QCheckBox>(this, "UseSaveToCheckBox");
    SaveToComboBox = NewNamed<QComboBox>(this, "SaveToComboBox");
    SaveToComboBox->setEditable(true);
    SaveToComboBox->setInsertPolicy(QComboBox::NoInsert);
    SaveToComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ChangeDirSpeedButton = NewDialogButton(this, "ChangeDirSpeedButton");
    save->addWidget(UseSaveToCheckBox, 1, 0);
    save->addWidget(SaveToComboBox, 1, 1);
    save->addWidget(ChangeDirSpeedButton, 1, 2);
    layout->addWidget(newGroup(this, "SaveGroupBox", save));

    auto *limits = new QGridLayout;
    UseMaxSectionsCheckBox = NewNamed<QCheckBox>(this, "UseMaxSectionsCheckBox");
    MaxSectionsComboBox = NewNamed<QComboBox>(this, "MaxSectionsComboBox");
    fillNumbers(MaxSectionsComboBox, SectionEntries);
    UseMaxDownloadsCheckBox = NewNamed<QCheckBox>(this, "UseMaxDownloadsCheckBox");
    MaxDownloadsComboBox = NewNamed<QComboBox>(this, "MaxDownloadsComboBox");
    fillNumbers(MaxDownloadsComboBox, DownloadEntries);
    limits->addWidget(UseMaxSectionsCheckBox, 0, 0);
    limits->addWidget(MaxSectionsComboBox, 0, 1);
    limits->addWidget(UseMaxDownloadsCheckBox, 1, 0);
    limits->addWidget(MaxDownloadsComboBox, 1, 1);
    layout->addWidget(newGroup(this, "LimitsGroupBox", limits));

    auto *proxy = new QVBoxLayout;
    ProxyServerComboBox = NewNamed<QComboBox>(this, "ProxyServerComboBox");
    proxy->addWidget(ProxyServerComboBox);
    layout->addWidget(newGroup(this, "ProxyGroupBox", proxy));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // One handler serves the four boxes; each connection captures its own box by value, since the
    // loop variable is gone when the signal comes.
    for (QCheckBox *use : {UseSaveToCategoryCheckBox, UseSaveToCheckBox, UseMaxSectionsCheckBox, UseMaxDownloadsCheckBox})
        connect(use, &QCheckBox::toggled, this, [this, use] { useBoxToggled(use); });
    connect(ProxyServerComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ShowProxyEntryLook(ProxyServerComboBox); });
    connect(ChangeDirSpeedButton, &QPushButton::clicked, this, &TSitePasswordForm::ChangeDirSpeedButtonClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, &TSitePasswordForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TSitePasswordForm::reject);
}

void TSitePasswordForm::applyLanguage()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto general = [this](int id) { return mainForm.LanguageText(TLanguageSection::GeneralMessages, id); };
    const auto group = [&](const char *name, int id) {
        // The search goes through nested children by default, so it finds a group or label
        // wherever a layout has put it. The name must match the one given in buildForm, because
        // the result is used at once.
        findChild<QGroupBox *>(QLatin1String(name))->setTitle(u' ' + other(id) + u' ');
    };
    findChild<QLabel *>(QStringLiteral("SiteLabel"))->setText(other(30610));
    // Examples of the masks a site may be.
    SiteComboBox->setToolTip(other(30602) + QStringLiteral("\nexample.com\nfiles.example.com\n*.example.com\n"
                                                           "example.com/downloads/"));
    group("AuthGroupBox", 30611);
    findChild<QLabel *>(QStringLiteral("UserLabel"))->setText(general(13017));
    findChild<QLabel *>(QStringLiteral("PasswordLabel"))->setText(general(13018));
    group("SaveGroupBox", 30612);
    UseSaveToCheckBox->setText(other(30613));
    UseSaveToCategoryCheckBox->setText(other(30618));
    ChangeDirSpeedButton->setText(general(13081));
    group("LimitsGroupBox", 30615);
    UseMaxSectionsCheckBox->setText(other(30616));
    UseMaxDownloadsCheckBox->setText(other(30617));
    group("ProxyGroupBox", 30619);
    OkSpeedButton->setText(general(13011));
    CancelSpeedButton->setText(general(13014));
}

// Returns MessageBoxOK when the list took the rule and MessageBoxCancel when the window was
// dismissed. A site text for a new rule has to be set before this call, as Fill reads it.
int TSitePasswordForm::Execute(TSitePassword *rule)
{
    Fill(rule);
    return exec();
}

// Can run repeatedly on the same window, because each list that may have changed is cleared before
// it is filled. Filling comes before selecting, as a selection can only be found among entries
// already there.
void TSitePasswordForm::Fill(TSitePassword *rule)
{
    // The pointer is kept, not owned, and is used again on OK, so the rule must live as long as
    // the window is open.
    Rule = rule;
    setWindowTitle(mainForm.LanguageText(TLanguageSection::OtherForms, rule ? 30600 : 30601));
    showLimit(UseMaxSectionsCheckBox, MaxSectionsComboBox, rule ? rule->MaxSections : 0);
    showLimit(UseMaxDownloadsCheckBox, MaxDownloadsComboBox, rule ? rule->MaxDownloads : 0);
    CategoryComboBoxEx->clear();
    if (const TMyNodeList *categories = AppContext().MainWindow ? AppContext().MainWindow->Categories() : nullptr)
        FillCategoryBox(CategoryComboBoxEx, *categories, false);
    // Ids below 2 count as no category of the rule's own: the box is unticked and rests on the
    // default category.
    const bool ownCategory = rule && rule->NodeID >= 2;
    UseSaveToCategoryCheckBox->setChecked(ownCategory);
    // A category without an entry in the box gives -1 here, and chosenCategory then answers with
    // the default category.
    CategoryComboBoxEx->setCurrentIndex(
        CategoryComboBoxEx->findData(ownCategory ? rule->NodeID : TReservedNodeID::DefaultCategory));
    // toggled is sent only when the tick changes, so the state is applied by hand for a box that
    // already had it.
    useBoxToggled(UseSaveToCategoryCheckBox);

    FillFolderHistoryBox(SaveToComboBox, rule ? rule->SaveTo : QString());
    UseSaveToCheckBox->setChecked(rule && !rule->SaveTo.isEmpty());
    useBoxToggled(UseSaveToCheckBox);

    FillProxyBox(ProxyServerComboBox, mainForm);
    ProxyServerComboBox->setCurrentIndex(ProxyEntryOfID(rule ? rule->ProxyID : 0));
    ShowProxyEntryLook(ProxyServerComboBox);

    SiteComboBox->clear();
    // Hosts of the present downloads are offered for a new rule only; an existing one shows just
    // its own site.
    if (!rule) {
        QStringList hosts;
        if (const TDownloadFileList *downloads = mainForm.DownloadFileList())
            downloads->GetHostNames(hosts);
        SiteComboBox->addItems(hosts);
    }
    SiteComboBox->setCurrentIndex(-1);
    // Set after the index, since selecting -1 empties the edit. PresetSite is not cleared, so it
    // also serves later new rules until it is set again.
    SiteComboBox->setEditText(rule ? rule->Site : PresetSite);
    UserEdit->setText(rule ? rule->User : QString());
    PasswordEdit->setText(rule ? rule->Password : QString());
}

void TSitePasswordForm::showLimit(QCheckBox *use, QComboBox *numbers, qint32 ruleValue)
{
    // Blocked so that useBoxToggled runs once, after the number is chosen. A rule value of 4 ticks
    // the box and selects 4; 0 unticks it and finds no entry, and the call below then puts in the
    // program's limit.
    const QSignalBlocker blocker(use);
    use->setChecked(ruleValue > 0);
    numbers->setCurrentIndex(numbers->findText(QString::number(ruleValue)));
    useBoxToggled(use);
}

// Reads the state from the box itself and not from the signal, so Fill and showLimit can call it
// directly. A box other than the two save boxes is treated as a limit.
void TSitePasswordForm::useBoxToggled(QCheckBox *use)
{
    const bool on = use->isChecked();
    const TProgrammOptions &options = mainForm.Options();
    QList<QWidget *> governed;
    QComboBox *limit = nullptr;
    qint32 programLimit = 0;
    if (use == UseSaveToCategoryCheckBox) {
        governed = {CategoryComboBoxEx};
    } else if (use == UseSaveToCheckBox) {
        governed = {SaveToComboBox, ChangeDirSpeedButton};
    } else {
        limit = use == UseMaxSectionsCheckBox ? MaxSectionsComboBox : MaxDownloadsComboBox;
        programLimit = use == UseMaxSectionsCheckBox ? options.MaxNumberSections
                                                     : options.MaxNumberSimultaneouslyDownloads;
        governed = {limit};
    }
    for (QWidget *control : std::as_const(governed)) {
        control->setEnabled(on);
        SetInForceLook(control, on);
    }
    // An unticked limit shows the program's own.
    if (limit && !on)
        limit->setCurrentIndex(limit->findText(QString::number(programLimit)));
}

// 0 stands for no limit of the rule's own, as showLimit reads it. A ticked box without a number
// gives 0 too, because toInt on empty text yields 0.
qint32 TSitePasswordForm::chosenNumber(const QCheckBox *use, const QComboBox *numbers)
{
    return use->isChecked() ? numbers->currentText().toInt() : 0;
}

qint32 TSitePasswordForm::chosenCategory() const
{
    // A ticked box with nothing selected counts as unticked.
    if (!UseSaveToCategoryCheckBox->isChecked() || CategoryComboBoxEx->currentIndex() < 0)
        return TReservedNodeID::DefaultCategory;
    return CategoryComboBoxEx->currentData().toInt();
}

void TSitePasswordForm::ChangeDirSpeedButtonClick()
{
    if (!AppContext().Dialogs)
        return;
    const QString caption =
        FormatTemplate(mainForm.LanguageText(TLanguageSection::OtherForms, 30614), SiteComboBox->currentText());
    const QString chosen = AppContext().Dialogs->ChooseFolder(caption, SaveToComboBox->currentText());
    // An empty answer leaves the folder as it was.
    if (chosen.isEmpty())
        return;
    // Dropping the selection clears the edit, so the chosen folder has to be written after it.
    SaveToComboBox->setCurrentIndex(-1);
    SaveToComboBox->setEditText(chosen);
}

bool TSitePasswordForm::OkSpeedButtonClick()
{
    // Emptied before it is read below: an empty folder is how Fill recognises a rule without one.
    if (!UseSaveToCheckBox->isChecked())
        SaveToComboBox->setEditText(QString());
    const QString site = SiteComboBox->currentText();
    const QString folder = SaveToComboBox->currentText();
    const qint32 sections = chosenNumber(UseMaxSectionsCheckBox, MaxSectionsComboBox);
    const qint32 downloads = chosenNumber(UseMaxDownloadsCheckBox, MaxDownloadsComboBox);
    const qint32 category = chosenCategory();
    const qint32 proxy = ProxyIDOfEntry(ProxyServerComboBox->currentIndex());
    TSitePasswordList *rules = siteRules();
    if (!rules)
        return false;
    const bool stored =
        Rule ? rules->UpdateSite(Rule, site, UserEdit->text(), PasswordEdit->text(), folder, sections, downloads,
                                 category, proxy)
             : rules->AddSite(site, UserEdit->text(), PasswordEdit->text(), folder, sections, downloads, category,
                              proxy);
    // Only an accepted rule's folder goes into the history. done hides the window but the function
    // runs on, so the downloads still get the rules afterwards.
    if (stored) {
        AddToFolderHistory(folder);
        done(MessageBoxOK);
    }
    // Running downloads take up the rules at once, also those a refused change left as they were.
    if (TDownloadFileList *list = mainForm.DownloadFileList())
        list->ApplySiteRules(*rules);
    return stored;
}

// QDialog also comes here when the window is closed, so closing gives the same answer as the
// Cancel button.
void TSitePasswordForm::reject()
{
    done(MessageBoxCancel);
}
