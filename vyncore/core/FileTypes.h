// The table of file types by extension: the formats that can be opened, imported or exported.
#pragma once

#include "platform/Text.h"

namespace core {

// 0 no known type, 1 3DM, 2 IGES, 3 SAT, 4 STEP, 5 OBJ, 6 STL, 7 3DS, 8 LWO, 9 FBX, 10 SKP,
// 11 Illustrator/EPS/PDF.
int GetFileTypeFromExtension(platform::WStringView path);
// True for the types that can be opened or imported: 1, 2, 3, 4 and 11.
bool IsOpenableFileType(int fileType);
bool IsOpenableFile(platform::WStringView path);

} // namespace core
