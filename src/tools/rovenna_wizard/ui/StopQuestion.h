#pragma once

class wxWindow;

// Asks whether to stop ("MB_TEXT_Q_INSTEND"): the installation or removal under way, or the wizard
// before it has started. Its Yes throws work away, so No is the default button that Return presses.
// True when the user answered Yes.
bool AskToStop(wxWindow* owner);
