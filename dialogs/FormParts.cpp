/*
 * Creates a named button that does not become the Enter default through focus.
 */
#include "dialogs/FormParts.h"

#include <QPushButton>

QPushButton *NewDialogButton(QWidget *parent, const char *name)
{
    auto *button = NewNamed<QPushButton>(parent, name);
    button->setAutoDefault(false);
    return button;
}
