#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <memory>

#include "downloads/MyNodes.h"

class IMainForm;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimeEdit;
struct TMessageBox;
enum class TLanguageSection;

// The category window: edits one category, or the temporary node of a new one; the node is written on OK
// only. A category under the automatically updated ones shows its schedule in place of the extensions.
class TEditNodeForm final : public QDialog
{
    Q_OBJECT

public:
    // treeImages: the category tree's pictures, one image entry each.
    TEditNodeForm(IMainForm &mainForm, QList<QIcon> treeImages, QWidget *parent = nullptr);
    ~TEditNodeForm() override;

    // Fills the window from node and shows it modally; 1 after OK.
    int Execute(TMyNode &node, bool fromAddWindow);
    // Fills the window from node without showing it.
    void Fill(TMyNode &node, bool fromAddWindow);

    // Shows which schedule controls the type and trigger of schedule call for; initial also sets their
    // values from it.
    void ShowSchedule(const TNodeSheduleData &schedule, bool initial);
    // The schedule in words, as the automatic name of the category; empty without a schedule.
    QString DescribeSchedule() const;

    // Checks the values and writes the node; false keeps the window open.
    bool OkSpeedButtonClick();
    void ChangeDirSpeedButtonClick();
    void CurrTimeSh1SpeedButtonClick();

    QLineEdit *NameEdit = nullptr;
    QComboBox *ImageComboBoxEx = nullptr;
    QComboBox *SaveToComboBox = nullptr;
    QPushButton *ChangeDirSpeedButton = nullptr;
    QLabel *ExtListLabel = nullptr;
    QLineEdit *ExtListEdit = nullptr;
    QGroupBox *StartShGroupBox = nullptr;
    QCheckBox *StartShCheckBox = nullptr;
    QComboBox *ShedulerTypeComboBox = nullptr;
    QComboBox *ShedulerWhenComboBox = nullptr;
    QLabel *DaysLabel = nullptr;
    QListWidget *DayShRxCheckListBox = nullptr;
    QLabel *TimeShLabel = nullptr;
    QTimeEdit *TimeStartShPicker = nullptr;
    QPushButton *CurrTimeSh1SpeedButton = nullptr;
    QSpinBox *PeriodSpinEdit = nullptr;
    QLabel *MinLabel = nullptr;
    QPushButton *OkSpeedButton = nullptr;
    QPushButton *CancelSpeedButton = nullptr;

    TMyNode *Node = nullptr;
    bool FromAddWindow = false;
    // A new category's folder is its preset folder with the typed name until the user edits the folder.
    bool FolderFollowsName = false;
    std::unique_ptr<TNodeSheduleData> WorkSchedule;
    QString LastAutoName;

protected:
    // Escape and Cancel answer 2.
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;
    QList<QIcon> treeImages;
    QString presetFolder;
    QLabel *typeLabel = nullptr;
    QLabel *whenLabel = nullptr;

    QString text(TLanguageSection section, int id) const;
    void buildForm();
    void applyLanguage();
    bool periodShown() const;
    bool timeShown() const;
    bool daysShown() const;
    // The description replaces the name while the name is the last automatic one (or empty, when
    // emptyCounts).
    void updateAutoName(bool emptyCounts);
    void setScheduleEnabled(bool enabled);
    void nameEdited();
    void typeOrTriggerChanged();
    QString checkedDays() const;
    // A modal, stay-on-top box with the window's countdown.
    int showBox(TMessageBox box);
    bool checkName();
    bool checkFolder(QString &folder);
    bool takeExtensionFromOthers();
    void writeNode(const QString &folder);
};
