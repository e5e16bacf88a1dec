/*
 * Carries values from the settings controls into the options object. StoreOption lets the
 * binding's rule decide how the control is read, and writes through the member pointer held in the
 * binding's field. Rule, control class and field type must therefore agree: a tick rule needs a
 * button and a bool field, for instance. Whole numbers go through one pair of helpers that hides
 * whether the option is a byte or 32 bits wide.
 */
#include "dialogs/OptionRules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>

#include "foundation/Numbers.h"
#include "foundation/ProgrammOptions.h"

namespace {

constexpr double MsecsPerDay = 86400000.0;

// A byte-sized option keeps the low 8 bits, as the store does.
void setNumber(TProgrammOptions &options, const TSettingField &field, qint32 value)
{
    // For a byte field 300 would be stored as 44.
    if (const auto *byte = std::get_if<quint8 TProgrammOptions::*>(&field))
        options.**byte = quint8(value);
    else
        options.*std::get<qint32 TProgrammOptions::*>(field) = value;
}

QString textOf(const QObject &control)
{
    // The control must be one of these three classes; the line edit is what remains after the
    // other two.
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(&control))
        return memo->toPlainText();
    if (const auto *box = qobject_cast<const QComboBox *>(&control))
        return box->currentText();
    return qobject_cast<const QLineEdit *>(&control)->text();
}

// Unticking leaves any value but 1 as it was: the box shows only that one.
qint32 tickedForOne(bool ticked, qint32 old)
{
    if (ticked)
        return 1;
    return old == 1 ? 0 : old;
}

} // namespace

qint32 OptionNumber(const TProgrammOptions &options, const TSettingField &field)
{
    if (const auto *byte = std::get_if<quint8 TProgrammOptions::*>(&field))
        return options.**byte;
    return options.*std::get<qint32 TProgrammOptions::*>(field);
}

qint32 SelectedNumber(const QComboBox &box, qint32 fallback)
{
    // Reads the chosen item, not the edit line, so text typed without choosing an item does not
    // count.
    if (box.currentIndex() < 0)
        return fallback;
    return parseInt32Strict(box.itemText(box.currentIndex())).value_or(fallback);
}

qint32 ClampedNumber(QComboBox &box, qint32 fallback, qint32 limit)
{
    const qint32 value = parseInt32Strict(box.currentText()).value_or(fallback);
    // The last item serves as the upper bound, so the list must run in ascending order. With a
    // list ending in 50, both 80 and 0 become 50.
    const qint32 last =
        box.count() > 0 ? parseInt32Strict(box.itemText(box.count() - 1)).value_or(limit) : limit;
    if (value > 0 && value <= last)
        return value;
    // The text is set after the index: when the list lacks the number, findText gives -1, which
    // clears the selection and the edit line with it.
    box.setCurrentIndex(box.findText(QString::number(last)));
    box.setEditText(QString::number(last));
    return last;
}

void StoreOption(QObject &control, const TOptionBinding &binding, TProgrammOptions &options)
{
    // Null for controls of other classes; only the index, by-text and clamped rules use it.
    auto *box = qobject_cast<QComboBox *>(&control);
    const TSettingField &field = binding.Field;
    switch (binding.Rule) {
    case TOptionRule::Tick:
        options.*std::get<bool TProgrammOptions::*>(field) =
            qobject_cast<QAbstractButton *>(&control)->isChecked();
        break;
    case TOptionRule::TickForOne:
        setNumber(options, field,
                  tickedForOne(qobject_cast<QAbstractButton *>(&control)->isChecked(),
                               OptionNumber(options, field)));
        break;
    case TOptionRule::Text:
        options.*std::get<QString TProgrammOptions::*>(field) = textOf(control);
        break;
    case TOptionRule::TrimmedText:
        options.*std::get<QString TProgrammOptions::*>(field) = textOf(control).trimmed();
        break;
    // A stored index the list lacks shows no selection, which the user cannot pick: the option stays.
    case TOptionRule::Index:
        if (box->currentIndex() >= 0)
            setNumber(options, field, box->currentIndex());
        break;
    // The first item is stored as 1, the second as 2.
    case TOptionRule::IndexFromOne:
        if (box->currentIndex() >= 0)
            setNumber(options, field, box->currentIndex() + 1);
        break;
    case TOptionRule::ByText:
        setNumber(options, field, SelectedNumber(*box, binding.Fallback));
        break;
    case TOptionRule::Clamped:
        // The stored number stays while the box still shows it, even where the list does not reach it.
        if (parseInt32Strict(box->currentText()) != OptionNumber(options, field))
            setNumber(options, field, ClampedNumber(*box, binding.Fallback, binding.Limit));
        break;
    case TOptionRule::Value:
        setNumber(options, field, qobject_cast<QSpinBox *>(&control)->value());
        break;
    case TOptionRule::Time:
        // Time is kept as a fraction of a day: 18:00 is 64800000 / 86400000 = 0.75.
        options.*std::get<TDateTime TProgrammOptions::*>(field) =
            qobject_cast<QTimeEdit *>(&control)->time().msecsSinceStartOfDay() / MsecsPerDay;
        break;
    case TOptionRule::Date:
        // Dates are whole days counted from 30 December 1899, so 1 January 1900 is stored as 2.
        options.*std::get<TDateTime TProgrammOptions::*>(field) =
            double(QDate(1899, 12, 30).daysTo(qobject_cast<QDateEdit *>(&control)->date()));
        break;
    case TOptionRule::None:
        break;
    }
}
