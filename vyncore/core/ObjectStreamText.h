// Wide-text value forms of the factory state text: counted strings, doubles exact to the bit with their
// value for the reader's eye, points and object ids. Text is UTF-16, one code unit per stream character.
// Malformed text throws serialize_error.
#pragma once

#include <istream>
#include <map>
#include <ostream>

#include "com/Guid.h"
#include "com/Unknown.h"
#include "core/SerializeError.h"
#include "geometry/BasePoint3D.h"
#include "platform/Text.h"

class GeomObjectBase;
struct IVynGeomObject;

// The length in decimal, one blank, the characters.
void WriteLengthPrefixedString(std::wostream& out, platform::WStringView text);
// A decimal length, one separator character, then that many characters (none for a length of 0).
void ReadCountedString(std::wistream& in, platform::WString& text);
// Reads the length and skips the separator and the characters.
void SkipCountedString(std::wistream& in);

// The double's 64 bits as one hexadecimal integer, a blank, then "(value)"; the stream is decimal again
// afterwards.
void WriteDoubleText(std::wostream& out, double value);
// The double from the hexadecimal bits; the parenthesised value is read and ignored.
double ReadDoubleText(std::wistream& in);
// Three doubles separated by blanks.
void WritePointText(std::wostream& out, const Point3d& point);
Point3d ReadPointText(std::wistream& in);

// The object's id as a GUID in braces (GUID_NULL for null).
void WriteObjectIdText(std::wostream& out, const GeomObjectBase* object);

// Old id to the new id and the object that took its place (copies, pasted or re-created objects).
struct MappedObjectId {
    GUID id;
    GeomObjectBase* object = nullptr;
};
using ObjectIdMap = std::map<GUID, MappedObjectId>;

// Reads one token as a GUID (serialize_error when it is not one). A map entry for the id replaces the id
// and gives the object. The id goes to id (when given). When an object is asked for and the map gave none,
// the document is searched: 2 when it has no such object, else 0 with a reference to its script face.
int ReadObjectIdText(std::wistream& in, const ObjectIdMap* map, IVynGeomObject** object, GUID* id);
