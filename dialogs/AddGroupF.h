#pragma once

#include <QDialog>
#include <QStringList>

class IMainForm;
class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

// What the "$" places of a group template run through: numbers From to To by Step (either way), or the
// letters From to To (either way, "Z" and "a" adjoining).
struct TGroupRange
{
    bool Letters = false;
    qint64 From = 0;
    qint64 To = 0;
    qint64 Step = 1;
    QChar FromLetter = u'A';
    QChar ToLetter = u'z';
};

// The most links one group may make; a larger series would be held in memory and handed on whole.
constexpr qint64 MaxGroupLinks = 100000;

// How many candidates range gives a template holding "$", without making them.
qint64 GroupSeriesCount(const TGroupRange &range);
// The candidates in order: the template alone when it holds no "$"; otherwise, in number mode, every run of
// "$" becomes the number padded with zeros to the run's length, and in letter mode the last "$" becomes the
// letter and the others "0".
QStringList GroupCandidates(const QString &pattern, const TGroupRange &range);
// The candidates that are download addresses, duplicates kept.
QStringList GroupSeries(const QString &pattern, const TGroupRange &range);

// The group-download window: turns one address template into a series of addresses for the caught-links
// window.
class TAddGroupForm final : public QDialog
{
    Q_OBJECT

public:
    explicit TAddGroupForm(IMainForm &mainForm, QWidget *parent = nullptr);

    // 1 when the hand-off file was written, 2 when cancelled.
    int Execute();
    void Fill();
    // Writes the series for the caught-links window; false keeps the window open.
    bool OkButtonClick();

    QComboBox *URLComboBox = nullptr;
    QRadioButton *DigitRadioButton = nullptr;
    QSpinBox *FromSpinEdit = nullptr;
    QSpinBox *ToSpinEdit = nullptr;
    QSpinBox *StepSpinEdit = nullptr;
    QRadioButton *AlfavRadioButton = nullptr;
    QComboBox *FromComboBox = nullptr;
    QComboBox *ToComboBox = nullptr;
    QCheckBox *DeleteErroredCheckBox = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

protected:
    // Escape and Cancel answer 2.
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    IMainForm &mainForm;

    void buildForm();
    void applyLanguage();
    void showMode();
    TGroupRange range() const;
    // The box of a template that gives no links.
    void refuse(const QString &text);
};
