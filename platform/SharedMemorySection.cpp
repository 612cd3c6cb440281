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

std::unique_ptr<SharedMemorySection> SharedMemorySection::Create(const std::string& name, std::size_t size) {
    shm_unlink(name.c_str());
    int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::uint8_t* data = ftruncate(fd, static_cast<off_t>(size)) == 0 ? Map(fd, size) : nullptr;
    close(fd);
    if (!data) {
        shm_unlink(name.c_str());
        return nullptr;
    }
    return std::unique_ptr<SharedMemorySection>(new SharedMemorySection(data, size, name, true));
}

std::unique_ptr<SharedMemorySection> SharedMemorySection::Open(const std::string& name, std::size_t size) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    struct stat st;
    std::uint8_t* data = nullptr;
    if (fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= size)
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
