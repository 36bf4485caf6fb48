#pragma once

namespace platform
{

// The standard cursors the system shows: the arrow, and the wait cursor over work that blocks the GUI.
enum class StandardCursor
{
    Arrow,
    Wait,
};

// Shows the cursor through the presenter the GUI installed; without one the choice is only kept.
// GUI thread.
void SetStandardCursor(StandardCursor cursor);
// The cursor shown last (the arrow before any was set).
StandardCursor GetStandardCursor();

// Shows a standard cursor on the screen: the GUI toolkit's, installed by the application.
using CursorPresenter = void (*)(StandardCursor cursor);
// Replaces the presenter (null: none) and returns the previous one.
CursorPresenter SetCursorPresenter(CursorPresenter presenter);

} // namespace platform
