// Reading 3DM models into the document: open (the file becomes the document), import (its objects are
// added) and paste (a memory block, imported).
//
// The archive is read and converted completely before the document is touched. When the file cannot be
// opened or is not a readable 3DM archive, the call answers false with a message and the document, its
// styles, units and current file stay as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/StyleList.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeometryDatabase;
class GeomObjectBase;
class ON_BinaryArchive;
class ONX_Model;

// A layer as a document style: its name and colour (0xRRGGBB), and the layer's visibility and lock.
struct Read3dmStyle {
    platform::WString name;
    std::uint32_t color = 0;
    bool hidden = false;
    bool locked = false;
};

// What a read did, for the caller to report. `error` is set when the read failed; the counts tell what was
// left out of a read that succeeded.
struct Read3dmReport {
    std::string error;
    // Objects the document could not represent or whose geometry could not be converted.
    int unconvertedObjects = 0;
    // Records the archive reader had to skip because they were damaged. Not 0: the file was read in part,
    // so saving over it without asking would lose what could not be read.
    int damagedRecords = 0;
    // One line per object left out: its index in the object table, its kind and why.
    std::vector<std::string> messages;
    // Objects left out by kind ("mesh", "SubD", ...): on open they stay in the file's retained model and
    // are saved back; an import drops them.
    std::map<std::string, int> leftOutKinds;
    // The notice the user was given about them (empty when nothing was left out).
    std::string notice;
};

// Everything a read hands back besides the objects it added.
struct Read3dmResults {
    std::vector<CComClassPtr<GeomObjectBase>>* objects = nullptr;
    std::vector<Read3dmStyle>* styles = nullptr;
    // The model's construction plane (the world frame when it has none).
    BaseParamPlane<double>* constructionPlane = nullptr;
    Read3dmReport* report = nullptr;
    // Import: scale the objects from the file's units to the document's (when the document has units).
    bool scaleToDocumentUnits = true;
};

// Reads the file at `path` (UTF-16) into the document. Open mode (import off): on success the document is
// emptied and takes the file's objects, units and styles, and the retained model keeps what the document
// does not represent. Import: the objects are added, scaled to the document's units when asked for.
bool Read3dmFile(GeometryDatabase& database, platform::WStringView path, bool import,
                 const Read3dmResults& results = {});
// The same on the process document.
bool Read3dmFile(platform::WStringView path, bool import, const Read3dmResults& results = {});
// A 3DM archive in memory (a clipboard block); always read with an empty path and without the program's
// user table.
bool Read3dmMemory(GeometryDatabase& database, const void* block, std::size_t size, bool import,
                   const Read3dmResults& results = {});
// Reads a whole archive (positioned at its start) the same way; `path` locates background images.
bool Read3dmArchive(GeometryDatabase& database, ON_BinaryArchive& archive, platform::WStringView path,
                    bool import, bool open, const Read3dmResults& results = {});
// Converts a model that was read already. The document changes only when the answer is true.
bool Read3dmModel(GeometryDatabase& database, ONX_Model& model, platform::WStringView path, bool import,
                  bool open, const Read3dmResults& results = {});

// The layers of a template file as styles, appended to `styles`. False (nothing appended) when the file
// cannot be read.
bool ReadStylesFromTemplate(platform::WStringView path, std::vector<Read3dmStyle>& styles,
                            std::string* error = nullptr);
// The same as table styles, for the style table's template reader (StyleServices::readStylesFromTemplate).
bool ReadStylesFromTemplate(platform::WStringView path, StyleVector& styles, std::string* error = nullptr);
