// Times merging a large folder listing into the site explorer's tree: a first listing into an empty
// folder (appends without lookups), then the same entries again (a re-listing, each name looked up).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>

#include "siteexplorer/SiteExplorerEngine.h"

namespace {

// A host without a window: the benchmark never starts a listing job.
class NoWindow final : public ISiteExplorerWindow
{
public:
    void ShowHost(TMainHost *, TFileFolder *) override {}
    void ShowFolderInList(TFileFolder *, bool) override {}
    void RepaintTree() override {}
    void ShowListingFailed(TFileFolder *, const QString &) override {}
    void LogLineAdded(const TLogItem &) override {}
    TProgrammOptions *Options() override { return nullptr; }
};

double mergeMs(TFileFolder *folder, const QList<TFileFolderEntry> &entries)
{
    QElapsedTimer timer;
    timer.start();
    folder->BeginMerge();
    for (const TFileFolderEntry &entry : entries)
        folder->MergeChild(entry);
    folder->EndMerge();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int count = 50000;
    QList<TFileFolderEntry> entries;
    entries.reserve(count + 1);
    entries.append({QStringLiteral(".."), QStringLiteral("/"), 0, 0, fkParentLink});
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("file-%1-of-the-listing.bin").arg(k, 6, 10, QLatin1Char('0'));
        entries.append({name, QStringLiteral("/big/") + name, 45000.0 + k / 1000.0, 1000 + k, fkFile});
    }
    QList<TFileFolderEntry> reversed(entries.rbegin(), entries.rend());

    std::printf("%d entries, best of 5 runs\n", count);
    double first = 1e9, again = 1e9, other = 1e9;
    for (int run = 0; run < 5; ++run) {
        NoWindow window;
        TMainHost host(&window);
        host.HostName = QStringLiteral("files.test");
        TFileFolder *folder = host.FindOrAddPath(QStringLiteral("/big/"));
        first = std::min(first, mergeMs(folder, entries));
        again = std::min(again, mergeMs(folder, entries));
        other = std::min(other, mergeMs(folder, reversed));
    }
    std::printf("first listing:           %8.1f ms\n", first);
    std::printf("re-listing, same order:  %8.1f ms\n", again);
    std::printf("re-listing, reversed:    %8.1f ms\n", other);
    return 0;
}
