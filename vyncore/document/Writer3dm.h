// Saving the document as a 3DM model: the objects with their attributes and the program's user data, the
// styles as layers, the units, the program's user table and everything the retained model kept from the
// file that was opened. Objects whose geometry has not changed since they were read are written from the
// records they were read from, so a save of an unchanged model loses nothing the reader understood.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"

class GeometryDatabase;
class ONX_Model;

struct Write3dmReport {
    std::string error;
    // Objects that could not be written (no 3DM form for their geometry).
    int unwrittenObjects = 0;
    // Retained records that could not be carried into the written archive version.
    int droppedRecords = 0;
    std::vector<std::string> messages;
    // The notice the user was given before the archive was written about what it leaves out (empty when
    // it keeps everything).
    std::string notice;
};

// Builds the model the document would be saved as.
bool Build3dmModel(const GeometryDatabase& database, ONX_Model& model, Write3dmReport* report = nullptr);
// Writes the document to `path` (UTF-16). The file is written beside the target under a temporary name
// and moved over it only when complete, so a failed save leaves an existing file as it was.
bool Write3dmFile(const GeometryDatabase& database, platform::WStringView path,
                  Write3dmReport* report = nullptr);
// The same for the process document.
bool Write3dmFile(platform::WStringView path, Write3dmReport* report = nullptr);
// The document as a 3DM archive in memory (clipboard copy).
bool Write3dmMemory(const GeometryDatabase& database, std::vector<std::uint8_t>& bytes,
                    Write3dmReport* report = nullptr);
