/*
 * Translates between a toolbar's stored text of numbers and its buttons. The text is parsed
 * against a table of entries, and the buttons are put in one by one at the toolbar's beginning, so
 * the stored order runs from right to left. Each button's widget keeps its entry's index in the
 * property "Tag", by which its caption is found later. Clearing, sizing and measuring work on
 * whatever the toolbar holds at the time.
 */
#include "widgets/ToolButtons.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <optional>

#include "foundation/Numbers.h"

namespace {

constexpr int toolButtonShownOffset = 100;
constexpr int toolButtonSeparatorWidth = 4;

bool toolButtonTableNamesEntry(const std::vector<TTBButton> &entries, int entry)
{
    return entry >= 0 && entry < int(entries.size()) && entries[size_t(entry)].Index >= 0;
}

} // namespace

TTBButton::TTBButton(int Index, bool ShownByDefault, QAction *Action, int CaptionTextId)
    : Index(Index), ShownByDefault(ShownByDefault), Action(Action), CaptionTextId(CaptionTextId)
{
}

QList<TStoredToolButton> ParseToolButtons(const QString &value, const std::vector<TTBButton> &entries)
{
    QList<TStoredToolButton> buttons;
    for (const QString &token : value.split(u' ', Qt::SkipEmptyParts)) {
        const std::optional<qint32> number = parseInt32Strict(token.trimmed());
        if (!number)
            continue;
        const bool shown = *number >= toolButtonShownOffset;
        // The text "103 7" gives entry 3 shown and entry 7 hidden. This works for entries 0 to 99
        // only: a hidden entry 100 would read back as entry 0 shown.
        const int entry = shown ? *number - toolButtonShownOffset : *number;
        if (toolButtonTableNamesEntry(entries, entry))
            buttons.append({entry, shown});
    }
    return buttons;
}

QString FormatToolButtons(const QList<TStoredToolButton> &buttons)
{
    QString value;
    // Walks backwards to match the insertion at the beginning; the blank after the last number is
    // skipped when parsing.
    for (auto button = buttons.crbegin(); button != buttons.crend(); ++button)
        value += QString::number(button->Entry + (button->Shown ? toolButtonShownOffset : 0)) + u' ';
    return value;
}

void LayOutToolButtons(const QString &value, const std::vector<TTBButton> &entries,
                       const std::function<void(const TTBButton &)> &insert)
{
    bool made = false;
    for (const TStoredToolButton &button : ParseToolButtons(value, entries)) {
        if (button.Shown) {
            insert(entries[size_t(button.Entry)]);
            made = true;
        }
    }
    // A value that lists hidden buttons only counts as showing none, so the defaults apply to it
    // as well.
    if (made)
        return;
    // Backwards again, since each insertion pushes the earlier ones to the right; the buttons end
    // up in table order.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        if (entry->Index >= 0 && entry->ShownByDefault)
            insert(*entry);
}

void ClearToolButtons(QToolBar &toolBar)
{
    // The loop runs over the list as it was at the start, so removing actions does not disturb it.
    for (QAction *action : toolBar.actions()) {
        toolBar.removeAction(action);
        // Separators belong to the toolbar and would pile up with each new layout; the commands
        // are only taken off, as the table's entries still point to them.
        if (action->isSeparator() && action->parent() == &toolBar)
            delete action;
    }
}

QWidget *InsertToolButton(QToolBar &toolBar, const TTBButton &entry)
{
    // Null on an empty toolbar, and insertAction then appends.
    QAction *before = toolBar.actions().value(0);
    if (!entry.Action) {
        auto *separator = new QAction(&toolBar);
        separator->setSeparator(true);
        toolBar.insertAction(before, separator);
        if (QWidget *widget = toolBar.widgetForAction(separator)) {
            widget->setFixedWidth(toolButtonSeparatorWidth);
            widget->setProperty("Tag", -1);
        }
        return nullptr;
    }
    toolBar.insertAction(before, entry.Action);
    QWidget *button = toolBar.widgetForAction(entry.Action);
    if (button)
        button->setProperty("Tag", entry.Index);
    return button;
}

void SetToolButtonTexts(QToolBar &toolBar, const std::vector<TTBButton> &entries,
                        const std::function<QString(int)> &text)
{
    for (QAction *action : toolBar.actions()) {
        const QWidget *button = toolBar.widgetForAction(action);
        const int tag = button ? button->property("Tag").toInt() : -1;
        // The tag holds the entry's Index but is used here as a position, so the two must be equal
        // in the table. Separators carry -1 and are passed over.
        if (!action->isSeparator() && tag >= 0 && size_t(tag) < entries.size())
            action->setIconText(text(entries[size_t(tag)].CaptionTextId));
    }
}

void SizeToolButtons(QToolBar &toolBar, int side)
{
    for (QAction *action : toolBar.actions())
        if (auto *button = qobject_cast<QToolButton *>(toolBar.widgetForAction(action))) {
            if (side > 0) {
                button->setFixedSize(side, side);
            } else {
                // A fixed size sets both the minimum and the maximum, so both must be lifted
                // before the button can follow its contents again.
                button->setMinimumSize(0, 0);
                button->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
        }
}

int ToolButtonsHeight(const QToolBar &toolBar)
{
    int height = 0;
    // Asks for the size hints, not the current sizes, so a side set by SizeToolButtons does not
    // itself count as the height.
    for (QAction *action : toolBar.actions())
        if (const auto *button = qobject_cast<QToolButton *>(toolBar.widgetForAction(action)))
            height = std::max(height, button->sizeHint().height());
    return height;
}
