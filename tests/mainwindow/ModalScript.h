#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "dialogs/FileInfoF.h"
#include "dialogs/MessageF.h"
#include "dialogs/OptionsF.h"

// Answers the modal windows that open while it lives: message boxes with the answers given in turn (yes
// once none is left), file dialogs with the files given in turn (cancelled once none is left).
class ModalScript
{
public:
    ModalScript()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { act(); });
        timer.start();
    }

    QStringList Boxes;        // the texts of the boxes that opened
    QList<bool> Answers;      // yes or no, in turn
    // Answers (TMessageBoxAnswer) given before those, each by the button that gives it; CountdownRunsOut
    // lets the box's count reach zero instead, ClosedByWindow closes it with the window's close button.
    QList<int> Replies;
    static constexpr int CountdownRunsOut = 0;
    static constexpr int ClosedByWindow = -1;
    bool TickDontAsk = false; // ticks each box's check box before answering
    // Sees each box as it opened, before it is answered.
    std::function<void(const TMessageForm &)> SeeBox;
    QStringList FileDialogs;  // the object name and the start folder of each file dialog
    QStringList Files;
    // What the user does in a modal add window before OK; without it the window is cancelled.
    std::function<void(TFileInfoForm &)> Properties;
    // What the user does in the settings window before OK; without it the window is cancelled.
    std::function<void(TOptionsForm &)> Settings;
    // The buttons that answer the system's questions (a QMessageBox), in turn; once none is left such a
    // question counts among the others.
    QList<QMessageBox::StandardButton> Questions;
    QStringList QuestionTexts;
    QList<const QDialog *> Others; // any other modal window, closed at once

private:
    void act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<TMessageForm *>(modal)) {
            Boxes.append(box->InfoLabel->text());
            if (SeeBox)
                SeeBox(*box);
            if (TickDontAsk)
                box->DontShowCheckBox->setChecked(true);
            if (!Replies.isEmpty())
                press(*box, Replies.takeFirst());
            else if (Answers.isEmpty() || Answers.takeFirst())
                box->DefaultButton->click();
            else
                box->BitBtn3->click();
        } else if (auto *question = qobject_cast<QMessageBox *>(modal); question && !Questions.isEmpty()) {
            QuestionTexts.append(question->text());
            question->button(Questions.takeFirst())->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            FileDialogs.append(dialog->objectName() + u' ' + dialog->directory().absolutePath());
            if (Files.isEmpty()) {
                QMetaObject::invokeMethod(dialog, "reject");
            } else {
                dialog->selectFile(Files.takeFirst());
                QMetaObject::invokeMethod(dialog, "accept");
            }
        } else if (auto *properties = qobject_cast<TFileInfoForm *>(modal); properties && Properties) {
            Properties(*properties);
            properties->StartSpeedButton->click();
        } else if (auto *settings = qobject_cast<TOptionsForm *>(modal); settings && Settings) {
            Settings(*settings);
            settings->OkSpeedButton->click();
        } else if (auto *other = qobject_cast<QDialog *>(modal)) {
            Others.append(other);
            other->reject();
        }
    }

    static void press(TMessageForm &box, int answer)
    {
        if (answer == CountdownRunsOut) {
            box.TimerTag = 0;
            box.TimerTimer();
            return;
        }
        if (answer == ClosedByWindow) {
            static_cast<QDialog &>(box).reject();
            return;
        }
        for (QPushButton *button : {box.BitBtn1, box.BitBtn2, box.BitBtn3, box.BitBtn4})
            if (button->isVisibleTo(&box) && button->property("answer").toInt() == answer) {
                button->click();
                return;
            }
    }

    QTimer timer;
};
