// Types shared by the data-exchange translators: unit systems, object kind ids of their attributes,
// attribute ids and message kinds.
#pragma once

#include "kernel/IwTypes.h"

// Length unit systems of the translators. The order follows the IGES unit flags (1 inch ... 11
// microinches) less one, without the IGES "named in the file" flag 3.
enum HwUnits : int32_t {
    HW_UNITS_INCHES = 0,
    HW_UNITS_MILLIMETERS = 1,
    HW_UNITS_FEET = 2,
    HW_UNITS_MILES = 3,
    HW_UNITS_METERS = 4,
    HW_UNITS_KILOMETERS = 5,
    HW_UNITS_MILS = 6,
    HW_UNITS_MICRONS = 7,
    HW_UNITS_CENTIMETERS = 8,
    HW_UNITS_MICROINCHES = 9,
    HW_UNITS_NONE = 10,
};

// Status of a translator call: 1000 (IW_SUCCESS) or one of these.
enum HwStatus_Type : IwStatus {
    HW_ERR_FILE_NOT_FOUND = 2001, // missing or unreadable file
    HW_ERR_BAD_FILE = 2002,       // not a file of the translator's format, or damaged beyond use
    HW_ERR_NOTHING_READ = 2003,   // the file was read but gave no geometry
    HW_ERR_READER_FAILED = 2004,  // the reading process crashed, ran out of a limit or sent a damaged reply
};

// Kind ids of the translators' attribute classes.
enum HwAttributeKind_Type : uint32_t {
    HW_KIND_VECTOR_ATTRIBUTE = 12072,
    HW_KIND_STRING_ATTRIBUTE = 12951,
    HW_KIND_LONGS_ATTRIBUTE = 12953,
    HW_KIND_PRESENCE_ATTRIBUTE = 12960,
};

// Ids of the attributes the translators put on kernel objects.
enum HwAttributeId_Type : uint32_t {
    HW_ATTR_COLOR = 100,        // vector attribute: red, green, blue in 0..1
    HW_ATTR_ENTITY_NAME = 9501, // string attribute: the entity's name (UTF-8)
    HW_ATTR_IGES_LEVEL = 9503,  // longs attribute: the IGES level(s), first one is the level
    HW_ATTR_HIDDEN = 9510,      // presence attribute: the entity is hidden (blanked)
};

// Kinds of messages a translator reports.
enum HwMessageSeverity_Type : int32_t {
    HW_MSG_INFO = 0,
    HW_MSG_WARNING = 1,
    HW_MSG_ERROR = 2,
};
