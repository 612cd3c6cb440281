#include "core/VynMain.h"

// Start-up, main loop and shutdown are built here.
int VynMain(void*, const char*, int) { return 0; }
