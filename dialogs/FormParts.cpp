#include "dialogs/FormParts.h"

#include <QPushButton>

#include "mainwindow/Globals.h"
#include "mainwindow/IMainForm.h"

QString FormText(TLanguageSection section, int id)
{
    return MainForm ? MainForm->LanguageText(section, id) : QString();
}

QPushButton *NewDialogButton(QWidget *parent, const char *name)
{
    auto *button = NewNamed<QPushButton>(parent, name);
    button->setAutoDefault(false);
    return button;
}
