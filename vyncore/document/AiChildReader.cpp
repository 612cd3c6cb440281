/*
 * Reads the paths of an Illustrator, EPS or PDF file into curve records, either in this process or
 * through a child process. For the child, ReadAiRecordsGuarded packs the path and scale into a
 * request, ServeAiRequest runs the same ReadAiRecords on the other side, and the result comes back
 * as a flat byte reply. Writer and reader of each message have to agree field by field, so a
 * change to one side needs the same change on the other.
 */
#include "document/AiChildReader.h"

#include <cstdio>
#include <filesystem>

#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/io/IwByteStream.h"

namespace {

// The whole file; the messages are the document reader's.
bool ReadBytes(platform::WStringView path, std::string& data, std::string* error) {
    data.clear();
    // The "e" asks for close-on-exec, so a program started while the file is open doesn't inherit
    // it.
    std::FILE* file = std::fopen(platform::ToUtf8(path).c_str(), "rbe");
    if (!file) {
        if (error)
            *error = "cannot open the file " + platform::ToUtf8(path);
        return false;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        data.append(buffer, n);
    // fread returns 0 both at the end and on an error. Only ferror tells them apart, and it has to
    // be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        if (error)
            *error = "cannot read the file " + platform::ToUtf8(path);
        return false;
    }
    return true;
}

// The reader's result as the reader program sends it: ok, message, notice, is-PDF flag, then the records.
void WriteAiReply(IwByteWriter& out, bool ok, const std::string& message, const std::string& notice, bool pdf,
                  const std::vector<AiCurveRecord>& records) {
    out.PutU8(ok ? 1 : 0);
    for (const std::string* text : {&message, &notice}) {
        out.PutU32(static_cast<std::uint32_t>(text->size()));
        out.PutBytes(text->data(), text->size());
    }
    out.PutU8(pdf ? 1 : 0);
    out.PutU32(static_cast<std::uint32_t>(records.size()));
    for (const AiCurveRecord& record : records) {
        out.PutU32(static_cast<std::uint32_t>(record.size()));
        for (const AiSegment& segment : record) {
            out.PutU8(segment.cubic ? 1 : 0);
            for (const AiPoint& p : segment.points) {
                out.PutF64(p.x);
                out.PutF64(p.y);
            }
        }
    }
}

bool ReadAiReply(const std::vector<std::uint8_t>& reply, bool& ok, std::string& message, std::string& notice,
                 bool& pdf, std::vector<AiCurveRecord>& records) {
    try {
        IwByteReader in(reply.data(), reply.size());
        ok = in.GetU8() != 0;
        for (std::string* text : {&message, &notice}) {
            const std::uint32_t n = in.GetCount(1);
            text->assign(reinterpret_cast<const char*>(in.Here()), n);
            in.Skip(n);
        }
        pdf = in.GetU8() != 0;
        // The arguments of GetCount are the fewest bytes one element takes: 1 for a character, 4
        // for a record, which holds at least its own count.
        const std::uint32_t count = in.GetCount(4);
        records.resize(count);
        for (AiCurveRecord& record : records) {
            // A segment takes 65 bytes: one flag byte and four points of two 8-byte numbers. This
            // has to change together with the segment layout in WriteAiReply.
            record.resize(in.GetCount(65));
            for (AiSegment& segment : record) {
                segment.cubic = in.GetU8() != 0;
                for (AiPoint& p : segment.points) {
                    p.x = in.GetFinite();
                    p.y = in.GetFinite();
                }
            }
        }
        // Bytes left over after the last record make the whole reply count as damaged.
        return in.AtEnd();
    } catch (const std::exception&) {
        // The reply may break off in the middle of a record, so half-filled records are dropped.
        // The other outputs may already be set and mean something only when the result is true.
        records.clear();
        return false;
    }
}

} // namespace

bool ReadAiRecords(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records, bool& pdf,
                   std::string* error, std::string* notice) {
    // A FIFO would block the reader and a device never end: only regular files are read.
    std::error_code ec;
    // With the error code passed in, a missing or unreachable path gives false instead of an
    // exception and ends in the same message.
    if (!std::filesystem::is_regular_file(std::filesystem::path(platform::ToUtf8(path)), ec)) {
        if (error)
            *error = "not a file that can be read: " + platform::ToUtf8(path);
        return false;
    }
    std::string data;
    if (!ReadBytes(path, data, error))
        return false;
    // The marker may follow some leading bytes, so the first 1024 are searched. A shorter or empty
    // file is fine, as substr stops at the end. The flag is set even if parsing then fails.
    pdf = data.substr(0, 1024).find("%PDF-") != std::string::npos;
    return ReadAiPathData(data, scale, records, error, notice);
}

namespace {

// The reader program's reader of Illustrator, EPS and PDF paths: the request is the file's path and the
// scale.
constexpr const char* kAiReader = "AI";

void ServeAiRequest(IwByteReader& request, IwByteWriter& out) {
    const std::uint32_t n = request.GetCount(1);
    // The path comes with its length and no terminator, so exactly n bytes are copied before the
    // reader moves past them.
    const std::string path(reinterpret_cast<const char*>(request.Here()), n);
    request.Skip(n);
    const double scale = request.GetFinite();
    std::vector<AiCurveRecord> read;
    std::string message, told;
    bool isPdf = false;
    const bool ok = ReadAiRecords(platform::FromUtf8(path), scale, read, isPdf, &message, &told);
    // A file that can't be read still gives a proper reply, with ok false and the message in it.
    WriteAiReply(out, ok, message, told, isPdf, read);
}

} // namespace

bool ReadAiRecordsGuarded(platform::WStringView path, double scale, std::vector<AiCurveRecord>& records,
                          bool& pdf, std::string* error, std::string* notice) {
    if (!HwGetReadInChild())
        return ReadAiRecords(path, scale, records, pdf, error, notice);
    IwByteWriter request;
    const std::string utf8 = platform::ToUtf8(path);
    // Length, path bytes, then scale, in the order ServeAiRequest takes them: a path of 10 bytes
    // makes a request of 4 + 10 + 8 = 22 bytes.
    request.PutU32(static_cast<std::uint32_t>(utf8.size()));
    request.PutBytes(utf8.data(), utf8.size());
    request.PutF64(scale);
    std::vector<std::uint8_t> reply;
    std::string why;
    const HwChildOutcome outcome = HwRunInChild(kAiReader, request.GetBytes(), reply, why);
    bool ok = false;
    std::string message, told;
    // Two kinds of failure are kept apart. If a whole reply arrived, the child's own verdict and
    // message are passed on; otherwise the run itself failed and the code below reports that.
    if (outcome == HwChildOutcome::Done && ReadAiReply(reply, ok, message, told, pdf, records)) {
        if (!ok && error)
            *error = message;
        if (notice)
            *notice = told;
        return ok;
    }
    // A readable reply has already returned above, so Done here means that the reply could not be
    // unpacked. For other outcomes the reason is the one HwRunInChild gave.
    if (outcome == HwChildOutcome::Done)
        why = "the reader's reply was damaged";
    // Needed when no reply was unpacked, as the caller's earlier records would otherwise remain
    // after a failure.
    records.clear();
    if (error)
        *error = "The file could not be read: " + why + ": " + platform::ToUtf8(path);
    return false;
}

void RegisterAiChildReader() {
    // Has to run in the reader program before it serves a request, under the same name that
    // ReadAiRecordsGuarded asks for.
    HwRegisterChildReader(kAiReader, ServeAiRequest);
}
