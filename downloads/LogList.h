#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "foundation/DateTimeValue.h"
#include "transfer/TransferTypes.h"

// One line of a download's log.
struct TLogItem
{
    TLogItem(qint32 owner, const QString &text, TLogKind kind, qint32 number);

    qint32 Owner; // 0 = the download itself, n > 0 = the section with log id n
    TLogKind Kind;
    qint32 Number;  // sequence number within the log, from 1
    TDateTime Time; // when the line was added
    QString Text;   // may hold line breaks
};

// The in-memory log of one download: its own lines and those of its sections, with the section tabs
// and the filter of the log panel that shows it.
class TLogList
{
public:
    using TLogCallback = std::function<void(const TLogItem &)>;

    explicit TLogList(TLogCallback callback = {});

    // Appends a line, hands it to the callback when the filter lets it through, and trims the log
    // every 400 lines down to its newest 200.
    void Add(qint32 owner, TLogKind kind, const QString &text);
    // A section started (AddTab) or ended (RemoveTab); the panel is told while it shows this log.
    void AddTab(qint32 sectionLogID);
    void RemoveTab(qint32 sectionLogID);
    // Section log id of the tab at 1-based index; 0 outside the tabs.
    qint32 GetTabID(int index) const;
    int GetTabCount() const { return int(Tabs.size()); }
    // 1-based tab index of the id (-2 = the current filter); 0 when it has no tab.
    int IndexOfTab(qint32 sectionLogID) const;
    // Drops every line; the numbering and the tabs go on.
    void Clear();

    qint32 Counter = 0;
    QStringList Tabs;
    TLogCallback Callback;
    // Called when the tabs change while the log is shown (the main window rebuilds its log tabs).
    std::function<void()> TabsChanged;
    qint32 Trimmed = 0;
    qint32 Filter = -1; // -1 not shown, 0 all lines, n > 0 only section n
    std::deque<TLogItem> Items;

private:
    void notifyTabsChanged();
};
