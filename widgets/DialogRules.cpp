/*
 * Gives a form its shared key handling and bold Enter button, and holds helpers that place forms
 * and colour their controls. InstallDialogRules attaches a TDialogRules object that filters the
 * form's key presses and follows the application's focus changes. Qt passes a key on to the form
 * when the focused control ignores it, so a control that uses Escape or F1 itself comes first.
 */
#include "widgets/DialogRules.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

#include "widgets/IMainForm.h"
#include "widgets/WindowHelpers.h"

namespace {

// An editable multi-line box keeps Enter for a line break, so the default button would not be
// pressed from there. A read-only box, or no focus at all, leaves Enter to the default button.
bool takesEnter(const QWidget *focused)
{
    const auto *plain = qobject_cast<const QPlainTextEdit *>(focused);
    const auto *rich = qobject_cast<const QTextEdit *>(focused);
    return (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly());
}

class TDialogRules final : public QObject
{
public:
    TDialogRules(QWidget *form, IMainForm &mainForm, TEscapeRule escape, const TDialogHelp &help)
        : QObject(form), form(form), mainForm(mainForm), escape(escape), help(help)
    {
        // The form is also this object's parent, so Qt deletes the filter with it and the focus
        // connection ends then.
        form->installEventFilter(this);
        // Only a focus inside the form counts: the focus leaving it, also while its controls are being
        // destroyed, changes nothing.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *focused) {
            if (focused && focused->window() == this->form)
                showEnterButton(focused);
        });
        // No control counts as focused yet, so the default button starts out bold.
        showEnterButton(nullptr);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != form || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys of the numeric keypad carry a modifier of their own and still count as plain;
        // Shift+F1 and the like pass through.
        if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier)
            return false;
        if (key->key() == Qt::Key_Escape) {
            if (escape == TEscapeRule::Cancel)
                cancel();
            // Returned under both rules: under Nothing, this keeps QDialog from rejecting the
            // dialog on Escape by itself.
            return true;
        }
        if (key->key() == Qt::Key_F1 && help.Kind != TDialogHelp::TKind::Nothing) {
            if (help.Kind == TDialogHelp::TKind::Topic)
                mainForm.ShowHelpTopic(HelpTopic(help.Page));
            else
                mainForm.ContentsActionExecute();
            return true;
        }
        return false;
    }

private:
    void cancel()
    {
        if (auto *dialog = qobject_cast<QDialog *>(form))
            dialog->reject();
        else
            form->close();
    }

    void showEnterButton(QWidget *focused)
    {
        QList<QAbstractButton *> buttons;
        for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
            // Check boxes and radio buttons are abstract buttons too; they must neither turn bold
            // nor take Enter away from the default button.
            if (qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button))
                buttons.append(button);
        }
        // The buttons are searched anew at each focus change, so one added later is included from
        // the next change on. A null focus matches none.
        const bool otherButtonFocused = buttons.contains(qobject_cast<QAbstractButton *>(focused));
        const bool defaultPressable = !otherButtonFocused && !takesEnter(focused);
        for (QAbstractButton *button : buttons) {
            const auto *push = qobject_cast<QPushButton *>(button);
            const bool bold = button == focused || (push && push->isDefault() && defaultPressable);
            if (button->font().bold() == bold)
                continue;
            QFont font = button->font();
            font.setBold(bold);
            button->setFont(font);
        }
    }

    QWidget *form;
    IMainForm &mainForm;
    TEscapeRule escape;
    TDialogHelp help;
};

} // namespace

void InstallDialogRules(QWidget *form, IMainForm &mainForm, TEscapeRule escape, const TDialogHelp &help)
{
    new TDialogRules(form, mainForm, escape, help);
    InstallUrlWordBreak(form);
    KeepFormOnDesktopWhenActivated(form);
}

QString HelpTopic(const QString &page)
{
    return page + QStringLiteral(".htm");
}

namespace {

void centreIn(QWidget *form, const QRect &around)
{
    const QSize size = form->frameGeometry().size();
    // Both the size and the move refer to the window with its frame. In an area of 1024 x 768 at
    // 0, 0 the centre is 511, 383, so a form of 400 x 300 goes to 311, 233.
    form->move(around.center() - QPoint(size.width() / 2, size.height() / 2));
}

QRect screenArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

void CentreOnMainWindow(QWidget *form, const IMainForm &mainForm)
{
    // IMainForm is not itself known as a widget here; the cast gives null when the object behind
    // it is none, and the screen is used then.
    const auto *mainWidget = dynamic_cast<const QWidget *>(&mainForm);
    const QRect around = mainWidget && mainWidget->isVisible() ? mainWidget->frameGeometry() : QRect();
    centreIn(form, around.isNull() ? screenArea() : around);
}

void CentreOnScreen(QWidget *form)
{
    centreIn(form, screenArea());
}

void SetInForceLook(QWidget *control, bool inForce)
{
    QPalette palette = control->palette();
    const QPalette standard = QApplication::palette(control);
    // The colour is read from the application's palette, not the control's own, whose Base may
    // already be the button colour from an earlier call. It is set for all colour groups, so a
    // disabled control shows it too.
    palette.setColor(QPalette::Base, standard.color(inForce ? QPalette::Base : QPalette::Button));
    control->setPalette(palette);
}

void EnableInForce(QWidget *control, bool enable)
{
    control->setEnabled(enable);
    SetInForceLook(control, enable);
}
