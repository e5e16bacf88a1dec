/*
 * Runs the dialog that collects the name, folder, address and login of a favourite and puts them
 * into the list passed in by the caller. ExecuteAdd and ExecuteEdit set Favorites and Entry first,
 * then fill the fields and the folder box, then wait in exec(). Entry steers the rest: null means
 * a new favourite, otherwise the fields go back into that object. The fields reach the list only
 * through OkSpeedButtonClick, whereas a new folder joins it at once.
 */
#include "siteexplorer/AddFavoriteF.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/ChooserParts.h"
#include "widgets/FormParts.h"
#include "widgets/IMainForm.h"
#include "foundation/AppContext.h"
#include "foundation/Language.h"
#include "foundation/NumberTexts.h"
#include "widgets/WindowHelpers.h"
#include "services/MainWindowServices.h"
#include "siteexplorer/ExplorerImages.h"
#include "siteexplorer/MyFavorites.h"

namespace {

constexpr int addFavoriteFResultOK = 1;
constexpr int addFavoriteFResultCancel = 2;

// The warnings and the replace question all go through here, so they share the 60-second countdown
// and have the dialog as owner. The buttons text holds the button words separated by a space, and
// defaultButton repeats one of them.
int showBox(QObject *owner, int icon, const QString &caption, const QString &text, const QString &buttons,
            const QString &defaultButton)
{
    return ShowMainWindowMessageBox(TMessageBox{.Icon = icon,
                                                .Caption = caption,
                                                .Text = text,
                                                .CountdownSeconds = 60,
                                                .Buttons = buttons,
                                                .DefaultButton = defaultButton,
                                                .Owner = owner});
}

} // namespace

