/*
 * Lets the user export chosen settings and data to a folder or import them from one. Execute fixes
 * the mode, on which the order of the frames, the texts and the rules for the check boxes depend:
 * an export offers all items, an import only those whose files the folder holds. On OK the ticks
 * become a string of ones and zeros, and the main window does the actual transfer with it. The
 * window closes and remembers the folder only after that has succeeded; an import then ends the
 * program.
 */
#include "dialogs/ImpExpF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QVBoxLayout>

#include "widgets/DialogRules.h"
#include "widgets/FormParts.h"
#include "foundation/AppContext.h"
#include "foundation/ExtFunc.h"
#include "foundation/HistoryFiles.h"
#include "foundation/Language.h"
#include "widgets/IMainForm.h"
#include "widgets/SkinGlyphs.h"
#include "services/DialogServices.h"
#include "services/MainWindowServices.h"

namespace {

constexpr int ImpExpFAnswerOK = 1;
constexpr int ImpExpFAnswerCancel = 2;
constexpr int FrameSpacing = 8;
constexpr int HelpImage = 4;
constexpr int MaxFolders = 20;
const QString impExpFFolderHistory = QStringLiteral("SaveToImpExtComboBox");
const QString backupFolder = QStringLiteral("QKBackUp/");
const QString optionsFile = QStringLiteral("options.qkr");

// A settings backup made with the machine-specific settings holds the list's setting; the file may be
// written in any encoding of the name.
bool holdsAllOptions(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QString name = QStringLiteral("DefaultDownloadList");
    for (const auto encoding : {QStringEncoder::Utf8, QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        QStringEncoder encoder(encoding);
        if (bytes.contains(QByteArray(encoder(name))))
            return true;
    }
    return false;
}

// A disabled box can keep its tick, so the tick alone does not say that the item is wanted.
bool counts(const QCheckBox *box)
{
    return box->isEnabled() && box->isChecked();
}

} // namespace

TImpExpForm::TImpExpForm(IMainForm &mainForm, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainForm(mainForm)
{
    setObjectName(QStringLiteral("ImpExpForm"));
    buildForm();
    FormCreate();
    InstallDialogRules(this, mainForm, TEscapeRule::Cancel,
                       TDialogHelp::Topic(QStringLiteral("tutorial_setexp")));
}

// Builds the window with the frames in export order; layOut rearranges them for the mode in use.
// The item boxes have to exist before the signals are connected.
void TImpExpForm::buildForm()
{
    ImpExpFolderGroupBox = NewNamed<QGroupBox>(this, "ImpExpFolderGroupBox");
    SaveToComboBox = NewNamed<QComboBox>(ImpExpFolderGroupBox, "SaveToComboBox");
    SaveToComboBox->setEditable(true);
    SaveToComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    SaveToComboBox->setMinimumContentsLength(40);
    ChangeDirSpeedButton = NewDialogButton(ImpExpFolderGroupBox, "ChangeDirSpeedButton");
    auto *folder = new QHBoxLayout(ImpExpFolderGroupBox);
    folder->addWidget(SaveToComboBox, 1);
    folder->addWidget(ChangeDirSpeedButton);
    buildItems();

    HelpSpeedButton = NewDialogButton(this, "HelpSpeedButton");
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(HelpSpeedButton);
    buttons->addStretch(1);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);

    // The frames have a layout of their own, so that layOut can swap them without touching the row
    // of buttons.
    frames = new QVBoxLayout;
    frames->setSpacing(FrameSpacing);
    frames->addWidget(ImpExpGroupBox);
    frames->addWidget(ImpExpFolderGroupBox);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ChangeDirSpeedButton, &QPushButton::clicked, this, &TImpExpForm::ChangeDirSpeedButtonClick);
    // Both signals come from user actions only. Code that sets the folder, such as
    // ChangeDirSpeedButtonClick, has to call SaveToComboBoxChange itself.
    connect(SaveToComboBox, &QComboBox::activated, this, &TImpExpForm::SaveToComboBoxChange);
    connect(SaveToComboBox->lineEdit(), &QLineEdit::textEdited, this, &TImpExpForm::SaveToComboBoxChange);
    connect(OptionsCheckBox, &QCheckBox::clicked, this, &TImpExpForm::OptionsCheckBoxClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, &TImpExpForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, &TImpExpForm::reject);
    connect(HelpSpeedButton, &QPushButton::clicked, this, &TImpExpForm::HelpSpeedButtonClick);
}

