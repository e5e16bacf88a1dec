#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QToolBar;
class QWidget;

// One button a toolbar may show: its fixed number (-1: a free entry), whether a new user sees it, its
// command (none for a separator) and the id of its caption text.
struct TTBButton
{
    TTBButton(int Index, bool ShownByDefault, QAction *Action, int CaptionTextId);

    int Index;
    bool ShownByDefault;
    QAction *Action;
    int CaptionTextId;
};

// A window besides the main one whose toolbar the editor serves: its entries, entry i at position i.
class IToolButtonTable
{
public:
    virtual ~IToolButtonTable() = default;
    virtual const std::vector<TTBButton> &ToolButtons() const = 0;
};

// One number of a stored toolbar value: the entry it names and whether its button is shown.
struct TStoredToolButton
{
    int Entry = 0;
    bool Shown = false;
    bool operator==(const TStoredToolButton &) const = default;
};

// The numbers of a stored toolbar value ("n " each, n + 100 for a shown button), first to last: the first
// names the rightmost button. Tokens that are no number and numbers naming no entry of entries (or a free
// one) are skipped.
QList<TStoredToolButton> ParseToolButtons(const QString &value, const std::vector<TTBButton> &entries);
// The value of buttons in toolbar order, left to right: written from the last to the first.
QString FormatToolButtons(const QList<TStoredToolButton> &buttons);

// The toolbars' common steps, for the main toolbar and the toolbars of other windows with tables of their own.
// Fills a toolbar from its stored value (ParseToolButtons): the shown entries, or when the value shows none
// the entries shown by default (free ones left out), in toolbar order. insert puts one entry's button at the
// toolbar's beginning.
void LayOutToolButtons(const QString &value, const std::vector<TTBButton> &entries,
                       const std::function<void(const TTBButton &)> &insert);
// Takes every button off toolBar; the separators it made for them go.
void ClearToolButtons(QToolBar &toolBar);
// Puts entry's button at toolBar's beginning, its widget's "Tag" the entry's index; an entry without a command
// gives a separator 4 pixels wide tagged -1. The button; null for a separator.
QWidget *InsertToolButton(QToolBar &toolBar, const TTBButton &entry);
// Each button that is no separator takes the caption text (text of the id) of the entry its tag names.
void SetToolButtonTexts(QToolBar &toolBar, const std::vector<TTBButton> &entries,
                        const std::function<QString(int)> &text);
// Every button becomes side by side pixels; side 0 sizes each to its contents.
void SizeToolButtons(QToolBar &toolBar, int side);
// The height the tallest button asks for; 0 without buttons.
int ToolButtonsHeight(const QToolBar &toolBar);
