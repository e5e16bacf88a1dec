#pragma once

#include <QString>

class QWidget;

// The file-open dialog and the input box of the dialogs. Folders are chosen through the core's
// IDialogServices::ChooseFolder.
class IDialogPickers
{
public:
    virtual ~IDialogPickers() = default;

    // The file chosen to open; "" when cancelled. mustExist refuses names of missing files.
    virtual QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter,
                                   const QString &startPath, bool mustExist) = 0;
    // Asks for one line of text, offering text; on OK text takes the answer and true is returned.
    virtual bool InputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &text) = 0;
};

class TDialogPickers final : public IDialogPickers
{
public:
    QString ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter, const QString &startPath,
                           bool mustExist) override;
    bool InputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &text) override;
};
