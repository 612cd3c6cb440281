// The factory state text ("V1"): a factory with the values of its set inputs as one wide text, and the
// readers that re-create a factory from it or merge it into one. Jobs to the factory process carry it,
// objects keep it as their history, crash reports show it.
//
//     <counted name> V1\n
//     <count>\n
//     per input: <counted input text>\n
// An input text is the type word, a blank, the counted input name, then the value (see the source).
#pragma once

#include <cstdint>
#include <istream>
#include <list>
#include <ostream>
#include <set>
#include <vector>

#include "core/ObjectStreamText.h"
#include "objectmodel/FactoryInterfaces.h"
#include "platform/Text.h"

class GeometryFactoryBase;
class GeomObjectBase;

// Readers' results.
inline constexpr int kStateTextRead = 0;
inline constexpr int kStateTextMalformed = 1;     // unreadable header, too few inputs, unknown factory
inline constexpr int kStateTextMissingObject = 2; // an object id neither in the map nor in the document

void WriteFactoryState(IVynGeometryFactory* factory, std::wostream& out,
                       const std::vector<GeomObjectBase*>* overrides = nullptr);
// The whole text as a string.
platform::WString FactoryStateText(IVynGeometryFactory* factory,
                                   const std::vector<GeomObjectBase*>* overrides = nullptr);
// One input text (without its count); false when the value cannot be written (a list of other items
// writes only its count).
bool WriteFactoryInputText(IVynGeometryFactoryInput* input, std::wostream& out,
                           const std::vector<GeomObjectBase*>* overrides = nullptr);

bool ReadFactoryStateHeader(std::wistream& in, platform::WString& name, std::uint32_t& version,
                            std::uint32_t& count);
int ReadFactoryInputs(std::wistream& in, std::uint32_t count, const ObjectIdMap* map,
                      std::list<ComPtr<IVynGeometryFactoryInput>>& inputs);
// Parses one input text; with input null nothing is made (only ids are collected).
int ReadFactoryInputText(std::wistream& in, const ObjectIdMap* map, IVynGeometryFactoryInput** input,
                         std::set<GUID>* ids);
// Makes the factory through the registry; 1 also for a name the registry does not know.
int ReadFactoryState(std::wistream& in, const ObjectIdMap* map, IVynGeometryFactory** factory);
// Merges the inputs into an existing factory (its own name is not compared); unchanged on failure.
int ReadFactoryStateInto(std::wistream& in, const ObjectIdMap* map, GeometryFactoryBase* factory);
// The ids named by the object and object-list inputs.
void CollectStateTextObjectIds(std::wistream& in, std::set<GUID>& ids);
void CollectStateTextObjectIds(platform::WStringView text, std::set<GUID>& ids);

// Text conversions between our UTF-16 strings and the wide streams (one code unit per character).
std::wstring ToStreamText(platform::WStringView text);
platform::WString FromStreamText(const std::wstring& text);
