#pragma once

#include <QDialog>
#include <optional>

class IMainForm;
class QComboBox;
class QLabel;
class QPushButton;

// Edits one global hot key: a modifier combination and a letter, over the window that owns it.
class TSetHotKeyForm final : public QDialog
{
    Q_OBJECT

public:
    // owner: the window the dialog stands over and is centred on.
    TSetHotKeyForm(IMainForm &mainForm, QWidget *owner);

    // Shows the window modally titled title over the hot key's stored form ("SC 79"); true on OK, when
    // hotKey holds the new form (empty for no hot key). Cancel, a closed window, and OK with a modifier
    // but no letter leave hotKey as it was and give false.
    bool Execute(const QString &title, QString &hotKey);

    QLabel *HKLabel = nullptr;
    QComboBox *ModComboBox = nullptr;
    QComboBox *KeyCodeComboBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    void OkSpeedButtonClick();

protected:
    // Closing is Cancel.
    void reject() override;

private:
    IMainForm &mainForm;

    void buildForm();
    void FormCreate();
    void showHotKey(const QString &hotKey);
    // The stored form the controls give; nullopt when a modifier has no letter to go with.
    std::optional<QString> chosenHotKey() const;
};
