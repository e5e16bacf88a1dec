#pragma once

#include <QDialog>

class IMainForm;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMyFavoriteList;
struct TMyFavorite;

// Adds a favourite (usually the folder shown in the site explorer) or edits one, and can make a
// favourites folder on the way.
class TAddFavoriteForm final : public QDialog
{
    Q_OBJECT

public:
    TAddFavoriteForm(IMainForm &mainForm, QWidget *owner);

    // 1 when a favourite was added and the list saved.
    int ExecuteAdd(TMyFavoriteList *favorites, const QString &name, const QString &url, const QString &user,
                   const QString &password);
    // 1 when the favourite was changed; the list is not saved.
    int ExecuteEdit(TMyFavoriteList *favorites, TMyFavorite *favorite);
    // The top-level row, then every folder depth-first, indented by its depth; selects the folder id.
    void FillFolders(qint32 selectID);
    void NewFolderBitBtnClick();
    void OkSpeedButtonClick();
    void ApplyLanguage();
    // The chosen folder's ID; 0 for the top level.
    qint32 ChosenFolder() const;

    TMyFavoriteList *Favorites = nullptr;
    TMyFavorite *Entry = nullptr;

    QLabel *NameLabel = nullptr;
    QLabel *CategoryLabel = nullptr;
    QLabel *URLLabel = nullptr;
    QLabel *UserLabel = nullptr;
    QLabel *PasswordLabel = nullptr;
    QLineEdit *NameEdit = nullptr;
    QComboBox *CategoryComboBoxEx = nullptr;
    QPushButton *NewFolderBitBtn = nullptr;
    QLineEdit *URLEdit = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

protected:
    // Esc and closing cancel with 2, as the cancel button does.
    void reject() override;

private:
    QString other(int id) const;
    QString general(int id) const;
    void buildControls();
    void addFolders(qint32 parentID, int depth);
    void fill(const QString &name, const QString &url, const QString &user, const QString &password);

    IMainForm &mainForm;
};
