// What an opened 3DM file held beyond what the document represents, kept so that a save puts it back:
// the file's tables and settings, its unconverted objects with their attributes, the attributes and source
// records of every converted object, and the program's user table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "document/UserData3dm.h"
#include "file3dm/ONX_Model.h"
#include "file3dm/ON_3dmObjectAttributes.h"

class GeomObjectBase;

// One converted object: the record it came from and the document object made from it, with that
// object's revision stamp when it was made (a different stamp means the object changed since).
struct Retained3dmObject {
    std::shared_ptr<ON_Object> source;
    ON_3dmObjectAttributes attributes;
    const GeomObjectBase* object = nullptr;
    std::uint64_t revision = 0;
};

class Retained3dmModel {
public:
    // Tables, settings, properties, layers and user tables of the file; its object table holds only the
    // objects the document does not represent.
    ONX_Model m_model;
    bool m_hasModel = false;
    // Converted objects by object id (nil ids are not entered).
    std::map<ON_UUID, Retained3dmObject> m_converted;
    bool m_hasOwnUserTable = false;
    OwnUserTable m_ownUserTable;

    void Clear();
};

// The process-wide store, made on first use.
Retained3dmModel& GetRetained3dmModel();
// Empties it: on every 3DM open and whenever the document is emptied.
void ClearRetained3dmModel();
