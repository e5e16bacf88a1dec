#pragma once

#include <QDialog>
#include <QList>

class IMainForm;
class QCheckBox;
class QGroupBox;
class QPushButton;

// Chooses which of the program's input histories to clear: one box per history, offered only while
// the history has entries.
class TClearSelectHistoryHintForm final : public QDialog
{
    Q_OBJECT

public:
    // owner: the window the dialog stands over and is centred on.
    TClearSelectHistoryHintForm(IMainForm &mainForm, QWidget *owner);

    // Shows the window modally: 1 Clear, 2 Cancel.
    int Execute();
    // The chosen histories' names, each as " " + name + " ".
    QString GetSelectedHistories() const;
    void CheckBox1Click();

    QGroupBox *GroupBox1 = nullptr;
    // CheckBox1 to CheckBox8, in the order of InputHistoryNames().
    QList<QCheckBox *> CheckBoxes;
    QPushButton *ClearBitBtn = nullptr;
    QPushButton *CancelBitBtn = nullptr;

protected:
    // Closing is Cancel.
    void reject() override;

private:
    IMainForm &mainForm;

    void buildForm();
    void applyLanguage();
};
