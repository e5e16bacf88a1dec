// Load and save costs of the list file of downloads at 10,000 and 100,000 records, beside the cost of
// merely reading the same file, the costs of the list view's rebuild (rendering every row's texts and
// recounting the category tree), of one queue pass with ten downloads running and of sorting by name, by size
// and by extension. A cost per record that does not grow with the list gives a 100k/10k ratio near 10.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "downloads/DownloadFileData.h"
#include "downloads/DownloadFileList.h"
#include "downloads/MyNodes.h"
#include "foundation/ProgrammOptions.h"
#include "foundation/URL.h"
#include "widgets/CategoryTreeModel.h"
#include "widgets/DownloadRows.h"

namespace {

constexpr int Repeats = 5;

// A mix of what real lists hold: most records completed with a comment and a referer, some with a
// login, a few with mirrors-like long values.
void fill(TDownloadFileList &list, TProgrammOptions &options, int count)
{
    list.Items.clear();
    list.Items.reserve(size_t(count));
    for (int id = 1; id <= count; ++id) {
        auto record = std::make_unique<TDownloadFileData>(id - 1, &list, &options, false);
        record->ID = id;
        record->SetURL(
            QStringLiteral("https://downloads.example.com/files/%1/package-%2.tar.gz?mirror=eu&token=%3")
                .arg(id % 97)
                .arg(id)
                .arg(id * 7919));
        record->SaveDir = QStringLiteral("/home/user/Downloads/Programs & Tools/");
        record->SetFileName(record->SaveDir + QStringLiteral("package-%1.tar.gz").arg(id));
        record->State = id % 10 == 0 ? StatePaused : StateDownloaded;
        record->Size = 1'000'000 + id;
        record->DownloadedSize = record->State == StateDownloaded ? record->Size : id;
        record->Date = 45000.5 + id / 1000.0;
        record->DownloadTime = id % 3600;
        record->Referer = QStringLiteral("https://www.example.com/projects/%1/releases").arg(id % 97);
        if (id % 3 == 0)
            record->Comment = QStringLiteral("Release %1 \"stable\" <signed> & verified").arg(id);
        if (id % 20 == 0) {
            record->UseLogin = LoginGiven;
            record->User = QStringLiteral("user%1").arg(id);
            record->Password = QStringLiteral("secret%1").arg(id);
            record->SetURL(record->URL);
        }
        record->ImgSrcForID = -1;
        record->videoq = -1;
        list.Items.push_back(std::move(record));
    }
    list.NextID = count + 1;
}

template <typename Body> double bestMs(Body body)
{
    std::vector<double> runs;
    for (int k = 0; k < Repeats; ++k) {
        const auto start = std::chrono::steady_clock::now();
        body();
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return *std::min_element(runs.begin(), runs.end());
}

struct Costs
{
    double save = 0;
    double read = 0;
    double load = 0;
    qint64 bytes = 0;
    double rows = 0;
    double recount = 0;
    double pass = 0;
    double sortName = 0;
    double sortSize = 0;
    double sortExtension = 0;
};

// Ten downloads run (external ones, which need no transfer object) and every hundredth paused one waits,
// so that the pass classifies the whole list and stops at the limit.
double timeQueuePass(TDownloadFileList &list, TProgrammOptions &options)
{
    options.MaxNumberSimultaneouslyDownloads = 10;
    for (int i = 0; i < 10; ++i) {
        TDownloadFileData &record = *list.Items[size_t(i) * 37];
        record.State = StateDownloading;
        record.extdid = QStringLiteral("job%1").arg(i);
        record.extdstate = 1;
    }
    for (const auto &record : list.Items) {
        if (record->State == StatePaused && record->ID % 100 == 0)
            record->State = StateQueued;
    }
    list.ItemsChanged();
    list.ResetCounters();
    const double ms = bestMs([&] { list.Schedule(false, NoPreferredID); });
    if (list.GetActiveCount() != 10)
        std::fprintf(stderr, "the pass left %d downloads running\n", list.GetActiveCount());
    return ms;
}

// What a rebuild of the list view does per download: the node test and every column's text.
void renderRows(const TDownloadFileList &list, const QString &subtree)
{
    const TDownloadRowContext context;
    const QList<int> columns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    qsizetype characters = 0;
    for (const auto &record : list.Items)
        if (DownloadShownByNode(*record, 1, subtree, false))
            for (const QString &cell : DownloadRowCells(*record, columns, context))
                characters += cell.size();
    if (characters == 0)
        std::fprintf(stderr, "no row text\n");
}

Costs measure(const QString &path, int count)
{
    TProgrammOptions options;
    TDownloadFileList list(&options);
    fill(list, options, count);
    Costs costs;
    costs.save = bestMs([&] { list.SaveToFile(path); });
    costs.bytes = QFile(path).size();
    costs.read = bestMs([&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            (void)file.readAll();
    });
    TMyNodeList categories(path + QStringLiteral(".nodes"), QString(), QStringLiteral("/d/"),
                           TNodeListEnvironment{{}, [] { return QStringList(); }});
    for (int k = 0; k < 20; ++k)
        categories.AddNode(-1, 2, 2, QStringLiteral("Category %1").arg(k), QStringLiteral("/d/%1/").arg(k),
                           {}, 0, 0);
    for (const auto &record : list.Items)
        record->NodeID = record->ID % 4 == 0 ? categories.Items.back()->ID : 1;
    costs.rows = bestMs([&] { renderRows(list, categories.GetSubtreeIDs(1)); });
    costs.recount = bestMs([&] { CountCategoryItems(categories, list, 0); });
    costs.pass = timeQueuePass(list, options);
    // Each run reverses the last order, so that every one is a full sort.
    costs.sortName = bestMs([&] { list.SortByColumn(0); });
    costs.sortSize = bestMs([&] { list.SortByColumn(2); });
    bool descending = false;
    costs.sortExtension = bestMs([&] { list.SortByExtension(descending = !descending); });
    TDownloadFileList loaded(&options);
    costs.load = bestMs([&] { loaded.LoadFromFile(path); });
    if (loaded.Items.size() != size_t(count))
        std::fprintf(stderr, "loaded %zu of %d records\n", loaded.Items.size(), count);
    return costs;
}

// Half of 100,000 records in the trash and half outside it: one compaction and one index of the names
// that stay, whatever the list's length.
double timeEmptyTrash(const QString &path)
{
    TProgrammOptions options;
    TDownloadFileList list(&options);
    fill(list, options, 100'000);
    for (const auto &record : list.Items) {
        if (record->ID % 2 == 0)
            record->NodeID = TReservedNodeID::Trash;
    }
    list.ListPath = path;
    const auto start = std::chrono::steady_clock::now();
    list.EmptyTrash(false);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (list.Items.size() != 50'000)
        std::fprintf(stderr, "the trash left %zu records\n", list.Items.size());
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // The benchmark writes its settings ("Status") into a throw-away home, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);

    const Costs small = measure(home.path() + QStringLiteral("/list10k.xml"), 10'000);
    const Costs large = measure(home.path() + QStringLiteral("/list100k.xml"), 100'000);
    std::printf("records   file MB   read ms   load ms   save ms   load us/rec   save us/rec\n");
    for (const auto &[count, c] : {std::pair{10'000, small}, std::pair{100'000, large}})
        std::printf("%7d   %7.1f   %7.1f   %7.1f   %7.1f   %11.2f   %11.2f\n", count, double(c.bytes) / 1e6,
                    c.read, c.load, c.save, c.load * 1000 / count, c.save * 1000 / count);
    std::printf("ratio 100k/10k: read %.1f, load %.1f, save %.1f (near 10: constant cost per record)\n",
                large.read / small.read, large.load / small.load, large.save / small.save);
    std::printf("records   rows ms   recount ms   rows us/rec   recount us/rec\n");
    for (const auto &[count, c] : {std::pair{10'000, small}, std::pair{100'000, large}})
        std::printf("%7d   %7.1f   %10.1f   %11.2f   %14.3f\n", count, c.rows, c.recount,
                    c.rows * 1000 / count, c.recount * 1000 / count);
    std::printf("records   queue pass ms   pass us/rec\n");
    for (const auto &[count, c] : {std::pair{10'000, small}, std::pair{100'000, large}})
        std::printf("%7d   %13.2f   %11.3f\n", count, c.pass, c.pass * 1000 / count);
    std::printf("records   sort by name ms   by size ms   by extension ms   name us/rec\n");
    for (const auto &[count, c] : {std::pair{10'000, small}, std::pair{100'000, large}})
        std::printf("%7d   %15.1f   %10.1f   %15.1f   %11.2f\n", count, c.sortName, c.sortSize, c.sortExtension,
                    c.sortName * 1000 / count);
    std::printf("empty trash, 50,000 of 100,000 records, with the list saved: %.1f ms\n",
                timeEmptyTrash(home.path() + QStringLiteral("/trash.xml")));
    return 0;
}
