/*
 * Builds and parses the frames of the page bridge and moves them whole over a socket. A Writer
 * appends fields to one string behind four reserved bytes, and Frame fills these with the length,
 * ready for WriteFrame. On the other side ReadFrame strips the length and checks it, and a Reader
 * walks through the body with a position that only moves forward. Fields carry no names, so both
 * sides must write and read them in the same order. After a failed read the Reader yields zeros
 * and empty values, so a caller can read a whole request and check Ok once at the end.
 */
#include "platform/html/BridgeWire.h"

#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::html::wire {

Writer::Writer(FrameType type, std::uint32_t id) {
    // Room for the length, which is not known until the body is complete; Frame overwrites it.
    m_bytes.assign(4, '\0');
    U8(std::uint8_t(type));
    U32(id);
}

Writer& Writer::U8(std::uint8_t v) {
    m_bytes.push_back(char(v));
    return *this;
}
// Lowest byte first, whatever the machine's own order: 0x01020304 goes out as 04 03 02 01.
Writer& Writer::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
}
Writer& Writer::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        m_bytes.push_back(char((v >> (8 * i)) & 0xFF));
    return *this;
}
Writer& Writer::F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return U64(bits);
}
Writer& Writer::Str(std::string_view s) {
    U32(std::uint32_t(s.size()));
    m_bytes.append(s);
    return *this;
}
// Undefined, Null and Method are complete with their kind byte. An array writes its items by
// recursion, and Reader::Val has to take the same fields for a kind as are written here.
Writer& Writer::Val(const Value& v) {
    U8(std::uint8_t(v.kind));
    switch (v.kind) {
    case Value::Kind::Bool:
        return U8(v.boolean ? 1 : 0);
    case Value::Kind::Number:
        return F64(v.number);
    case Value::Kind::String:
        return Str(v.text);
    case Value::Kind::Array:
        U32(std::uint32_t(v.items.size()));
        for (const Value& item : v.items)
            Val(item);
        return *this;
    case Value::Kind::HostObject:
    case Value::Kind::PageObject:
        return U64(v.handle);
    default:
        return *this;
    }
}
const std::string& Writer::Frame() {
    // The length leaves out its own four bytes. A Release frame has type 1, id 4, side 1 and
    // handle 8 bytes, so it says 14 and is 18 bytes long. The returned string belongs to the
    // Writer and must be used before that goes.
    const std::uint32_t n = std::uint32_t(m_bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        m_bytes[i] = char((n >> (8 * i)) & 0xFF);
    return m_bytes;
}

Reader::Reader(std::string_view body) : m_body(body) {
    m_type = FrameType(U8());
    m_id = U32();
}

bool Reader::Take(void* out, std::size_t n) {
    // m_pos stays within the body, so the subtraction cannot wrap, while m_pos + n could for a
    // huge n. Once m_ok is false it stays false, and later reads give zeros without moving on.
    if (!m_ok || m_body.size() - m_pos < n) {
        m_ok = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, m_body.data() + m_pos, n);
    m_pos += n;
    return true;
}
std::uint8_t Reader::U8() {
    std::uint8_t v;
    Take(&v, 1);
    return v;
}
std::uint32_t Reader::U32() {
    unsigned char b[4];
    Take(b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}
std::uint64_t Reader::U64() {
    // The low half is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated.
    const std::uint64_t low = U32();
    return low | std::uint64_t(U32()) << 32;
}
double Reader::F64() {
    std::uint64_t bits = U64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
std::string Reader::Str() {
    const std::uint32_t n = U32();
    if (!m_ok || m_body.size() - m_pos < n) {
        m_ok = false;
        return {};
    }
    std::string s(m_body.substr(m_pos, n));
    m_pos += n;
    return s;
}
Value Reader::Val(int depth) {
    Value v;
    const auto kind = Value::Kind(U8());
    // The depth limit bounds the recursion: a value passed in at depth 0 may have 64 levels of
    // items below it. A refused value comes back as Undefined.
    if (!m_ok || depth > 64 || kind > Value::Kind::Method) {
        m_ok = false;
        return v;
    }
    v.kind = kind;
    switch (kind) {
    case Value::Kind::Bool:
        v.boolean = U8() != 0;
        break;
    case Value::Kind::Number:
        v.number = F64();
        break;
    case Value::Kind::String:
        v.text = Str();
        break;
    case Value::Kind::Array: {
        // The count comes from the other side, so no room is reserved for it. An item takes at
        // least one byte, so a count that is too large ends the loop when the body runs out.
        const std::uint32_t n = U32();
        for (std::uint32_t i = 0; i < n && m_ok; ++i)
            v.items.push_back(Val(depth + 1));
        break;
    }
    case Value::Kind::HostObject:
    case Value::Kind::PageObject:
        v.handle = U64();
        break;
    default:
        break;
    }
    return v;
}

namespace {
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n) {
        // A socket may take only part of the data, so the loop goes on from where the last write
        // stopped.
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}
bool ReadAll(int fd, char* p, std::size_t n) {
    while (n) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}
} // namespace

bool WriteFrame(int fd, const std::string& frame) {
    return WriteAll(fd, frame.data(), frame.size());
}

bool LookForInputBeforeSleeping(int fd) {
    // The processors this process may run on (a container or taskset may allow fewer than the machine has).
    static const bool manyProcessors = [] {
        cpu_set_t allowed;
        // When the mask cannot be read, the number of processors online decides instead. The
        // answer is worked out once and kept.
        return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) > 1
                                                                   : sysconf(_SC_NPROCESSORS_ONLN) > 1;
    }();
    constexpr auto kLookFor = std::chrono::microseconds(200);
    const auto start = std::chrono::steady_clock::now();
    pollfd input{fd, POLLIN, 0};
    for (;;) {
        // A timeout of 0 makes poll return at once. A hang-up or error also counts as ready, so
        // the caller goes on to find it by reading; a failed poll gives false.
        const int ready = poll(&input, 1, 0);
        if (ready != 0)
            return ready > 0;
        if (!manyProcessors || std::chrono::steady_clock::now() - start >= kLookFor)
            return false;
    }
}

bool ReadFrame(int fd, std::string& body) {
    unsigned char b[4];
    if (!ReadAll(fd, reinterpret_cast<char*>(b), 4))
        return false;
    const std::uint32_t n = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                            std::uint32_t(b[3]) << 24;
    // A body holds at least the type byte and the four bytes of the id. The upper bound is checked
    // before resize, so a wrong length cannot ask for up to 4 GB.
    if (n < 5 || n > kMaxFrameBytes)
        return false;
    body.resize(n);
    return ReadAll(fd, body.data(), n);
}

} // namespace platform::html::wire