// The order of creation here is also the tab order inside the frame, because layOut walks the
// children as they were made.
void TImpExpForm::buildItems()
{
    ImpExpGroupBox = NewNamed<QGroupBox>(this, "ImpExpGroupBox");
    OptionsCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "OptionsCheckBox");
    AllOptionsRadioButton = NewNamed<QRadioButton>(ImpExpGroupBox, "AllOptionsRadioButton");
    NotAllOptionsRadioButton = NewNamed<QRadioButton>(ImpExpGroupBox, "NotAllOptionsRadioButton");
    SiteManagerCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "SiteManagerCheckBox");
    ProxyManagerCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "ProxyManagerCheckBox");
    CategoriesCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "CategoriesCheckBox");
    HistoryCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "HistoryCheckBox");
    DownloadsListCheckBox = NewNamed<QCheckBox>(ImpExpGroupBox, "DownloadsListCheckBox");
    setAllOptionsChoice(true);

    auto *radios = new QVBoxLayout;
    // The indent shows that the two radio buttons belong to the options box above them.
    radios->setContentsMargins(FrameSpacing * 3, 0, 0, 0);
    radios->addWidget(AllOptionsRadioButton);
    radios->addWidget(NotAllOptionsRadioButton);
    auto *items = new QVBoxLayout(ImpExpGroupBox);
    items->addWidget(OptionsCheckBox);
    items->addLayout(radios);
    for (QCheckBox *box : {SiteManagerCheckBox, ProxyManagerCheckBox, CategoriesCheckBox, HistoryCheckBox,
                           DownloadsListCheckBox})
        items->addWidget(box);
}

void TImpExpForm::FormCreate()
{
    HelpSpeedButton->setIcon(SkinButtonGlyph(mainForm.SkinInUse(), HelpImage));
}

QString TImpExpForm::text(int id) const
{
    return mainForm.LanguageText(TLanguageSection::GeneralMessages, id);
}

// The mode is stored first because each of the following steps reads it. Returns 1 after a
// successful transfer and 2 after a cancel.
int TImpExpForm::Execute(bool exportMode, bool fromOptions)
{
    ExportMode = exportMode;
    FromOptions = fromOptions;
    layOut();
    tickItems();
    fillFolders();
    // An import begins by asking for the folder, starting from the one fillFolders proposed. If
    // the user cancels that question, the call after it still checks the proposed folder, so the
    // boxes match what is there.
    if (!ExportMode) {
        ChangeDirSpeedButtonClick();
        SaveToComboBoxChange();
    }
    return exec();
}

// The frame of what the user does first stands first, in place and in the tab order.
void TImpExpForm::layOut()
{
    const auto other = [this](int id) { return mainForm.LanguageText(TLanguageSection::OtherForms, id); };
    const auto padded = [&](int id) { return u' ' + other(id) + u' '; };
    OkSpeedButton->setText(text(13011));
    CancelSpeedButton->setText(text(13014));
    HelpSpeedButton->setText(text(13016));
    ChangeDirSpeedButton->setText(text(13081));
    setWindowTitle(other(ExportMode ? 32201 : 32200));
    ImpExpGroupBox->setTitle(padded(ExportMode ? 32213 : 32212));
    ImpExpFolderGroupBox->setTitle(padded(ExportMode ? 32211 : 32210));

    QGroupBox *first = ExportMode ? ImpExpGroupBox : ImpExpFolderGroupBox;
    QGroupBox *second = ExportMode ? ImpExpFolderGroupBox : ImpExpGroupBox;
    // Taking out one frame and putting it on top is enough, as the other then becomes the second.
    // For an import the folder frame moves above the items.
    frames->removeWidget(first);
    frames->insertWidget(0, first);
    QWidget *previous = nullptr;
    for (QGroupBox *frame : {first, second}) {
        for (QWidget *control : frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // The very first control has no predecessor; from then on each one is chained to the
            // last, across both frames and into the buttons.
            if (previous)
                setTabOrder(previous, control);
            previous = control;
        }
    }
    for (QWidget *button : {OkSpeedButton, CancelSpeedButton, HelpSpeedButton}) {
        setTabOrder(previous, button);
        previous = button;
    }
}

// Sets the texts and the starting ticks. For an import SaveToComboBoxChange replaces these ticks
// later with what the folder holds.
void TImpExpForm::tickItems()
{
    const auto option = [this](int id) { return mainForm.LanguageText(TLanguageSection::OptionsForm, id); };
    OptionsCheckBox->setText(option(15000));
    AllOptionsRadioButton->setText(mainForm.LanguageText(TLanguageSection::OtherForms, 32214));
    NotAllOptionsRadioButton->setText(mainForm.LanguageText(TLanguageSection::OtherForms, 32215));
    SiteManagerCheckBox->setText(option(15250));
    ProxyManagerCheckBox->setText(option(15170));
    CategoriesCheckBox->setText(mainForm.LanguageText(TLanguageSection::MainMenu, 11055));
    HistoryCheckBox->setText(mainForm.LanguageText(TLanguageSection::MainForm, 12110));
    DownloadsListCheckBox->setText(mainForm.LanguageText(TLanguageSection::MainMenu, 11012));

    OptionsCheckBox->setChecked(true);
    AllOptionsRadioButton->setChecked(true);
    // Opened from the options, the window proposes the options alone; otherwise these four are
    // ticked as well. The download list has to be asked for in an export.
    for (QCheckBox *box : {SiteManagerCheckBox, ProxyManagerCheckBox, CategoriesCheckBox, HistoryCheckBox})
        box->setChecked(!FromOptions);
    DownloadsListCheckBox->setChecked(false);
    // setChecked does not send clicked, so the radio buttons are brought into line by hand.
    OptionsCheckBoxClick();
}

