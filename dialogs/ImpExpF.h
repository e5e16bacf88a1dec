#pragma once

#include <QDialog>
#include <QList>
#include <utility>

class IMainForm;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// Saves the settings and lists into a backup folder or restores them from one: the window chooses the
// folder and the items, the main window copies them.
class TImpExpForm final : public QDialog
{
    Q_OBJECT

public:
    // owner: the window the dialog stands over.
    TImpExpForm(IMainForm &mainForm, QWidget *owner);

    // Lays the window out for an export or an import (which asks for the folder first) and shows it
    // modally: 1 once the items are copied, 2 when cancelled.
    int Execute(bool exportMode, bool fromOptions);

    void ChangeDirSpeedButtonClick();
    // The folder changed: an import offers the items the folder holds.
    void SaveToComboBoxChange();
    void OptionsCheckBoxClick();
    void OkSpeedButtonClick();
    void HelpSpeedButtonClick();

    QGroupBox *ImpExpFolderGroupBox = nullptr;
    QComboBox *SaveToComboBox = nullptr;
    QPushButton *ChangeDirSpeedButton = nullptr;
    QGroupBox *ImpExpGroupBox = nullptr;
    QCheckBox *OptionsCheckBox = nullptr;
    QRadioButton *AllOptionsRadioButton = nullptr;
    QRadioButton *NotAllOptionsRadioButton = nullptr;
    QCheckBox *SiteManagerCheckBox = nullptr;
    QCheckBox *ProxyManagerCheckBox = nullptr;
    QCheckBox *CategoriesCheckBox = nullptr;
    QCheckBox *HistoryCheckBox = nullptr;
    QCheckBox *DownloadsListCheckBox = nullptr;
    QPushButton *HelpSpeedButton = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    bool ExportMode = true;
    bool FromOptions = false;

protected:
    // Closing is Cancel.
    void reject() override;

private:
    IMainForm &mainForm;
    QVBoxLayout *frames = nullptr;

    void buildForm();
    void buildItems();
    void FormCreate();
    void layOut();
    void tickItems();
    void fillFolders();
    // The check boxes that stand for a file of the backup folder, with the file's name.
    QList<std::pair<QCheckBox *, QString>> dataBoxes() const;
    // Whether an all-options choice can be made; the all-options radio button's tag.
    bool allOptionsChoice() const;
    void setAllOptionsChoice(bool possible);
    QString flags() const;
    void finishExport(const QString &folder);
    void finishImport(const QString &folder);
    void notice(int icon, const QString &caption, const QString &message, int seconds, QObject *owner);
    // A text of the GeneralMessages section.
    QString text(int id) const;
};
