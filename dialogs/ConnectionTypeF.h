#pragma once

#include <QDialog>

#include "services/DialogServices.h"

class IMainForm;
class QComboBox;
class QLabel;
class QPushButton;

// Asks, when the options take their factory values, for the kind of Internet connection and the
// interface language. It stays on top, centred on the screen.
class TConnectionTypeForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TConnectionTypeForm(IMainForm &mainForm);

    // Shows the window modally over the connection type names, in the texts of the selected language,
    // preferredLanguage proposed. The type index counts from 1 and is only set on OK; the language is
    // the one selected however the window ended, empty when none is.
    TConnectionTypeChoice Execute(const QStringList &connectionTypeNames, const QString &preferredLanguage);

    QComboBox *TypeSpeedComboBox = nullptr;
    QLabel *LanguageLabel = nullptr;
    QComboBox *LanguageComboBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;

    // The language to select; guessed when the window shows without one.
    QString PreselectedLanguage;

    void OkSpeedButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    // Closing and Escape give 2: no type is stored.
    void reject() override;

private:
    IMainForm &mainForm;

    void buildForm();
    void FormShow();
    void showLanguageControls(bool shown);
    void fillLanguages();
    void applyTexts();
    void applyTexts(const QString &language);
    void fitTexts();

    QStringList typeNames;
};
