// The library's entry point, called by the launcher program.
#pragma once

extern "C" {
// instance: the module handle of the launcher (unused on this platform, may be null);
// commandLine: the narrow command line without the program name, arguments quoted as on Windows;
// showFlag: how the main window is first shown. Returns the process exit code.
int VynMain(void* instance, const char* commandLine, int showFlag);
}
