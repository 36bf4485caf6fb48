/*
 * Keeps one run's shared record behind a single mutex: the token that names the run's files on the
 * target, a flag for "the target changed", and a list of paths that failed copies may have left.
 * Each method takes the lock once. A read and the clear that follows it therefore cannot be split
 * by another job thread.
 */
#include "tools/rovenna_wizard/tasks/TargetChangeLog.h"

#include "tools/rovenna_wizard/tasks/TargetJournal.h"

#include <algorithm>
#include <utility>

TargetChangeLog::TargetChangeLog() : m_token(TargetJournal::NewToken()) {}

void TargetChangeLog::BeginRun()
{
    // The token is made before locking, so the lock is held only for the swap.
    std::string token = TargetJournal::NewToken();
    std::lock_guard lock(m_mutex);
    m_token = std::move(token);
}

std::string TargetChangeLog::Token() const
{
    // Returns a copy made under the lock, so a concurrent BeginRun cannot hand back a
    // half-replaced string.
    std::lock_guard lock(m_mutex);
    return m_token;
}

std::string TargetChangeLog::PartialName(const std::string& path) const
{
    return TargetJournal::PartialName(path, Token());
}

std::string TargetChangeLog::AsideName(const std::string& path) const
{
    return TargetJournal::AsideName(path, Token());
}

void TargetChangeLog::MarkChanged()
{
    std::lock_guard lock(m_mutex);
    m_changed = true;
}

bool TargetChangeLog::TakeChanged()
{
    std::lock_guard lock(m_mutex);
    // Reading and clearing under one lock means a MarkChanged from another thread either comes
    // first and is returned, or comes after and stays set.
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

void TargetChangeLog::RestoreChanged()
{
    MarkChanged();
}

void TargetChangeLog::AddLeftover(const std::string& targetPath)
{
    std::lock_guard lock(m_mutex);
    // A path is listed once, however often its copy fails.
    if (std::find(m_leftovers.begin(), m_leftovers.end(), targetPath) == m_leftovers.end())
    {
        m_leftovers.push_back(targetPath);
    }
}

void TargetChangeLog::RemoveLeftover(const std::string& targetPath)
{
    std::lock_guard lock(m_mutex);
    m_leftovers.erase(std::remove(m_leftovers.begin(), m_leftovers.end(), targetPath), m_leftovers.end());
}

std::vector<std::string> TargetChangeLog::TakeLeftovers()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_leftovers, {});
}

bool TargetChangeLog::HasLeftovers() const
{
    std::lock_guard lock(m_mutex);
    return !m_leftovers.empty();
}
