#pragma once

#include <QDialog>

class IMainForm;
class QCheckBox;
class QComboBox;
class QPushButton;
class TFindStruct;

// The find-in-list window: edits the main window's last find settings; the main window searches.
class TFindForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TFindForm(IMainForm &mainForm, QWidget *parent = nullptr);

    // Shows the window on options for the category named categoryName; 1 after Find (options then hold the
    // window's values), 2 after Cancel or Escape.
    int Execute(TFindStruct &options, const QString &categoryName);

    QComboBox *SearchStringComboBox = nullptr;
    QCheckBox *SelectResultsCheckBox = nullptr;
    QCheckBox *FileNameCheckBox = nullptr;
    QCheckBox *UrlCheckBox = nullptr;
    QCheckBox *FolderCheckBox = nullptr;
    QCheckBox *DescriptionCheckBox = nullptr;
    QPushButton *FindButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QString CategoryName;

private:
    void buildForm();
    void applyLanguage();
    void updateFindButton();
    void findButtonClick();

    IMainForm &mainForm;
    TFindStruct *options = nullptr;
};
