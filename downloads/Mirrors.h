#pragma once

#include <QString>
#include <QStringList>
#include <vector>

enum class TMirrorState : quint8
{
    Untried = 0,
    Current = 1,
    Tried = 2,
};

struct TMirrorItem
{
    TMirrorState State = TMirrorState::Untried;
    QString URL;
};

// The alternative addresses of one download, with the one in use and those already tried.
// Text form: one URL per line, lines separated by CR LF.
class TMirrors
{
public:
    void Clear() { Items.clear(); }
    // Replaces the items by the lines of text, all untried; with keepCurrent the URL that was current
    // stays current when it is still there.
    void SetFromText(const QString &text, bool keepCurrent);
    QString GetAsText() const;
    int GetCount() const { return int(Items.size()); }
    // The first current item, or nullptr; Selected tells which.
    TMirrorItem *GetCurrentMirror();
    // Marks the current item tried and makes the first untried one current; nullptr when none is left.
    TMirrorItem *SelectNextUntried();
    // Every item but the current one becomes untried again.
    void ResetUntried();
    // Appends the lines not yet listed; the number appended, -1 when every line was already listed,
    // 0 for an empty text.
    int AddFromText(const QString &text);

    std::vector<TMirrorItem> Items;
    bool Selected = false;
};

// Splits at CR LF, CR or LF; empty lines count, a final line break ends the last line.
QStringList splitTextLines(const QString &text);
