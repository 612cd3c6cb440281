// Options of a translator call. All-zero is the default the program uses.
#pragma once

struct HwImportOptions {
    // Nonzero: entities marked hidden (blanked) in the file are left out instead of marked.
    int m_iSkipHidden = 0;
};
