#pragma once

#include <QDialog>

class IMainForm;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Edits the filter mode and the own extension list of one filter context (TURLFilterContext). The caller
// owns it for one Execute and re-applies its filter when the result is not 2.
class TAllFilterForm final : public QDialog
{
    Q_OBJECT

public:
    TAllFilterForm(IMainForm &mainForm, QWidget *owner);

    // Shows the window modally for context: 1 after OK (the options were changed and saved), 2 after
    // Cancel, Escape or closing.
    int Execute(int context);

    int Context = 0;

    QRadioButton *NotUseRadioButton = nullptr;
    QRadioButton *UseFilterGeneralRadioButton = nullptr;
    QRadioButton *UseFilterRadioButton = nullptr;
    QPlainTextEdit *ExtentionsMemo = nullptr;
    QPushButton *ResetToDefaultExtSpeedButton = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    void ApplyLanguage();
    void ResetToDefaultExtSpeedButtonClick();
    void OkSpeedButtonClick();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    IMainForm &mainForm;

    void buildControls();
    void loadContext();
    void UseFilterRadioButtonToggled(bool ownList);
    void showFocusInCaptions(QWidget *focused);
};
