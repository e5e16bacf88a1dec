#pragma once

#include <QDialog>

#include "dialogs/SiteRuleWindow.h"

class IMainForm;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TSitePassword;

// The site-rule window: collects one rule's values; the site-rule list checks and stores them.
class TSitePasswordForm final : public QDialog, public ISiteRuleWindow
{
    Q_OBJECT

public:
    explicit TSitePasswordForm(IMainForm &mainForm, QWidget *parent = nullptr);

    // ISiteRuleWindow
    void SetSiteText(const QString &site) override { PresetSite = site; }
    // 1 when the list took the rule.
    int Execute(TSitePassword *rule) override;

    // Fills the window from rule (null: a new rule) without showing it.
    void Fill(TSitePassword *rule);
    // Hands the values to the site-rule list; false keeps the window open.
    bool OkSpeedButtonClick();
    void ChangeDirSpeedButtonClick();

    QComboBox *SiteComboBox = nullptr;
    QLineEdit *UserEdit = nullptr;
    QLineEdit *PasswordEdit = nullptr;
    QComboBox *ProxyServerComboBox = nullptr;
    QCheckBox *UseSaveToCategoryCheckBox = nullptr;
    QComboBox *CategoryComboBoxEx = nullptr;
    QCheckBox *UseSaveToCheckBox = nullptr;
    QComboBox *SaveToComboBox = nullptr;
    QPushButton *ChangeDirSpeedButton = nullptr;
    QCheckBox *UseMaxSectionsCheckBox = nullptr;
    QComboBox *MaxSectionsComboBox = nullptr;
    QCheckBox *UseMaxDownloadsCheckBox = nullptr;
    QComboBox *MaxDownloadsComboBox = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    TSitePassword *Rule = nullptr;
    QString PresetSite;

protected:
    // Escape and Cancel answer 2.
    void reject() override;

private:
    IMainForm &mainForm;

    void buildForm();
    void applyLanguage();
    // A limit box shows the rule's number while ticked, else the program's number greyed.
    void showLimit(QCheckBox *use, QComboBox *numbers, qint32 ruleValue);
    void useBoxToggled(QCheckBox *use);
    static qint32 chosenNumber(const QCheckBox *use, const QComboBox *numbers);
    qint32 chosenCategory() const;
};