// Captions wait for fill(), because ApplyLanguage picks the window title by Entry, which is not
// known yet.
TAddFavoriteForm::TAddFavoriteForm(IMainForm &mainForm, QWidget *owner) : QDialog(owner), mainForm(mainForm)
{
    setObjectName(QStringLiteral("AddFavoriteForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    buildControls();
}

QString TAddFavoriteForm::other(int id) const
{
    return mainForm.LanguageText(TLanguageSection::OtherForms, id);
}

QString TAddFavoriteForm::general(int id) const
{
    return mainForm.LanguageText(TLanguageSection::GeneralMessages, id);
}

void TAddFavoriteForm::buildControls()
{
    KeepFormOnDesktopWhenActivated(this);
    // Qt's default tab order is the order of creation, so these lines also decide how Tab walks
    // the form: the new-folder button comes between the folder box and the address.
    NameLabel = NewNamed<QLabel>(this, "NameLabel");
    CategoryLabel = NewNamed<QLabel>(this, "CategoryLabel");
    URLLabel = NewNamed<QLabel>(this, "URLLabel");
    UserLabel = NewNamed<QLabel>(this, "UserLabel");
    PasswordLabel = NewNamed<QLabel>(this, "PasswordLabel");
    NameEdit = NewNamed<QLineEdit>(this, "NameEdit");
    CategoryComboBoxEx = NewNamed<QComboBox>(this, "CategoryComboBoxEx");
    CategoryComboBoxEx->setMaxVisibleItems(10);
    NewFolderBitBtn = NewDialogButton(this, "NewFolderBitBtn");
    URLEdit = NewNamed<QLineEdit>(this, "URLEdit");
    UserEdit = NewNamed<QLineEdit>(this, "UserEdit");
    PasswordEdit = NewNamed<QLineEdit>(this, "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    OkSpeedButton = NewDialogButton(this, "OkSpeedButton");
    OkSpeedButton->setDefault(true);
    CancelSpeedButton = NewDialogButton(this, "CancelSpeedButton");
    NameLabel->setBuddy(NameEdit);
    CategoryLabel->setBuddy(CategoryComboBoxEx);
    URLLabel->setBuddy(URLEdit);
    UserLabel->setBuddy(UserEdit);
    PasswordLabel->setBuddy(PasswordEdit);

    auto *category = new QHBoxLayout;
    category->addWidget(CategoryComboBoxEx, 1);
    category->addWidget(NewFolderBitBtn);
    auto *fields = new QFormLayout;
    fields->addRow(NameLabel, NameEdit);
    fields->addRow(CategoryLabel, category);
    fields->addRow(URLLabel, URLEdit);
    fields->addRow(UserLabel, UserEdit);
    fields->addRow(PasswordLabel, PasswordEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkSpeedButton);
    buttons->addWidget(CancelSpeedButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(ScaleByDPI(420), sizeHint().height());

    connect(NewFolderBitBtn, &QPushButton::clicked, this, &TAddFavoriteForm::NewFolderBitBtnClick);
    connect(OkSpeedButton, &QPushButton::clicked, this, &TAddFavoriteForm::OkSpeedButtonClick);
    connect(CancelSpeedButton, &QPushButton::clicked, this, [this] { done(addFavoriteFResultCancel); });
    ShowEnterButtonInBold(this, {NewFolderBitBtn, OkSpeedButton, CancelSpeedButton}, OkSpeedButton);
    AddHelpKey(this, mainForm);
    InstallUrlWordBreak(this);
}

// QDialog sends Esc and the close box through this virtual method; its own version would end
// exec() with 0.
void TAddFavoriteForm::reject()
{
    done(addFavoriteFResultCancel);
}

void TAddFavoriteForm::fill(const QString &name, const QString &url, const QString &user, const QString &password)
{
    NameEdit->setText(name);
    URLEdit->setText(url);
    UserEdit->setText(user);
    PasswordEdit->setText(password);
    ApplyLanguage();
}

int TAddFavoriteForm::ExecuteAdd(TMyFavoriteList *favorites, const QString &name, const QString &url,
                                 const QString &user, const QString &password)
{
    Favorites = favorites;
    Entry = nullptr;
    fill(name, url, user, password);
    FillFolders(0);
    return exec();
}

// The favourite must belong to the list and outlive the dialog, because Entry keeps the bare
// pointer and OkSpeedButtonClick writes through it. Its present folder is preselected, so OK
// without changes keeps it there.
int TAddFavoriteForm::ExecuteEdit(TMyFavoriteList *favorites, TMyFavorite *favorite)
{
    Favorites = favorites;
    Entry = favorite;
    fill(favorite->Name, favorite->URL, favorite->User, favorite->Password);
    FillFolders(favorite->ParentID);
    return exec();
}

void TAddFavoriteForm::FillFolders(qint32 selectID)
{
    CategoryComboBoxEx->clear();
    // The first item added to an empty box becomes current, so a selectID without a row leaves
    // this one, the top level with data 0, chosen.
    CategoryComboBoxEx->addItem(QString(), 0);
    if (Favorites)
        addFolders(0, 0);
    const int row = CategoryComboBoxEx->findData(selectID);
    if (row >= 0)
        CategoryComboBoxEx->setCurrentIndex(row);
}

// Recurses right after adding a folder, so its subfolders follow it directly. Folder A (ID 5,
// parent 0) gives the row "A" at depth 0, and B (ID 7, parent 5) then gives "B" with two leading
// spaces at depth 1. No folder may have ID 0: with parent 0 as well, it would be found under
// itself without end.
void TAddFavoriteForm::addFolders(qint32 parentID, int depth)
{
    const QIcon folder = ExplorerImageStrip(style()).value(ImageFolderListed);
    for (const auto &item : Favorites->Items) {
        if (item->ParentID != parentID || item->FavoriteType != FavoriteFolder)
            continue;
        CategoryComboBoxEx->addItem(folder, QString(depth * 2, u' ') + item->Name, item->ID);
        addFolders(item->ID, depth + 1);
    }
}

qint32 TAddFavoriteForm::ChosenFolder() const
{
    return CategoryComboBoxEx->currentIndex() < 0 ? 0 : CategoryComboBoxEx->currentData().toInt();
}

void TAddFavoriteForm::NewFolderBitBtnClick()
{
    if (!Favorites)
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("NewFolderInputBox"));
    input.setWindowTitle(other(31996));
    input.setLabelText(other(31997));
    if (input.exec() != QDialog::Accepted || input.textValue().isEmpty())
        return;
    // Read before FillFolders, which clears the box and the choice with it.
    const qint32 parentID = ChosenFolder();
    if (const TMyFavorite *existing = Favorites->FindSibling(input.textValue(), parentID, nullptr)) {
        showBox(this, MessageBoxWarning, general(13053), other(31998), QStringLiteral("OK"), QStringLiteral("OK"));
        FillFolders(existing->ID);
        return;
    }
    FillFolders(Favorites->Add(-1, parentID, FavoriteFolder, input.textValue(), {}, {}, {})->ID);
}

// Each failed check returns without done(), so the dialog stays open with the typed text. Say the
// chosen folder already holds "Docs": a new favourite of that name replaces it after a Yes, while
// an existing one renamed to "Docs" is refused, as two siblings would end up with one name.
void TAddFavoriteForm::OkSpeedButtonClick()
{
    if (!Favorites) {
        done(addFavoriteFResultOK);
        return;
    }
    // A nameless entry would make every later save of the list fail.
    if (NameEdit->text().isEmpty()) {
        showBox(this, MessageBoxWarning, general(13053), other(31997), QStringLiteral("OK"), QStringLiteral("OK"));
        return;
    }
    const qint32 folder = ChosenFolder();
    // Passing Entry keeps a favourite whose name did not change from clashing with itself; for a
    // new one it is null.
    TMyFavorite *clash = Favorites->FindSibling(NameEdit->text(), folder, Entry);
    TMyFavorite *target = Entry;
    if (Entry && clash) {
        showBox(this, MessageBoxWarning, general(13053), other(31998), QStringLiteral("OK"), QStringLiteral("OK"));
        return;
    }
    if (!Entry && clash) {
        if (showBox(this, MessageBoxQuestion, general(13054), other(31995), QStringLiteral("YES NO"),
                    QStringLiteral("YES")) != MessageBoxYes)
            return;
        target = clash;
    }
    // The edited or replaced favourite is changed in place, so pointers to it stay valid. Setting
    // ParentID is what moves an edited one to another folder.
    if (target) {
        target->Name = NameEdit->text();
        target->URL = URLEdit->text();
        target->User = UserEdit->text();
        target->Password = PasswordEdit->text();
        target->ParentID = folder;
    } else {
        Favorites->Add(-1, folder, FavoritePlace, NameEdit->text(), URLEdit->text(), UserEdit->text(),
                       PasswordEdit->text());
    }
    // An edit is not written here, because the organiser's caller saves or reloads the whole list;
    // an early save would outlive a cancel there.
    if (!Entry && !Favorites->SaveToFile())
        showBox(this, MessageBoxWarning, general(13053),
                FormatTemplate(mainForm.LanguageText(TLanguageSection::DownloadMessages, 20011), Favorites->FileName),
                QStringLiteral("OK"), QStringLiteral("OK"));
    done(addFavoriteFResultOK);
}

void TAddFavoriteForm::ApplyLanguage()
{
    setWindowTitle(other(Entry ? 31999 : 31990));
    NameLabel->setText(other(31991));
    CategoryLabel->setText(other(30317));
    URLLabel->setText(other(31950));
    NewFolderBitBtn->setText(other(31994));
    UserLabel->setText(general(13017));
    PasswordLabel->setText(general(13018));
    OkSpeedButton->setText(general(13011));
    CancelSpeedButton->setText(general(13014));
}
