/*
 * Keeps a download's mirror addresses, exchanged as text with one address per line, and moves
 * through them by state. SelectNextUntried retires the current mirror and promotes the first
 * untried one until none is left; ResetUntried then makes the retired ones eligible again.
 * Selected records whether the last lookup or selection found a current mirror.
 */
#include "downloads/Mirrors.h"

#include <algorithm>

#include <QRegularExpression>

// CR LF stands first in the pattern so that it counts as one break, not two. One empty last line
// is dropped, so "a" with a line break gives one line and an empty text gives none.
QStringList splitTextLines(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TMirrors::SetFromText(const QString &text, bool keepCurrent)
{
    // The address is copied out because clearing Items destroys the item it came from.
    QString current;
    if (keepCurrent) {
        if (const TMirrorItem *item = GetCurrentMirror())
            current = item->URL;
    }
    Items.clear();
    for (const QString &line : splitTextLines(text)) {
        const bool isCurrent = keepCurrent && !current.isNull() && line == current;
        Items.push_back({isCurrent ? TMirrorState::Current : TMirrorState::Untried, line});
        if (isCurrent)
            current = QString(); // only the first match becomes current again
    }
}

QString TMirrors::GetAsText() const
{
    QStringList urls;
    for (const TMirrorItem &item : Items)
        urls.append(item.URL);
    return urls.join(QStringLiteral("\r\n")).trimmed();
}

TMirrorItem *TMirrors::GetCurrentMirror()
{
    for (TMirrorItem &item : Items) {
        if (item.State == TMirrorState::Current) {
            Selected = true;
            return &item;
        }
    }
    Selected = false;
    return nullptr;
}

TMirrorItem *TMirrors::SelectNextUntried()
{
    // States Current, Untried, Untried become Tried, Current, Untried.
    TMirrorItem *next = nullptr;
    for (TMirrorItem &item : Items) {
        if (item.State == TMirrorState::Current)
            item.State = TMirrorState::Tried;
        else if (item.State == TMirrorState::Untried && !next)
            next = &item;
    }
    if (next)
        next->State = TMirrorState::Current;
    Selected = next != nullptr;
    return next;
}

void TMirrors::ResetUntried()
{
    for (TMirrorItem &item : Items) {
        if (item.State != TMirrorState::Current)
            item.State = TMirrorState::Untried;
    }
}

int TMirrors::AddFromText(const QString &text)
{
    int added = 0;
    bool duplicate = false;
    for (const QString &line : splitTextLines(text)) {
        // A blank line is no address; listing it would only make an empty mirror to switch to.
        if (line.trimmed().isEmpty())
            continue;
        const bool listed = std::any_of(Items.begin(), Items.end(),
                                        [&line](const TMirrorItem &item) { return item.URL == line; });
        if (listed) {
            duplicate = true;
            continue;
        }
        Items.push_back({TMirrorState::Untried, line});
        ++added;
    }
    // -1 means that nothing was added and at least one line was already listed; blank lines alone
    // give 0.
    return added == 0 && duplicate ? -1 : added;
}
