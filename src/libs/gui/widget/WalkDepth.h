#pragma once

#include <cstdint>

namespace gui::widget
{

// Bounds the recursive walks over the control tree (layout, drawing, loading, cloning...). Controls
// refer to each other by id, so an archive or a data row can make a tree loop back on itself or share
// parts many times over. A walk may go kMaxDepth levels deep and visit kMaxVisits widgets from its
// outermost level; beyond that it stops (logged once per walk) instead of exhausting the stack or
// running for ever. The counters are per thread: the GUI runs on one thread.
class WalkDepth
{
public:
    static constexpr int kMaxDepth = 100;
    static constexpr std::int64_t kMaxVisits = 200000;

    WalkDepth();
    ~WalkDepth();
    WalkDepth(const WalkDepth&) = delete;
    WalkDepth& operator=(const WalkDepth&) = delete;

    // False when this level is beyond the limits: the walk must not go further.
    explicit operator bool() const { return m_ok; }

private:
    bool m_ok;
};

} // namespace gui::widget
