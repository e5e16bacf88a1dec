#include "downloads/LogList.h"

#include "foundation/Clock.h"
#include "foundation/URL.h"

namespace {

// Every this many lines the log is cut back to trimmedSize items.
constexpr qint32 trimPeriod = 400;
constexpr size_t trimmedSize = 200;

} // namespace

TLogItem::TLogItem(qint32 owner, const QString &text, TLogKind kind, qint32 number)
    : Owner(owner), Kind(kind), Number(number), Time(Clock().Now()), Text(text)
{
}

TLogList::TLogList(TLogCallback callback) : Callback(std::move(callback)) {}

void TLogList::Add(qint32 owner, TLogKind kind, const QString &text)
{
    ++Counter;
    // Requests, answers and messages quote addresses; a login in one must not be shown or kept.
    Items.emplace_back(owner, MaskURLUserInfo(text), kind, Counter);
    if (Callback && (Filter == 0 || Filter == owner)) {
        // A failing view must not take the download down with it.
        try {
            Callback(Items.back());
        } catch (...) {
        }
    }
    if (Counter % trimPeriod == trimPeriod - 1) {
        while (Items.size() > trimmedSize) {
            Items.pop_front();
            ++Trimmed;
        }
    }
}

void TLogList::AddTab(qint32 sectionLogID)
{
    Tabs.append(QString::number(sectionLogID));
    notifyTabsChanged();
}

void TLogList::RemoveTab(qint32 sectionLogID)
{
    Tabs.removeOne(QString::number(sectionLogID));
    if (Filter == sectionLogID)
        Filter = 0;
    notifyTabsChanged();
}

qint32 TLogList::GetTabID(int index) const
{
    if (index < 1 || index > Tabs.size())
        return 0;
    return Tabs.at(index - 1).toInt();
}

int TLogList::IndexOfTab(qint32 sectionLogID) const
{
    if (sectionLogID == -2)
        sectionLogID = Filter;
    if (sectionLogID <= 0)
        return 0;
    return int(Tabs.indexOf(QString::number(sectionLogID))) + 1;
}

void TLogList::Clear()
{
    Trimmed += qint32(Items.size());
    Items.clear();
}

void TLogList::notifyTabsChanged()
{
    if (Filter >= 0 && TabsChanged)
        TabsChanged();
}
