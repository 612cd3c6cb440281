// Loading XML files into a DOM (pugixml).
#pragma once

#include "platform/Text.h"

#include <pugixml.hpp>

#include <string>

namespace platform {

// Loads the file into the document; false with a description of the problem (the parser's message and
// byte offset, or why the file could not be read) when it fails.
bool LoadXmlFile(WStringView path, pugi::xml_document& document, std::string& error);

} // namespace platform
