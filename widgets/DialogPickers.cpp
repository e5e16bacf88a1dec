#include "widgets/DialogPickers.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <algorithm>

#include "widgets/TitleBarFit.h"

namespace {

// An input box mostly takes an address: its line holds a usual one of some 60 characters whole, wide letters
// included.
constexpr int usualAnswerCharacters = 64;

// The box's line: wide enough for a usual answer, and for the box's whole title in its title bar.
int inputLineWidth(const QInputDialog &box, const QString &caption)
{
    const QStyle &style = *box.style();
    // The line keeps two pixels each side and one for the cursor inside its frame.
    const int lineFrame = 2 * 2 + 1 + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
    const int margins = style.pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &box) +
                        style.pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &box);
    return std::max(box.fontMetrics().averageCharWidth() * usualAnswerCharacters + lineFrame,
                    TitleBarWidthFor(box, caption, QString(), QString()) - margins);
}

} // namespace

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
    QInputDialog box(owner);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setTextValue(text);
    // The box's layout sizes it to its controls.
    if (auto *line = box.findChild<QLineEdit *>())
        line->setMinimumWidth(inputLineWidth(box, caption));
    if (box.exec() != QDialog::Accepted)
        return false;
    text = box.textValue();
    return true;
}
