// A named block of shared memory (shm_open, mode 0600) that several processes map. The creator removes
// the name when it is destroyed; openers keep their mapping until they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedMemorySection {
public:
    // Creates the block of that name and size (a stale block of the name, left by a dead process whose id
    // was reused, is replaced). Null when it cannot be made or mapped.
    static std::unique_ptr<SharedMemorySection> Create(const std::string& name, std::size_t size);
    // Opens an existing block, which must be at least size bytes; null otherwise.
    static std::unique_ptr<SharedMemorySection> Open(const std::string& name, std::size_t size);

    SharedMemorySection(const SharedMemorySection&) = delete;
    SharedMemorySection& operator=(const SharedMemorySection&) = delete;
    ~SharedMemorySection();

    std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    SharedMemorySection(std::uint8_t* data, std::size_t size, std::string name, bool creator)
        : m_data(data), m_size(size), m_name(std::move(name)), m_creator(creator) {}

    std::uint8_t* m_data;
    std::size_t m_size;
    std::string m_name;
    bool m_creator;
};

} // namespace platform
