/*
 * Creates or opens named blocks and maps them for reading and writing for the lifetime of an
 * object. Both paths derive the per-user name, settle the block's mode and size before mapping,
 * and close the descriptor at once, since a mapping stays valid without it. The object then owns
 * the mapping and, if it created the block, the name as well.
 */
#include "platform/SharedMemorySection.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::uint8_t* Map(int fd, std::size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
}

} // namespace

std::string PerUserSharedMemoryName(const std::string& name) {
    // The leading slash is optional: "vyn_x" and "/vyn_x" name the same block.
    const std::string bare = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    return "/u" + std::to_string(::geteuid()) + "_" + bare;
}

bool IsPrivateSharedMemory(int fd) {
    struct stat st;
    // The mask drops the file type but keeps all permission bits, so 0640 and 0400 both fail.
    return fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600;
}

std::unique_ptr<SharedMemorySection> SharedMemorySection::Create(const std::string& plainName,
                                                                 std::size_t size) {
    const std::string name = PerUserSharedMemoryName(plainName);
    // Removes only the name: processes that still map the old block keep it, and the exclusive
    // create below makes a new one.
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::uint8_t* data =
        fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 ? Map(fd, size) : nullptr;
    close(fd);
    if (!data) {
        shm_unlink(name.c_str());
        return nullptr;
    }
    return std::unique_ptr<SharedMemorySection>(new SharedMemorySection(data, size, name, true));
}

std::unique_ptr<SharedMemorySection> SharedMemorySection::Open(const std::string& plainName,
                                                               std::size_t size) {
    const std::string name = PerUserSharedMemoryName(plainName);
    int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return nullptr;
    struct stat st;
    std::uint8_t* data = nullptr;
    // A larger block is accepted, but only the requested size is mapped; a smaller one would fault
    // when accessed past its end.
    if (IsPrivateSharedMemory(fd) && fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= size)
        data = Map(fd, size);
    close(fd);
    if (!data)
        return nullptr;
    return std::unique_ptr<SharedMemorySection>(new SharedMemorySection(data, size, name, false));
}

SharedMemorySection::~SharedMemorySection() {
    munmap(m_data, m_size);
    if (m_creator)
        shm_unlink(m_name.c_str());
}

} // namespace platform
