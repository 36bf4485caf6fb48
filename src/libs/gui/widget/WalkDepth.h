#pragma once

namespace gui::widget
{

// Bounds the recursive walks over the control tree (layout, drawing, loading, cloning...). Controls
// refer to each other by id, so an archive or data row can make a tree loop back on itself; a walk
// deeper than kMaxDepth stops there instead of exhausting the stack. One counter per thread: the GUI
// runs on one thread.
class WalkDepth
{
public:
    static constexpr int kMaxDepth = 100;

    WalkDepth() : m_ok(++s_depth <= kMaxDepth) {}
    ~WalkDepth() { --s_depth; }
    WalkDepth(const WalkDepth&) = delete;
    WalkDepth& operator=(const WalkDepth&) = delete;

    // False when this level is beyond the limit: the walk must not go further.
    explicit operator bool() const { return m_ok; }

private:
    static thread_local int s_depth;
    bool m_ok;
};

} // namespace gui::widget
