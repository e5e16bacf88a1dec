#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TProgrammOptions;

// The program's own message and question box. One box answers one question; the countdown takes the
// default button's answer when it runs out.
class TMessageForm final : public QDialog
{
    Q_OBJECT

public:
    // A box on top is a window of its own above every other; any other box belongs to owner.
    TMessageForm(QWidget *owner, bool stayOnTop);

    // Answers 1 OK, 2 Cancel or closed, 6 Yes or Replace, 7 No or Rename; 0 at once when modeless.
    int Execute(int icon, const QString &caption, const QString &text, int seconds, const QString &buttons,
                const QString &defaultButton, bool modeless, const QString &yesCaption = QString(),
                const QString &renameCaption = QString());
    int ExecuteVar(int &answer, int icon, const QString &caption, const QString &text, int seconds,
                   const QString &buttons, const QString &defaultButton, bool modeless,
                   const QString &yesCaption = QString(), const QString &renameCaption = QString());
    // A ticked box switches option off and saves the options; with option off no check box shows.
    int ExecuteDontShowAgain(int icon, const QString &caption, const QString &text, int seconds,
                             const QString &buttons, const QString &defaultButton,
                             const QString &checkBoxCaption, bool &option, bool modeless,
                             const QString &yesCaption = QString(), const QString &renameCaption = QString());
    // With ticked on the check box shows ticked, and ticked takes its state back; nothing is saved.
    int ExecuteWithCheckBox(int icon, const QString &caption, const QString &text, int seconds,
                            const QString &buttons, const QString &defaultButton,
                            const QString &checkBoxCaption, bool &ticked, bool modeless,
                            const QString &yesCaption = QString(), const QString &renameCaption = QString());

    // One second of the countdown.
    void TimerTimer();
    // True when the key was consumed.
    bool FormShortCut(int key);

    QLabel *InfoImage = nullptr;
    QLabel *InfoLabel = nullptr;
    QFrame *Bevel = nullptr;
    QCheckBox *DontShowCheckBox = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BitBtn4 = nullptr;
    QTimer *Timer = nullptr;
    int TimerTag = 0; // remaining seconds; -1 once the count has passed zero

    QPushButton *DefaultButton = nullptr;
    QString DefaultCaption;
    int Action = -1;
    bool IgnoredURLMode = false;
    bool StayOnTop = false;
    // The options that a ticked "do not show again" box saves; none: nothing is saved.
    TProgrammOptions *Options = nullptr;

    static constexpr int DesignedClientWidth = 334;
    static constexpr int DesignedClientHeight = 124;
    static constexpr int DesignedButtonWidth = 100;
    static constexpr int DesignedButtonHeight = 30;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void assignButtons(const QString &buttons, const QString &defaultButton, const QString &yesCaption,
                       const QString &renameCaption);
    void assign(QPushButton *button, int answer, const QString &caption, bool isDefault);
    void layOut(int icon, const QString &caption, const QString &text, bool replace);
    int run(int seconds, bool modeless);
    void answerWith(QPushButton *button);
    std::array<QPushButton *, 4> buttons() const { return {BitBtn1, BitBtn2, BitBtn3, BitBtn4}; }
};