// The folder last used comes first; without one the data folder's backup folder is proposed.
void TImpExpForm::fillFolders()
{
    QStringList folders;
    LoadHistoryFile(AppContext().TempDir, impExpFFolderHistory, folders, false);
    SaveToComboBox->clear();
    SaveToComboBox->addItems(folders);
    // The program folder's backup folder is offered last, after the remembered ones.
    SaveToComboBox->addItem(AppContext().ProgramDir + backupFolder);
    // With an empty history the index -1 keeps the program folder entry from being selected, and
    // the data folder's path is written into the edit field instead.
    SaveToComboBox->setCurrentIndex(folders.isEmpty() ? -1 : 0);
    if (folders.isEmpty())
        SaveToComboBox->setEditText(AppContext().DataDir + backupFolder);
}

// Pairs each data box with the file whose presence in a folder offers it for import. The order
// also fixes the positions in flags(), so moving a line changes what the transfer string means.
QList<std::pair<QCheckBox *, QString>> TImpExpForm::dataBoxes() const
{
    return {{SiteManagerCheckBox, QStringLiteral("sl.dat")},
            {CategoriesCheckBox, QStringLiteral("nodelist.xml")},
            {HistoryCheckBox, QStringLiteral("history.xml")},
            {DownloadsListCheckBox, QStringLiteral("default.xml")},
            {ProxyManagerCheckBox, QStringLiteral("plsh.dat")}};
}

// Tells whether the machine-specific settings may be chosen at all, not whether they are. The
// answer is kept as a property on the radio button: 1 for possible, 0 for not.
bool TImpExpForm::allOptionsChoice() const
{
    return AllOptionsRadioButton->property("Tag").toInt() == 1;
}

void TImpExpForm::setAllOptionsChoice(bool possible)
{
    AllOptionsRadioButton->setProperty("Tag", possible ? 1 : 0);
}

void TImpExpForm::ChangeDirSpeedButtonClick()
{
    IDialogServices *dialogs = AppContext().Dialogs;
    if (!dialogs)
        return;
    // The chooser opens at the folder in the box, or at its parent if that folder does not exist,
    // which is normal for a backup folder not made yet.
    QString start = SaveToComboBox->currentText();
    if (!QFileInfo(start).isDir())
        start = withTrailingSlash(parentFolderOf(start));
    const QString chosen = dialogs->ChooseFolder(ImpExpFolderGroupBox->title().trimmed(), start);
    // A cancelled chooser leaves the folder and the ticks as they are.
    if (chosen.isEmpty())
        return;
    // The history entry is deselected first, so the box holds the chosen path as free text.
    SaveToComboBox->setCurrentIndex(-1);
    SaveToComboBox->setEditText(chosen);
    SaveToComboBoxChange();
}

// Matches the items to the folder. An export can write to any folder, so nothing is looked up and
// both kinds of options are possible.
void TImpExpForm::SaveToComboBoxChange()
{
    if (ExportMode) {
        setAllOptionsChoice(true);
        return;
    }
    // An import starts from nothing: everything is unticked and disabled, and only what is found
    // is offered again. Without this, items of a folder chosen earlier would remain.
    setAllOptionsChoice(false);
    OptionsCheckBox->setChecked(false);
    OptionsCheckBox->setEnabled(false);
    for (const auto &[box, file] : dataBoxes()) {
        box->setChecked(false);
        box->setEnabled(false);
    }
    // File names are appended directly to this path, so it has to end in a slash.
    const QString folder = NormalizeDir(SaveToComboBox->currentText());
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        if (QFileInfo::exists(folder + optionsFile)) {
            OptionsCheckBox->setChecked(true);
            OptionsCheckBox->setEnabled(true);
            // Whether the backup holds the machine-specific settings decides if the radio buttons
            // can be used.
            setAllOptionsChoice(holdsAllOptions(folder + optionsFile));
        }
        for (const auto &[box, file] : dataBoxes()) {
            if (!QFileInfo::exists(folder + file))
                continue;
            box->setEnabled(true);
            // Items found are always selectable, but ticked only if the window was not opened from
            // the options.
            box->setChecked(!FromOptions);
        }
    }
    // Runs also when no folder was found, to disable the radio buttons along with the options box.
    OptionsCheckBoxClick();
}

