/*
 * Keeps per-thread depth and visit counters for WalkDepth guards: the outermost guard resets them,
 * each guard adds one level and one visit, and its destructor gives back only the level.
 */
#include "libs/gui/widget/WalkDepth.h"

#include "libs/common/debug/Log.h"

namespace gui::widget
{

namespace
{
thread_local int t_depth = 0;
thread_local std::int64_t t_visits = 0;
thread_local bool t_reported = false;
} // namespace

WalkDepth::WalkDepth()
{
    // Counters restart only when no walk is active, so visits add up over a whole walk.
    if (t_depth == 0)
    {
        t_visits = 0;
        t_reported = false;
    }
    ++t_depth;
    ++t_visits;
    m_ok = t_depth <= kMaxDepth && t_visits <= kMaxVisits;
    // t_reported limits the log to one line per walk.
    if (!m_ok && !t_reported)
    {
        t_reported = true;
        LOG_ERROR(
            common::debug::channels::Dialogs,
            "Control tree walk cut short after %d visits at depth %d: the controls loop or nest too deep") %
            t_visits % t_depth;
    }
}

WalkDepth::~WalkDepth()
{
    --t_depth;
}

} // namespace gui::widget
