// A named block of shared memory (shm_open, mode 0600) that several processes map. The creator removes
// the name when it is destroyed; openers keep their mapping until they go. Names are per user (another
// user's block of the same name is another block), and a block that is not this user's own, or that
// others may read or write, is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The system name of a block: the user id in front of the given name ("/vyn_x" becomes "/u1000_vyn_x").
std::string PerUserSharedMemoryName(const std::string& name);

// True when the open block is owned by this user with mode 0600 (nobody else can have planted or read it).
bool IsPrivateSharedMemory(int fd);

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
