#pragma once

#include "libs/common/eventloop/Signal.h"
#include "libs/common/string/Utf8String.h"
#include "libs/common/thread/CriticalSection.h"
#include "libs/common/thread/IJob.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace common::file
{
class File;
}

namespace velmarlib::favorites
{

class FavCat;

// The files waiting to be imported, the next at the front.
using ImportQueue = std::deque<std::shared_ptr<common::file::File>>;

// Imports the queued files one per step on a pool thread: each becomes a new category built in the
// temporary folder and handed to the favourites by a FavImportProgressEvent of kind 2 on the job's
// progress signal. The progress of a file goes out on its category's progress signal. Both signals
// belong to the favourites' thread, so the favourites hear everything there, in the order it was
// published. A category whose file failed is kept until the job goes, on the favourites' thread, after
// every event it published. The job stops at the first file that fails. Cancel may come from any
// thread; everything else runs on the pool thread, but the destructor, which runs where the job's end is
// heard.
class FavoritesImportJob : public common::thread::IJob
{
public:
    static constexpr std::uint32_t kTypeMask = 0x20000;
    // Connects a category's progress signal to the favourites' handler (from the pool thread).
    using ConnectProgress = std::function<void(common::eventloop::Signal& progress)>;

    // takenNames: the category names in use as the import starts; imported categories get names
    // beside them ("Shops", then "Shops1", "Shops2", ...).
    FavoritesImportJob(common::eventloop::NotifiedBase* owner, std::shared_ptr<ImportQueue> queue,
                       std::string tmpDir, std::set<std::string> takenNames, ConnectProgress connectProgress);
    ~FavoritesImportJob() override;

    bool Step() override;
    // Stops the reader at its next poll; the file being imported is dropped.
    bool Cancel() override;
    bool IsCancelled() const override { return m_cancelled.load(std::memory_order_acquire); }
    std::uint32_t GetTypeMask() const override { return kTypeMask; }

    // Imports one file: the number of points imported, 0 when it holds none, -1 when it failed or
    // the job was cancelled.
    int ImportFromFile(const std::shared_ptr<common::file::File>& file);

    common::eventloop::Signal& GetProgressSignal() { return m_progress; }

private:
    // The category name for a file: its base name, numbered when that is taken.
    std::string _FreeName(const common::string::Utf8String& path);
    // Keeps the temporary category, whose events may still be on their way, until the job goes.
    void _Retire();

    std::atomic<bool> m_cancelled{false};
    // The category being filled; Cancel reaches its reader through it.
    FavCat* m_current = nullptr;
    common::thread::CriticalSection m_lock;
    common::eventloop::Signal m_progress;
    std::shared_ptr<ImportQueue> m_queue;
    common::eventloop::NotifiedBase* m_owner;
    std::unique_ptr<FavCat> m_temporary;
    std::vector<std::unique_ptr<FavCat>> m_retired;
    std::string m_tmpDir;
    std::set<std::string> m_takenNames;
    ConnectProgress m_connectProgress;
};

} // namespace velmarlib::favorites
