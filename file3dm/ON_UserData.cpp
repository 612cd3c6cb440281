/*
 * Plain user data reads and writes no payload and reports success, while data of an unknown class
 * keeps its raw chunk content and CRC from reading and passes both back on writing.
 */
#include "file3dm/ON_UserData.h"

#include "file3dm/ON_BinaryArchive.h"

bool ON_UserData::GetDescription(platform::WString& description) {
    description.clear();
    return false;
}

bool ON_UserData::Read(ON_BinaryArchive&) {
    return true;
}
bool ON_UserData::Write(ON_BinaryArchive&) const {
    return true;
}

bool ON_UnknownUserData::Read(ON_BinaryArchive& archive) {
    m_source_chunk_length_size = archive.SizeofChunkLength();
    return archive.ReadRawChunkContent(m_data, &m_data_crc);
}

bool ON_UnknownUserData::Write(ON_BinaryArchive& archive) const {
    return archive.WriteRawChunkContent(m_data, m_data_crc);
}
