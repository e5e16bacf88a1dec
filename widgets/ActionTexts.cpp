#include "widgets/ActionTexts.h"

#include <QAction>

#include "foundation/Language.h"

void TActionTexts::SetActionHint(QAction *action, const QString &hint)
{
    // A hint taken from a caption is read, not pressed.
    const QString shown = WithoutMnemonic(hint);
    action->setToolTip(shown);
    action->setStatusTip(shown);
}

void TActionTexts::SetActionCaption(QAction *action, const QString &caption)
{
    const QString label = action->property(HotKeyLabelProperty).toString();
    action->setText(label.isEmpty() ? caption : caption + u'\t' + label);
    // Buttons show the caption alone.
    action->setIconText(label.isEmpty() ? QString() : caption);
}

QString TActionTexts::ActionCaption(const QAction *action)
{
    return action->text().section(u'\t', 0, 0);
}
