/*
 * Keeps the current standard cursor in a file-level variable, starting at the arrow, and hands
 * each change to an optional presenter function that can be replaced at any time.
 */
#include "libs/platform/Cursor.h"

namespace platform
{

namespace
{

StandardCursor g_cursor = StandardCursor::Arrow;
CursorPresenter g_presenter = nullptr;

} // namespace

void SetStandardCursor(StandardCursor cursor)
{
    g_cursor = cursor;
    if (g_presenter != nullptr)
        g_presenter(cursor);
}

StandardCursor GetStandardCursor()
{
    return g_cursor;
}

CursorPresenter SetCursorPresenter(CursorPresenter presenter)
{
    const CursorPresenter previous = g_presenter;
    g_presenter = presenter;
    return previous;
}

} // namespace platform
