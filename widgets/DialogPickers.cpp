#include "widgets/DialogPickers.h"

#include <QFileDialog>
#include <QInputDialog>

QString TDialogPickers::ChooseOpenFile(QWidget *owner, const QString &title, const QString &filter,
                                       const QString &startPath, bool mustExist)
{
    QFileDialog dialog(owner, title, startPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool TDialogPickers::InputQuery(QWidget *owner, const QString &caption, const QString &prompt, QString &text)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, text, &accepted);
    if (accepted)
        text = answer;
    return accepted;
}
