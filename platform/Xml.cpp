/*
 * Reads a whole file and lets pugixml parse the bytes; error ends up empty on success and
 * describes the failure otherwise.
 */
#include "platform/Xml.h"

#include "platform/Files.h"

namespace platform {

bool LoadXmlFile(WStringView path, pugi::xml_document& document, std::string& error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = "cannot read " + ToUtf8(path);
        return false;
    }
    pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
    if (!result) {
        error = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        // pugixml keeps what it parsed before the error, so the partial tree is dropped.
        document.reset();
        return false;
    }
    error.clear();
    return true;
}

} // namespace platform
