/*
 * Creates the controls of the options pages and lays them out. buildControls goes through the
 * table once, in order: newWidget makes a widget, placeControl puts it into its page or group box,
 * and designControl gives it its design text, action, width and change signal. The map of
 * containers, keyed by object name, lives for that one run and remembers which line is open and
 * who has a use for the spare height. A group box must therefore come before its controls in the
 * table, and an action before the button that shows it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "widgets/FormParts.h"
#include "dialogs/OptionsControls.h"
#include "dialogs/OptionsF.h"

// The pages are built from the table of their controls: each control under its name, one line after
// another, a control marked Beside on the line of the one before it.

namespace {

using enum TOptionKind;

// A page or a group box while its controls are laid out.
struct TContainer
{
    QVBoxLayout *Layout = nullptr;
    // The row being filled; null when the next control has to start a new one.
    QHBoxLayout *Line = nullptr;
    QWidget *Holder = nullptr; // the page holding a group box; none for a page
    bool Grows = false;        // holds a control that takes the height left
};

bool takesWholeWidth(TOptionKind kind)
{
    return kind == Memo || kind == ListView || kind == RowView || kind == CheckListBox || kind == GroupBox;
}

bool growsInHeight(TOptionKind kind)
{
    return kind == Memo || kind == ListView || kind == RowView || kind == CheckListBox;
}

// The line's controls keep their widths unless one of them stretches.
void closeLine(TContainer &container)
{
    if (!container.Line)
        return;
    bool stretches = false;
    for (int index = 0; index < container.Line->count(); ++index) {
        const QWidget *widget = container.Line->itemAt(index)->widget();
        // The flag is part of the Expanding and MinimumExpanding policies. It is read when the
        // line closes and not when a control is added, because designControl may set the policy
        // after placeControl.
        stretches =
            stretches || (widget && (widget->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag));
    }
    if (!stretches)
        container.Line->addStretch();
    container.Line = nullptr;
}

// The button shows the action's caption (when it has one and the button none of its own), its enabled and
// checked state, and a click runs the action; its hint stays its own. A checkable action runs on every
// change of the button that it does not share yet, so a box set by the load runs it as a click does.
void showAction(QAbstractButton *button, QAction *action, bool ownCaption)
{
    const auto follow = [button, action, ownCaption] {
        if (!ownCaption && !action->text().isEmpty())
            button->setText(action->text());
        button->setEnabled(action->isEnabled());
        if (action->isCheckable())
            button->setChecked(action->isChecked());
    };
    QObject::connect(action, &QAction::changed, button, follow);
    // Ticking the button while the action is off makes the two differ, so the action is triggered
    // and turns on; follow then finds them equal. When the action changes first, follow sets the
    // button and this test finds nothing left to do, so the two do not chase each other.
    if (action->isCheckable())
        QObject::connect(button, &QAbstractButton::toggled, action, [action](bool checked) {
            if (action->isChecked() != checked)
                action->trigger();
        });
    else
        QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    // Takes over the action's present state, since the changed signal tells of later ones only.
    follow();
}

// Two language items and three fixed ones make rows 0 and 1 blank and rows 2 to 4 fixed, so a
// language text's index in the table is also its row, as setItemText expects.
QComboBox *newComboBox(QWidget *parent, const TOptionControl &control)
{
    auto *box = NewNamed<QComboBox>(parent, control.Name);
    box->setEditable(control.Kind == EditComboBox);
    // The language's items come first, as blanks until a language names them.
    box->addItems(QStringList(control.TextItems.size(), QString()) + FixedItems(control));
    return box;
}

QWidget *newEditor(QWidget *parent, const TOptionControl &control)
{
    if (control.Kind == Memo) {
        auto *memo = NewNamed<QPlainTextEdit>(parent, control.Name);
        memo->setReadOnly(control.Design & DesignReadOnly);
        return memo;
    }
    auto *edit = NewNamed<QLineEdit>(parent, control.Name);
    edit->setReadOnly(control.Design & DesignReadOnly);
    if (control.Design & DesignPassword)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QWidget *newList(QWidget *parent, const TOptionControl &control)
{
    if (control.Kind == CheckListBox) {
        auto *list = NewNamed<QListWidget>(parent, control.Name);
        for (size_t index = 0; index < control.TextItems.size(); ++index) {
            auto *item = new QListWidgetItem(list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The flag alone draws no box: an item shows one only once it has a check state.
            item->setCheckState(Qt::Unchecked);
        }
        return list;
    }
    if (control.Kind == RowView) {
        auto *view = NewNamed<QTreeView>(parent, control.Name);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setAllColumnsShowFocus(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        return view;
    }
    auto *view = NewNamed<QTreeWidget>(parent, control.Name);
    view->setRootIsDecorated(false);
    view->setColumnCount(int(control.TextItems.size()));
    view->setHeaderLabels(QStringList(control.TextItems.size(), QString()));
    return view;
}

QWidget *newPicker(QWidget *parent, const TOptionControl &control)
{
    if (control.Kind == TimePicker) {
        auto *picker = NewNamed<QTimeEdit>(parent, control.Name);
        picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return picker;
    }
    auto *picker = NewNamed<QDateEdit>(parent, control.Name);
    // Gives the field the calendar whose locale optionsLanguageSetPickerLocale changes; without
    // the popup calendarWidget() returns null.
    picker->setCalendarPopup(true);
    return picker;
}

QWidget *newWidget(QWidget *parent, const TOptionControl &control)
{
    switch (control.Kind) {
    case Label:
        return NewNamed<QLabel>(parent, control.Name);
    case CheckBox:
        return NewNamed<QCheckBox>(parent, control.Name);
    case RadioButton:
        return NewNamed<QRadioButton>(parent, control.Name);
    case ComboBox:
    case EditComboBox:
        return newComboBox(parent, control);
    case Edit:
    case Memo:
        return newEditor(parent, control);
    case SpinBox: {
        auto *spin = NewNamed<QSpinBox>(parent, control.Name);
        spin->setRange(control.Minimum, control.Maximum);
        spin->setSingleStep(control.Step);
        return spin;
    }
    case TimePicker:
    case DatePicker:
        return newPicker(parent, control);
    case CheckListBox:
    case ListView:
    case RowView:
        return newList(parent, control);
    case GroupBox: {
        auto *group = NewNamed<QGroupBox>(parent, control.Name);
        // buildControls takes this layout back with a cast to QVBoxLayout, so another layout class
        // here would break it.
        new QVBoxLayout(group);
        return group;
    }
    case Button:
        return NewDialogButton(parent, control.Name);
    case ActionButton: {
        auto *button = NewNamed<QToolButton>(parent, control.Name);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    }
    case Action:
        break;
    }
    return nullptr;
}

// Every change of a plain control is something to apply.
void connectChange(QWidget *widget, TOptionKind kind, TOptionsForm *form)
{
    const auto changed = [form] { form->ApplyBtnStateChange(); };
    // Push buttons and tool buttons fail this test and the casts that follow, so a click on them
    // does not count as a change.
    if (auto *box = qobject_cast<QAbstractButton *>(widget); box && (kind == CheckBox || kind == RadioButton))
        QObject::connect(box, &QAbstractButton::toggled, form, changed);
    else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // An editable box can change by a choice or by typing, so both signals are needed.
        QObject::connect(combo, &QComboBox::currentIndexChanged, form, changed);
        QObject::connect(combo, &QComboBox::editTextChanged, form, changed);
    } else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QObject::connect(edit, &QLineEdit::textChanged, form, changed);
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        QObject::connect(memo, &QPlainTextEdit::textChanged, form, changed);
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        QObject::connect(spin, &QSpinBox::valueChanged, form, changed);
    else if (auto *picker = qobject_cast<QDateTimeEdit *>(widget))
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, form, changed);
    else if (auto *list = qobject_cast<QListWidget *>(widget))
        QObject::connect(list, &QListWidget::itemChanged, form, changed);
}

using TContainers = std::map<QString, TContainer>;

void placeControl(QWidget *widget, const TOptionControl &control, TContainer &container,
                  TContainers &containers)
{
    // A growing control inside a group box also marks the page around it; otherwise the page would
    // end in a stretch that competes with the box for the height.
    if (growsInHeight(control.Kind)) {
        container.Grows = true;
        if (container.Holder)
            containers[container.Holder->objectName()].Grows = true;
    }
    if (takesWholeWidth(control.Kind)) {
        closeLine(container);
        container.Layout->addWidget(widget, growsInHeight(control.Kind) ? 1 : 0);
        return;
    }
    // Beside can only join a line that is still open: a memo or group box closes the line, and a
    // control marked Beside after it starts a new one.
    if (!control.Beside || !container.Line) {
        closeLine(container);
        container.Line = new QHBoxLayout;
        container.Layout->addLayout(container.Line);
    }
    container.Line->addWidget(widget);
}

void designControl(QWidget *widget, const TOptionControl &control, TOptionsForm *form)
{
    if (control.DesignText)
        widget->setProperty("text", QLatin1String(control.DesignText));
    // A tag of 0 is not stored, as reading an absent property with toInt() gives 0 anyway.
    if (control.Tag != 0)
        widget->setProperty("Tag", control.Tag);
    if (control.Action) {
        auto *action = form->findChild<QAction *>(QLatin1String(control.Action));
        // Must come before showAction, which picks its signals by whether the action is checkable.
        // A check box makes its action checkable; other kinds leave it as it is.
        action->setCheckable(action->isCheckable() || control.Kind == CheckBox);
        if (auto *button = qobject_cast<QToolButton *>(widget))
            button->setDefaultAction(action);
        else
            showAction(static_cast<QAbstractButton *>(widget), action, control.Text.Id != 0);
    }
    if (control.Design & DesignWide) {
        // Sets the expand flag that closeLine looks for, so the line gets no stretch at its end
        // and the control takes the space.
        widget->setSizePolicy(QSizePolicy::Expanding, widget->sizePolicy().verticalPolicy());
        // With this policy the box's preferred width no longer follows its longest item, so a long
        // path in the list does not widen it.
        if (auto *box = qobject_cast<QComboBox *>(widget))
            box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    if (control.Design & DesignHidden)
        widget->hide();
    if (control.Design & DesignDisabled)
        widget->setEnabled(false);
    // Connected last, so the design values set above do not count as changes. A control with
    // OwnChange gets no connection here.
    if (!control.OwnChange)
        connectChange(widget, control.Kind, form);
}

} // namespace

void TOptionsForm::buildControls()
{
    TContainers containers;
    for (int page = 0; page < OptionsPageControl->count(); ++page)
        containers[OptionsPageControl->widget(page)->objectName()].Layout =
            new QVBoxLayout(OptionsPageControl->widget(page));
    for (const TOptionControl &control : OptionControls()) {
        if (control.Kind == Action) {
            NewNamed<QAction>(this, control.Name);
            continue;
        }
        const QString home = control.Parent ? QLatin1String(control.Parent)
                                            : OptionsPageControl->widget(control.Page)->objectName();
        // An unknown name would make an empty container here, without the layout the next line
        // needs. The reference stays valid when a group box is added below, because a std::map
        // does not move its entries.
        TContainer &container = containers[home];
        QWidget *widget = newWidget(container.Layout->parentWidget(), control);
        placeControl(widget, control, container, containers);
        designControl(widget, control, this);
        if (control.Kind == GroupBox)
            containers[widget->objectName()] = {.Layout = static_cast<QVBoxLayout *>(widget->layout()),
                                                .Holder = container.Layout->parentWidget()};
    }
    // A page's controls stand at its top; a group box only takes the height its controls need.
    for (auto &[name, container] : containers) {
        closeLine(container);
        // A page of check boxes gets a stretch that pushes them up; a page with a memo, directly
        // or in a group box, is filled by the memo instead.
        if (!container.Grows && !container.Holder)
            container.Layout->addStretch();
    }
}
