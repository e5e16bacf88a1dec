/*
 * An action's text holds its caption and, after a tab, the label of its hot key, so code that
 * needs the caption alone cuts at the first tab. The access letter functions work on the "&" marks
 * within such texts.
 */
#include "widgets/ActionTexts.h"

#include <QAction>
#include <QMenu>
#include <QSet>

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
    // The property must be set before this call; a label changed later shows only once the caption
    // is set again.
    const QString label = action->property(HotKeyLabelProperty).toString();
    action->setText(label.isEmpty() ? caption : caption + u'\t' + label);
    // Buttons show the caption alone.
    action->setIconText(label.isEmpty() ? QString() : caption);
}

QString TActionTexts::ActionCaption(const QAction *action)
{
    return action->text().section(u'\t', 0, 0);
}

QString TActionTexts::WindowTitle(const QAction *action)
{
    QString title = WithoutMnemonic(ActionCaption(action)).trimmed();
    // The second trim is for a caption such as "&Find ...", which leaves "Find " once its dots are
    // gone.
    while (title.endsWith(u'.') || title.endsWith(u'\u2026'))
        title.chop(1);
    return title.trimmed();
}

QChar TActionTexts::AccessLetter(const QString &caption)
{
    for (qsizetype at = 0; at + 1 < caption.size(); ++at) {
        if (caption[at] != u'&')
            continue;
        if (caption[at + 1] != u'&')
            return caption[at + 1].toLower();
        // Skips the second "&" of a pair, so "R&&D &Lab" gives "l" and not "d".
        ++at;
    }
    return {};
}

void TActionTexts::GiveAccessLetter(QAction *item, const QMenu &menu)
{
    const QString text = item->text();
    if (!AccessLetter(text).isNull())
        return;
    QSet<QChar> taken;
    for (const QAction *other : menu.actions())
        if (other->isVisible())
            taken.insert(AccessLetter(other->text()));
    // The caption's own "&&" pairs stay whole; the hot key's label after the tab is no choice.
    const qsizetype end = text.contains(u'\t') ? text.indexOf(u'\t') : text.size();
    for (qsizetype at = 0; at < end; ++at) {
        if (text[at] == u'&') {
            ++at;
            continue;
        }
        if (text[at].isLetterOrNumber() && !taken.contains(text[at].toLower())) {
            // With "s" taken, "Size" becomes "S&ize".
            item->setText(text.left(at) + u'&' + text.mid(at));
            return;
        }
    }
}

void TActionTexts::GiveAccessLetters(const QMenu &menu)
{
    // Menu order decides who chooses first: the taken letters are gathered anew for each item, so
    // later items see those just given.
    for (QAction *item : menu.actions())
        if (!item->isSeparator() && item->isVisible())
            GiveAccessLetter(item, menu);
}