// A backup without the machine-specific settings can only be restored without them.
void TImpExpForm::OptionsCheckBoxClick()
{
    const bool options = counts(OptionsCheckBox);
    const bool choice = options && allOptionsChoice();
    // The selection moves before both buttons are disabled, so the window shows which kind of
    // restore will happen. An export keeps its selection, and so does an unticked options box.
    if (options && !choice && !ExportMode)
        NotAllOptionsRadioButton->setChecked(true);
    AllOptionsRadioButton->setEnabled(choice);
    NotAllOptionsRadioButton->setEnabled(choice);
}

// Positions: options, all options, site rules, categories, history, download list, proxies.
QString TImpExpForm::flags() const
{
    const bool options = counts(OptionsCheckBox);
    QString result;
    result += options ? u'1' : u'0';
    // The radio button can stay checked while disabled, so its state counts only if it is enabled
    // and the options are taken.
    result +=
        options && AllOptionsRadioButton->isEnabled() && AllOptionsRadioButton->isChecked() ? u'1' : u'0';
    for (const auto &[box, file] : dataBoxes())
        result += counts(box) ? u'1' : u'0';
    return result;
}

// With no item chosen the user is told so and the window stays open. The second position can be 1
// only along with the first, so a single 1 anywhere means real work.
void TImpExpForm::OkSpeedButtonClick()
{
    if (!flags().contains(u'1')) {
        notice(MessageBoxWarning, text(13053), mainForm.LanguageText(TLanguageSection::UserMessages, 14290), 60,
               this);
        return;
    }
    const QString folder = NormalizeDir(SaveToComboBox->currentText());
    if (ExportMode)
        finishExport(folder);
    else
        finishImport(folder);
}

// Creates the folder if needed and has the main window write the items. After a failure the window
// stays open, so another folder can be tried.
void TImpExpForm::finishExport(const QString &folder)
{
    // mkpath also succeeds for a folder that already exists, so exporting again to the same place
    // is possible.
    const bool made = !folder.isEmpty() && QDir().mkpath(folder);
    // The test stops at a missing folder, so ExportSettings is called only with one that exists.
    if (!made || !mainForm.ExportSettings(flags(), folder)) {
        notice(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::MainForm, 12064),
               mainForm.LanguageText(TLanguageSection::UserMessages, 14291), 60, this);
        return;
    }
    AddToHistoryFile(AppContext().TempDir, impExpFFolderHistory, folder, MaxFolders);
    // The window is closed before the message, which therefore gets no owner; the warnings above
    // belong to the window still open.
    done(ImpExpFAnswerOK);
    notice(MessageBoxInformation, text(13051),
           FormatTemplate(mainForm.LanguageText(TLanguageSection::UserMessages, 14292), folder), 60, nullptr);
}

// The restored data is read by the next start: the program ends as at any exit.
void TImpExpForm::finishImport(const QString &folder)
{
    if (!mainForm.ImportSettings(flags(), folder)) {
        notice(MessageBoxWarning, mainForm.LanguageText(TLanguageSection::MainForm, 12065),
               mainForm.LanguageText(TLanguageSection::UserMessages, 14291), 60, this);
        return;
    }
    AddToHistoryFile(AppContext().TempDir, impExpFFolderHistory, folder, MaxFolders);
    done(ImpExpFAnswerOK);
    notice(MessageBoxInformation, text(13051), mainForm.LanguageText(TLanguageSection::UserMessages, 14293), 20,
           nullptr);
    // The exit comes last, after the folder was saved, the window closed and the message
    // requested.
    mainForm.ExitActionExecute();
}

// Passes a message with a countdown to the main window's services; without them nothing is shown
// and the caller goes on.
void TImpExpForm::notice(int icon, const QString &caption, const QString &message, int seconds,
                         QObject *owner)
{
    if (IMainWindowServices *window = AppContext().MainWindow)
        window->ShowMessageBox(
            {.Icon = icon, .Caption = caption, .Text = message, .CountdownSeconds = seconds, .Owner = owner});
}

void TImpExpForm::HelpSpeedButtonClick()
{
    mainForm.ShowHelpTopic(HelpTopic(QStringLiteral("tutorial_setexp")));
}

// The Cancel button, Escape and the window's close button all end here, so each gives the answer 2
// instead of the 0 that QDialog would return.
void TImpExpForm::reject()
{
    done(ImpExpFAnswerCancel);
}
