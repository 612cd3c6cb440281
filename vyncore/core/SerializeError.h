// The one exception of the object stream: every malformed or truncated stream and every zlib failure.
#pragma once

#include <exception>

class serialize_error : public std::exception {
public:
    const char* what() const noexcept override { return "serialize_error"; }
};
