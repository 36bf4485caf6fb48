/*
 * Runs the import on the pool thread. Each Step takes the front file of the shared queue, builds a
 * category for it in the temporary folder under a free name, reads the file into it and publishes
 * it to the favourites. Cancel reaches the running reader through m_current, which m_lock guards.
 * Categories whose file failed stay in m_retired until the job is destroyed.
 */
#include "velmarlib/favorites/FavoritesImportJob.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/thread/ScopedLock.h"
#include "velmarlib/favorites/FavCat.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"

namespace velmarlib::favorites
{

FavoritesImportJob::FavoritesImportJob(common::eventloop::NotifiedBase* owner,
                                       std::shared_ptr<ImportQueue> queue, std::string tmpDir,
                                       std::set<std::string> takenNames, ConnectProgress connectProgress)
    : m_progress(owner), m_queue(std::move(queue)), m_owner(owner), m_tmpDir(std::move(tmpDir)),
      m_takenNames(std::move(takenNames)), m_connectProgress(std::move(connectProgress))
{
}

FavoritesImportJob::~FavoritesImportJob() = default;

void FavoritesImportJob::_Retire()
{
    if (m_temporary)
        m_retired.push_back(std::move(m_temporary));
}

bool FavoritesImportJob::Step()
{
    // Returning false ends the job: on cancel, on an empty queue or on a failed file, which then
    // stays at the front of the queue.
    if (IsCancelled() || m_queue->empty())
        return false;
    const std::shared_ptr<common::file::File> file = m_queue->front();
    if (ImportFromFile(file) < 0)
        return false;
    // A file leaves the queue only once it has imported, also when it held no point.
    m_queue->pop_front();
    m_progress.Publish(new FavImportProgressEvent(FavImportProgressEvent::kFileStarted, 0, 0));
    return true;
}

bool FavoritesImportJob::Cancel()
{
    // The lock keeps ImportFromFile from setting or clearing m_current during the call.
    common::thread::ScopedLock lock(m_lock);
    if (m_current != nullptr)
        m_current->SetImporting(false);
    m_cancelled.store(true, std::memory_order_release);
    return true;
}

std::string FavoritesImportJob::_FreeName(const common::string::Utf8String& path)
{
    const std::string base(
        common::file::RemoveExtension(common::file::SplitFileName(path.ToStringRef()).name).view());
    // E.g. "Shops.gpx" with "Shops" taken gives "Shops1"; the name is reserved so that a later
    // file of the same base name gets another.
    std::string name = base;
    for (int i = 1; m_takenNames.count(name) != 0; ++i)
        name = base + std::to_string(i);
    m_takenNames.insert(name);
    return name;
}

int FavoritesImportJob::ImportFromFile(const std::shared_ptr<common::file::File>& file)
{
    const common::string::Utf8String path(file->GetPath());
    const std::string name = _FreeName(path);
    if (IsCancelled())
        return -1;
    if (!common::file::CreateDirPath(m_tmpDir))
    {
        LOG_VARS(common::debug::channels::Favorites, common::debug::LevelError,
                 "Failed to create temp import directory.", m_tmpDir);
        return -1;
    }
    m_temporary = std::make_unique<FavCat>(m_owner);
    m_temporary->SetPath(common::file::MakePath({m_tmpDir, name, {}}).c_str());
    // A category that is not filled leaves no file behind.
    if (!m_temporary->_CreateTables() || IsCancelled())
    {
        const std::string fileName = m_temporary->GetPath().c_str();
        m_temporary.reset();
        common::file::RemoveFile(fileName);
        return -1;
    }
    // Connected before the read, so the favourites hear the progress of this file.
    if (m_connectProgress)
        m_connectProgress(m_temporary->GetProgressSignal());
    {
        common::thread::ScopedLock lock(m_lock);
        // Set under m_lock, so a Cancel sees either no reader or this one.
        m_current = m_temporary.get();
        // A cancel that came before the reader starts still stops it.
        m_current->SetImporting(!IsCancelled());
    }
    bool complete = true;
    const int result = FavCat::Import(*m_temporary, file, complete);
    {
        common::thread::ScopedLock lock(m_lock);
        // Cleared before the category is retired or handed off, so Cancel never reaches it
        // afterwards.
        m_current = nullptr;
    }
    if (result <= 0)
    {
        // The category's file stays in the temporary folder when the file held no point.
        _Retire();
        // A failed file, or one that broke off with no point, stops the job; a complete file with
        // no point returns 0 and the job goes on.
        return result < 0 || !complete ? -1 : 0;
    }
    auto event = new FavImportProgressEvent(FavImportProgressEvent::kCategoryImported, 0, 0);
    // Ownership moves to the event; the favourites adopt or drop the category on their thread.
    event->category = std::move(m_temporary);
    m_progress.Publish(event);
    // A file that broke off keeps the points read before, and still ends the import.
    return complete ? result : -1;
}

} // namespace velmarlib::favorites
