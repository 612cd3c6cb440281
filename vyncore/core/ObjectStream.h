// Constants of the object stream's block layout and record ids.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t kObjectStreamMagic = 0x49D5921A;
inline constexpr std::uint32_t kObjectStreamVersion = 1;
// Magic, version, compressed size, uncompressed size.
inline constexpr std::size_t kObjectStreamHeaderSize = 16;
// Record id (uint16) and payload length (uint32).
inline constexpr std::size_t kObjectStreamRecordHeaderSize = 6;

enum ObjectStreamRecord_Type : std::uint16_t {
    ObjectStreamRecord_Curve = 1,
    ObjectStreamRecord_BRep = 2,
    ObjectStreamRecord_PointObject = 3,
    ObjectStreamRecord_ConstructionLine = 4,
    ObjectStreamRecord_Attributes = 20,
    ObjectStreamRecord_History = 21,
    ObjectStreamRecord_FaceSourceIds = 22,
    ObjectStreamRecord_Style = 23,
    ObjectStreamRecord_ConstructionPlane = 30,
};
