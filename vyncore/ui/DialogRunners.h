// The desktop dialogs behind the foundation's dialog hooks: the file chooser (with its filters and the
// read-only choice), the colour chooser (with the run's custom colours) and the assertion dialog, which
// runs on the UI thread (an assertion on another thread waits for it there).
#pragma once

// Installs the runners; called by the UI services on the UI thread.
void InstallDialogRunners();
