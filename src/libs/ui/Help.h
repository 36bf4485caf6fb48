#pragma once

namespace platform::ui
{

// The framework's help handler, where the application's command map sends the help command (wxID_HELP,
// which F1 in a dialog sends): it would show the help of the dialog that asked, by its template id. The
// wizard ships no help file and no help viewer, so the request is only logged. UI thread only.
void OnHelp(int dialogId);

} // namespace platform::ui
