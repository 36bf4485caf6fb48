#pragma once

// Registers the wizard's embedded images (the banner "IDB_BANNER", the icon "IDI_WIZARD") with the
// dialog layer; call once before the first dialog.
void RegisterWizardResources();
