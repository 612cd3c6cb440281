// The frames the page bridge sends over its Unix socket, between the UI process and the extension in the
// web process. Both sides send requests and answer them; a side waiting for an answer serves the other
// side's requests meanwhile, so calls nest both ways. Every request carries an id that its answer repeats.
//
// Frame: u32 length of the rest, u8 type, u32 id, then the body (little-endian throughout):
//   Call     u64 target, u8 op, string name, value args (an array)   -> Return value | Error string
//   Return   value
//   Error    string
//   Release  u8 side, u64 handle                                     (no answer)
//   Globals  u64 page id, u8 main frame, string uri, value window    -> Return array of [name, object]...
// Values: u8 kind (Method: a Get's answer for a member that is called), then for Bool u8, Number f64, String
// string, Array u32 count + values, Host / Page objects u64 handle. Strings are u32 length + UTF-8.
//
// Objects cross as handles. A host object (C++, behind IDispatch) is numbered by the UI process and
// stands in the page as a wrapper whose members resolve by name into calls; a page object (a script
// object or function) is numbered by the extension and reaches C++ as an IDispatch proxy. Each time a
// handle crosses counts one reference, given back by one Release.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::html::wire {

enum class FrameType : std::uint8_t { Call = 1, Return = 2, Error = 3, Release = 4, Globals = 5 };
// Post: a method call whose caller goes on without waiting; nothing is answered, and a failure is logged.
enum class CallOp : std::uint8_t { Get = 1, Call = 2, Put = 3, Post = 4 };
enum class Side : std::uint8_t { Host = 1, Page = 2 };

struct Value {
    // Method answers a Get of a name that is a method: the page then calls it by name.
    enum class Kind : std::uint8_t {
        Undefined = 0,
        Null,
        Bool,
        Number,
        String,
        Array,
        HostObject,
        PageObject,
        Method
    };
    Kind kind = Kind::Undefined;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::uint64_t handle = 0;

    static Value Undefined() { return {}; }
    static Value Null() { return Make(Kind::Null); }
    static Value Bool(bool b) {
        Value v = Make(Kind::Bool);
        v.boolean = b;
        return v;
    }
    static Value Number(double n) {
        Value v = Make(Kind::Number);
        v.number = n;
        return v;
    }
    static Value String(std::string s) {
        Value v = Make(Kind::String);
        v.text = std::move(s);
        return v;
    }
    static Value Array(std::vector<Value> items) {
        Value v = Make(Kind::Array);
        v.items = std::move(items);
        return v;
    }
    static Value Object(Kind kind, std::uint64_t handle) {
        Value v = Make(kind);
        v.handle = handle;
        return v;
    }

private:
    static Value Make(Kind kind) {
        Value v;
        v.kind = kind;
        return v;
    }
};

// Builds one frame.
class Writer {
public:
    Writer(FrameType type, std::uint32_t id);
    Writer& U8(std::uint8_t v);
    Writer& U32(std::uint32_t v);
    Writer& U64(std::uint64_t v);
    Writer& F64(double v);
    Writer& Str(std::string_view s);
    Writer& Val(const Value& v);
    // The finished frame, length filled in.
    const std::string& Frame();

private:
    std::string m_bytes;
};

// Reads one frame's body (after the length); every read fails softly (ok() turns false) past the end.
class Reader {
public:
    explicit Reader(std::string_view body);
    FrameType Type() const { return m_type; }
    std::uint32_t Id() const { return m_id; }
    std::uint8_t U8();
    std::uint32_t U32();
    std::uint64_t U64();
    double F64();
    std::string Str();
    Value Val(int depth = 0);
    bool Ok() const { return m_ok; }

private:
    bool Take(void* out, std::size_t n);
    std::string_view m_body;
    std::size_t m_pos = 0;
    FrameType m_type = FrameType::Error;
    std::uint32_t m_id = 0;
    bool m_ok = true;
};

// Blocking socket I/O of whole frames. ReadFrame gives the body after the length; false on end or error.
bool WriteFrame(int fd, const std::string& frame);
bool ReadFrame(int fd, std::string& body);

// Looks for input on the socket for a short while before the caller sleeps until it comes: the other side
// answers most requests within a few tens of microseconds, and a sleep and a wake-up in the kernel cost
// more than that. True when input is there. Looks only once where the process may run on one processor alone,
// where looking longer would only hold the other side back.
bool LookForInputBeforeSleeping(int fd);

// Largest frame either side accepts.
inline constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

} // namespace platform::html::wire
