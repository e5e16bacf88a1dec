#include "transfer/WriteBehind.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include <QThreadPool>

namespace {

// Few threads serve every download: writes of one file never overlap, and the disk gains nothing from
// many writers at once.
QThreadPool &writingThreads()
{
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(2); });
    return pool;
}

} // namespace

void TWriteBehind::Start(std::function<bool()> write)
{
    Wait();
    auto task = std::make_shared<std::packaged_task<bool()>>(std::move(write));
    pending = task->get_future();
    writingThreads().start([task] { (*task)(); });
}

bool TWriteBehind::Ended() const
{
    return pending.valid() && pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool TWriteBehind::Wait()
{
    return !pending.valid() || pending.get();
}
