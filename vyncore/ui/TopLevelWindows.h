// The program's top-level windows as a whole.
#pragma once

// Destroys the main window, then every other window of this thread still alive, in creation order.
void DestroyAllWindows();
