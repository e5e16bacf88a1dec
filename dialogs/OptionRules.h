#pragma once

#include <QtGlobal>

#include "dialogs/OptionsControls.h"

class QComboBox;
class QObject;
class TProgrammOptions;

// How the settings window's controls give their options back when the window is applied.

// The selected item read as a whole number; fallback when nothing is selected or the item is no number.
qint32 SelectedNumber(const QComboBox &box, qint32 fallback);
// The box's text read as a whole number (fallback when it is none), kept within 1 and the list's last item
// (limit when that is no number); a number outside is replaced by that last item, in the box too.
qint32 ClampedNumber(QComboBox &box, qint32 fallback, qint32 limit);
// A whole-number option, of either width.
qint32 OptionNumber(const TProgrammOptions &options, const TSettingField &field);
// The option bound to control takes the control's value by the binding's rule.
void StoreOption(QObject &control, const TOptionBinding &binding, TProgrammOptions &options);
