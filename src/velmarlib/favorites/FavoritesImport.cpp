/*
 * Runs the favourites' side of a point-file import. _StartImport queues the chosen files of the
 * import folder and gives a FavoritesImportJob to the thread pool. The job's events come back to
 * the model's thread, where they update the progress counters or adopt finished categories into
 * the folder, and OnImportJobFinished closes the run. m_importRunning and m_importJob are set
 * together and cleared together, so a job pointer exists exactly while an import runs. The
 * handlers and queries take the instance lock. _DrainImport lets a model wait for a cancelled
 * import's last events before it goes.
 */
#include "velmarlib/favorites/Favorites.h"

#include "libs/common/debug/Log.h"
#include "libs/common/eventloop/EventLoop.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/thread/JobFinishedEvent.h"
#include "libs/common/thread/JobRequest.h"
#include "libs/common/thread/ScopedLock.h"
#include "libs/common/thread/Thread.h"
#include "libs/common/thread/ThreadManager.h"
#include "libs/common/translation/TranslationDomain.h"
#include "libs/common/ui/StringTable.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velmarlib::favorites
{

using common::string::Utf8String;

namespace
{

// The import file table's columns.
constexpr std::uint32_t kFileNameColumn = 0;
constexpr std::uint32_t kChosenColumn = 2;

} // namespace

void Favorites::_StartImport()
{
    common::thread::ScopedLock lock(InstanceLock());
    // One import at a time: the queue and the job belong to the running one.
    if (m_importRunning)
    {
        LOG_ERROR(common::debug::channels::Favorites, "Failed to start import: an import is running.");
        return;
    }
    common::thread::ThreadManager* pool = common::thread::ThreadManager::GetInstance();
    if (m_signalOwner == nullptr || pool == nullptr)
    {
        LOG_ERROR(common::debug::channels::Favorites, "Failed to start import.");
        return;
    }
    // A fresh queue for each start: whatever a cancelled import left queued is dropped here, with
    // the files it still held.
    m_importQueue = std::make_shared<ImportQueue>();
    m_importFileDone = 0;
    m_importTotal = 0;
    m_importDone = 0;
    m_importPath.Clear();
    const std::string importFolder = GetImportFolder();
    const common::util::StringTable* files = m_importFiles.get();
    // A row is imported only when column 2 holds exactly "1"; without a table, or with fewer than
    // three columns, nothing is queued and the job gets an empty queue.
    for (size_t row = 0;
         files != nullptr && files->GetColumnCount() > kChosenColumn && row < files->GetRowCount(); ++row)
    {
        if (files->Get(kChosenColumn, row) != "1")
            continue;
        auto file = std::make_shared<common::file::File>(
            common::file::MakePath({importFolder, files->Get(kFileNameColumn, row), {}}));
        file->SetLogErrors(false);
        // Opened now so that its size can be added to m_importTotal, which GetImportProgress
        // divides by; errors of this open are not logged.
        file->privOpen(common::file::File::kModeRead);
        m_importTotal += file->GetSize();
        m_importQueue->push_back(std::move(file));
    }
    // Only the names of the list categories are passed, since home and work are not in
    // m_categories.
    std::set<std::string> taken;
    for (const std::unique_ptr<FavCat>& category : m_categories)
        taken.insert(category->GetCatName().c_str());
    // The callback runs on the pool thread for each temporary category, so the progress of every
    // file reaches OnFavImportProgressEvent, beside the job's own events.
    auto job = std::make_unique<FavoritesImportJob>(
        m_signalOwner, m_importQueue, common::file::MakePath({importFolder, "TMP", {}}), std::move(taken),
        [this](common::eventloop::Signal& progress)
        { progress.Connect(this, &Favorites::OnFavImportProgressEvent); });
    job->GetProgressSignal().Connect(this, &Favorites::OnFavImportProgressEvent);
    auto request = std::make_unique<common::thread::JobRequest>(job.get(), &m_jobFinishedSignal);
    // On refusal the two unique pointers free the request and the job at return, and
    // m_importRunning stays false.
    if (!pool->StartJob(request.get()))
    {
        LOG_ERROR(common::debug::channels::Favorites, "Failed to start import.");
        return;
    }
    request.release(); // the pool frees it
    m_importJob = job.release(); // the end event hands it back
    m_importRunning = true;
}

void Favorites::CancelImport()
{
    common::thread::ScopedLock lock(InstanceLock());
    // m_importJob is non-null only while m_importRunning is set, so the flag guards the call.
    if (m_importRunning)
        m_importJob->Cancel();
}

void Favorites::OnFavImportProgressEvent(FavImportProgressEvent* event)
{
    common::thread::ScopedLock lock(InstanceLock());
    switch (event->kind)
    {
    case FavImportProgressEvent::kProgress:
        // total is the current file's size; each delta of bytes read is added both to the file's
        // count and to the run's, and negative values count as 0. E.g. deltas of 1000 and 500 on a
        // 4000-byte file leave m_importFileDone at 1500.
        m_importFileSize = static_cast<std::uint64_t>(std::max<std::int64_t>(event->total, 0));
        m_importFileDone += static_cast<std::uint64_t>(std::max<std::int64_t>(event->delta, 0));
        m_importDone += static_cast<std::uint64_t>(std::max<std::int64_t>(event->delta, 0));
        break;
    // Restarts the per-file count; the path it carries is what GetImportStatusText shows.
    case FavImportProgressEvent::kFileStarted:
        m_importPath = event->text;
        m_importFileDone = 0;
        break;
    case FavImportProgressEvent::kCategoryImported:
        if (!event->category)
            break;
        // A category that arrives after CancelImport, or after the run has ended, is not adopted,
        // even though its points were read.
        if (m_importRunning && !m_importJob->IsCancelled())
        {
            _AdoptImported(std::move(event->category));
            break;
        }
        // After a cancel or an unload the category is dropped, as a cancelled reader drops it.
        {
            // The path is read before the reset because the category object is gone after it.
            const std::string fileName = event->category->GetPath().c_str();
            event->category.reset();
            common::file::RemoveFile(fileName);
        }
        break;
    default:
        break;
    }
}

bool Favorites::_IsNameTaken(const std::string& name) const
{
    const Utf8String text(name.c_str());
    if (GetCategory(text) != nullptr || common::file::Exists(_GetCategoryPath(text)))
        return true;
    // Besides the lookup and the folder, every list category's own name is compared directly, so
    // each category in m_categories counts as taken.
    return std::any_of(m_categories.begin(), m_categories.end(),
                       [&text](const std::unique_ptr<FavCat>& category)
                       { return category->GetCatName() == text; });
}

void Favorites::_AdoptImported(std::unique_ptr<FavCat> category)
{
    // A category that took the name meanwhile keeps it: the import takes the next free one.
    const std::string base = category->GetCatName().c_str();
    // E.g. with "Shops" and "Shops1" taken, the loop tries "Shops1" and settles on "Shops2".
    std::string name = base;
    for (int i = 1; _IsNameTaken(name); ++i)
        name = base + std::to_string(i);
    const std::string fileName = category->GetPath().c_str();
    // Only a renamed category is reopened, to store its new name in its file; on failure it is
    // dropped and its file stays in the temporary folder.
    if (name != base && (!category->Open(fileName.c_str()) || !category->_StoreCatName(name.c_str())))
    {
        LOG_VARS(common::debug::channels::Favorites, common::debug::LevelError,
                 "Failed to rename imported category.", fileName, name);
        return;
    }
    // The temporary category object is let go before its file is copied and deleted; the folder's
    // copy is opened anew below.
    category.reset();
    const std::string dest = _GetCategoryPath(name.c_str());
    if (!common::file::Copy(dest, fileName))
    {
        // Nothing was copied: the folder gets no category, the import stays in the temporary folder.
        LOG_VARS(common::debug::channels::Favorites, common::debug::LevelError,
                 "Failed to copy category from temp dir.", dest, fileName);
        // Removes whatever the failed copy may have left at the destination.
        common::file::RemoveFile(dest);
        return;
    }
    // A temporary file that cannot be deleted is only logged; the category is still adopted.
    if (!common::file::RemoveFile(fileName))
        LOG_VARS(common::debug::channels::Favorites, common::debug::LevelError,
                 "Failed to delete temp category.", fileName);
    auto imported = std::make_unique<FavCat>(m_signalOwner);
    // A copy that does not open stays in the folder unregistered, to be opened by the next Load.
    if (imported->Open(dest.c_str()))
        _RegisterCategory(std::move(imported));
}

void Favorites::OnImportJobFinished(common::thread::JobFinishedEvent* event)
{
    common::thread::ScopedLock lock(InstanceLock());
    // An end event of another job, or one that arrives once the run is already closed, is ignored.
    if (!m_importRunning || event->GetJob() != m_importJob)
        return;
    m_importRunning = false;
    // A cancelled import keeps the rest of its queue for the next start to drop; a finished one tells
    // the GUI.
    const bool cancelled = m_importJob->IsCancelled();
    if (!cancelled)
        m_importQueue->clear();
    // The job's destructor runs here, on the model's thread, after the events it published have
    // been handled; its retired categories go with it.
    delete event->TakeJob();
    m_importJob = nullptr;
    // Sorts and numbers the categories that _AdoptImported registered during the run.
    rebuildMap();
    if (!cancelled)
        ReportChange(kImportFinishedProperty);
}

std::string Favorites::GetImportStatusText() const
{
    common::thread::ScopedLock lock(InstanceLock());
    // Also "Finished." when nothing was queued, since m_importTotal is then 0.
    if (m_importTotal == 0 || m_importDone >= m_importTotal)
        return TranslationDomain::TranslateGlobal("Finished.");
    if (m_importPath.IsEmpty())
        return TranslationDomain::TranslateGlobal("Importing...");
    Utf8String name = m_importPath;
    // Keeps only the file name of the current path.
    name.ToFileName();
    return name.c_str();
}

int Favorites::GetImportProgress() const
{
    common::thread::ScopedLock lock(InstanceLock());
    // Nothing queued counts as done, which also avoids a division by zero.
    if (m_importTotal == 0)
        return 100;
    // E.g. 1000 of 4000 bytes gives 25; the cap holds the value at 100 should the deltas exceed
    // the sizes counted at start.
    return static_cast<int>(std::min<std::uint64_t>(100, m_importDone * 100 / m_importTotal));
}

void Favorites::_DrainImport()
{
    {
        common::thread::ScopedLock lock(InstanceLock());
        if (!m_importRunning)
            return;
        // The lock is left before waiting, so that the handlers on the model's thread, which take
        // it, can run.
        m_importJob->Cancel();
    }
    // The job's last events and its end are on their way to the model's thread: they are handled
    // before the model goes, so that none of them outlives it.
    auto* thread = dynamic_cast<common::thread::Thread*>(m_signalOwner);
    // Only the model's own thread, with an event loop, can step that loop; any other thread polls
    // every 5 ms while the model's thread handles the events.
    const bool onOwner =
        thread != nullptr && thread->GetEventLoop() != nullptr && std::this_thread::get_id() == m_modelThread;
    for (;;)
    {
        {
            common::thread::ScopedLock lock(InstanceLock());
            if (!m_importRunning)
                return;
        }
        // Handles pending events here, among them the end event that clears m_importRunning and
        // ends the loop.
        if (onOwner)
            thread->GetEventLoop()->Step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace velmarlib::favorites
