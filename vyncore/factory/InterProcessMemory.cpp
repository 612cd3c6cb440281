/*
 * Moves a byte stream between two processes through one fixed-size shared section, a chunk at a
 * time, and decodes it on the far side. The sender fills the section behind a header; Flush
 * publishes the chunk and waits for the notice callback before the section is reused. The receiver
 * copies chunks into its own vectors, checks their order by transaction id and sequence, and hands
 * out one joined payload. DataReader then walks that payload with a bounds check before it copies,
 * so values must be read in the order in which they were added.
 */
#include "factory/InterProcessMemory.h"

#include "core/Log.h"
#include "core/ObjectStreamReader.h"
#include "core/ObjectStreamWriter.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/ObjectKinds.h"

#include <algorithm>
#include <cstring>
#include <string>

using platform::WString;
using platform::WStringView;

namespace {

// These keep the named objects in existence until DestroySharedTransferObjects; senders and
// receivers open their own handles by name instead of using them.
std::unique_ptr<platform::SharedMemorySection> g_section;
std::unique_ptr<platform::SharedMemoryMutex> g_mutex;

// Copied to and from the section with memcpy, so the layout is the wire format: 4 * 4 + 1 + 3 = 20
// bytes, which the assertion below ties to kChunkHeaderSize.
struct ChunkHeader {
    std::uint32_t magic;
    std::uint32_t transactionId;
    std::uint32_t sequence;
    std::uint32_t usedBytes;
    std::uint8_t last;
    std::uint8_t padding[3];
};
static_assert(sizeof(ChunkHeader) == kChunkHeaderSize);

} // namespace

std::string BuildSharedMemoryBufferName(std::uint32_t pid) {
    return "/vyn_shared_mem_" + std::to_string(pid);
}

WString BuildSharedMemoryMutexName(std::uint32_t pid) {
    return u"vyn_shared_mem_mutex_" + platform::FromUtf8(std::to_string(pid));
}

bool CreateSharedTransferObjects() {
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    // Each object is made only when missing, so a repeated call keeps what exists and a call after
    // a partial failure retries just the missing one.
    if (!g_section)
        g_section =
            platform::SharedMemorySection::Create(BuildSharedMemoryBufferName(pid), kSharedSectionSize);
    if (!g_mutex)
        g_mutex = platform::SharedMemoryMutex::Create(BuildSharedMemoryMutexName(pid));
    return g_section && g_mutex;
}

void DestroySharedTransferObjects() {
    g_section.reset();
    g_mutex.reset();
}

InterProcessMemorySender::~InterProcessMemorySender() {
    m_lock.reset(); // releases the mutex when still held
}

bool InterProcessMemorySender::Begin(std::uint32_t pid, ChunkNotice notice, std::uint32_t transactionId) {
    // Set first so that each early return below leaves a sender that refuses data: AddData and
    // Flush both test this flag.
    m_failed = true;
    m_abandoned = false;
    m_section = platform::SharedMemorySection::Open(BuildSharedMemoryBufferName(pid), kSharedSectionSize);
    if (!m_section)
        return false;
    m_mutex = platform::SharedMemoryMutex::Open(BuildSharedMemoryMutexName(pid));
    if (!m_mutex)
        return false;
    m_lock = std::make_unique<SharedMemoryMutexLock>(m_mutex.get());
    if (!m_lock->Lock(kSharedMutexWaitMs)) {
        m_lock.reset();
        return false;
    }
    m_abandoned = m_lock->WasAbandoned();
    m_notice = std::move(notice);
    m_transactionId = transactionId;
    m_capacity = kSharedSectionSize;
    m_chunkCount = 0;
    m_failed = false;
    StartChunk();
    return true;
}

void InterProcessMemorySender::StartChunk() {
    // A provisional header that reserves the first 20 bytes; Flush overwrites it once the payload
    // length is known. Its used-bytes value of 0 is below the header size, so ReceiveData would
    // reject it.
    ChunkHeader header{kChunkMagic, m_transactionId, 0, 0, 0, {0, 0, 0}};
    std::memcpy(m_section->Data(), &header, sizeof header);
    m_usedBytes = kChunkHeaderSize;
}

bool InterProcessMemorySender::AddData(const void* bytes, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Copies what fits, sends the full chunk and goes on in a new one, so a value may straddle two
    // chunks. A full chunk goes out only when more bytes arrive, which leaves the final one for
    // End to mark as last. A chunk holds 262144 - 20 = 262124 payload bytes, so 300000 bytes added
    // to a fresh chunk split into 262124 and 37876.
    while (n > 0) {
        if (m_failed)
            return false;
        if (m_usedBytes == m_capacity && !Flush(false))
            return false;
        std::size_t part = std::min<std::size_t>(n, m_capacity - m_usedBytes);
        std::memcpy(m_section->Data() + m_usedBytes, p, part);
        m_usedBytes += static_cast<std::uint32_t>(part);
        p += part;
        n -= part;
    }
    return !m_failed;
}

bool InterProcessMemorySender::AddString(WStringView text) {
    return AddU32(static_cast<std::uint32_t>(text.size())) && AddData(text.data(), text.size() * 2);
}

bool InterProcessMemorySender::AddIds(const std::vector<GUID>& ids) {
    if (!AddU32(static_cast<std::uint32_t>(ids.size())))
        return false;
    for (const GUID& id : ids) {
        // Sent field by field, 4 + 2 + 2 + 8 = 16 bytes, in the order ReadIds takes them.
        if (!AddU32(id.Data1) || !AddData(&id.Data2, 2) || !AddData(&id.Data3, 2) || !AddData(id.Data4, 8))
            return false;
    }
    return true;
}

bool InterProcessMemorySender::AddObjects(const std::vector<GeomObjectBase*>& objects,
                                          bool includeDisplayMeshes, bool verifyBReps, bool hideShownPoints) {
    // Null entries are skipped. The duplicate search is linear, so its cost grows with the square
    // of the number of distinct top-level objects.
    std::vector<GeomObjectBase*> tops;
    for (GeomObjectBase* object : objects) {
        GeomObjectBase* top = object ? GetTopLevelObject(object) : nullptr;
        if (top && std::find(tops.begin(), tops.end(), top) == tops.end())
            tops.push_back(top);
    }
    std::vector<std::uint8_t> block;
    // With nothing to write the block stays empty and goes out as a length of 0, which ReadObjects
    // takes as an empty list.
    if (!tops.empty()) {
        try {
            ObjectStreamWriter writer(kTransferObjectChunkSize);
            writer.SetInterProcess(true);
            for (GeomObjectBase* object : tops) {
                const bool shown = object->TestFlag2(GeomObjectFlag2_ShowPoints);
                // The flag is cleared on the live object just for the write. Both the normal path
                // and the catch block put it back, so a writer that throws does not leave the
                // caller's object changed.
                if (hideShownPoints && shown)
                    object->SetFlag2(GeomObjectFlag2_ShowPoints, false);
                try {
                    writer.WriteObject(object, false, includeDisplayMeshes, verifyBReps, nullptr);
                } catch (...) {
                    if (hideShownPoints && shown)
                        object->SetFlag2(GeomObjectFlag2_ShowPoints, true);
                    // Rethrown so that the outer handler can turn a serialize_error into a failed
                    // transfer; other exceptions leave the method.
                    throw;
                }
                if (hideShownPoints && shown)
                    object->SetFlag2(GeomObjectFlag2_ShowPoints, true);
            }
            writer.Finish();
            writer.TakeVector(block);
        } catch (const serialize_error& e) {
            VYN_LOG("Objects could not be written for the transfer: " << e.what());
            // Failing the whole transfer keeps End from sending the values already in the chunk as
            // if they were complete.
            m_failed = true;
            return false;
        }
    }
    return AddU32(static_cast<std::uint32_t>(block.size())) && AddData(block.data(), block.size());
}

bool InterProcessMemorySender::Flush(bool last) {
    if (m_failed || !m_section)
        return false;
    // The header goes in after the payload and before the notice, so the receiver is told of a
    // chunk only when both parts are in place.
    ChunkHeader header{
        kChunkMagic, m_transactionId, m_chunkCount, m_usedBytes, static_cast<std::uint8_t>(last ? 1 : 0),
        {0, 0, 0}};
    std::memcpy(m_section->Data(), &header, sizeof header);
    if (!m_notice || !m_notice()) {
        VYN_LOG("A transfer chunk was not taken in time; transaction " << m_transactionId << " is lost");
        m_failed = true;
        return false;
    }
    ++m_chunkCount;
    m_usedBytes = 0;
    // The section may be overwritten only now, after the notice reported that the chunk was taken.
    if (!last)
        StartChunk();
    return true;
}

bool InterProcessMemorySender::End() {
    // The mutex is released whether or not the last chunk went through. Setting m_failed
    // afterwards makes later Add calls fail instead of writing to a section this sender no longer
    // holds.
    bool sent = !m_failed && Flush(true);
    m_lock.reset();
    m_failed = true; // the transfer is over
    return sent;
}

void InterProcessMemoryReceiver::ReceiveData(std::uint32_t pid) {
    // Opened on the first successful call and kept, also across Reset, so pid has no effect after
    // that.
    if (!m_section) {
        m_section = platform::SharedMemorySection::Open(BuildSharedMemoryBufferName(pid), kSharedSectionSize);
        if (!m_section)
            return;
    }
    ChunkHeader header;
    // The checks below work on a private copy, so the values tested are the values used even if
    // the section changes meanwhile.
    std::memcpy(&header, m_section->Data(), sizeof header);
    if (header.magic != kChunkMagic)
        return;
    // Sequence 0 starts a transfer and drops whatever an unfinished one left. A later chunk must
    // carry the same id and the next number: after 0 and 1 only 2 is accepted, and a repeat or a
    // gap discards everything collected.
    if (header.sequence == 0) {
        Reset();
        m_transactionId = header.transactionId;
    } else if (header.transactionId != m_transactionId || header.sequence != m_lastSequence + 1) {
        Reset();
        return;
    }
    m_lastSequence = header.sequence;
    // The size becomes a copy length, so it is bounded first: below 20 the subtraction further
    // down would wrap around, above 262144 the copy would run past the section.
    if (header.usedBytes < kChunkHeaderSize || header.usedBytes > kSharedSectionSize) {
        Reset();
        return;
    }
    // A chunk that is only a header adds no payload, yet it advances the sequence and can end the
    // transfer.
    if (header.usedBytes > kChunkHeaderSize) {
        const std::uint8_t* payload = m_section->Data() + kChunkHeaderSize;
        m_chunks.emplace_back(payload, payload + (header.usedBytes - kChunkHeaderSize));
    }
    m_finished = header.last != 0;
}

void InterProcessMemoryReceiver::FlattenData(std::vector<std::uint8_t>& out) {
    // A single chunk is moved instead of copied; several are joined after one reserve for their
    // total. With no chunks, out keeps what it held.
    if (m_chunks.size() == 1) {
        out = std::move(m_chunks.front());
    } else if (m_chunks.size() > 1) {
        std::size_t total = 0;
        for (const auto& chunk : m_chunks)
            total += chunk.size();
        out.clear();
        out.reserve(total);
        for (const auto& chunk : m_chunks)
            out.insert(out.end(), chunk.begin(), chunk.end());
    }
    m_chunks.clear();
}

bool InterProcessMemoryReceiver::ReceiveTransfer(std::uint32_t pid, std::vector<std::uint8_t>& payload,
                                                 std::uint32_t& transactionId) {
    ReceiveData(pid);
    if (!m_finished)
        return false;
    FlattenData(payload);
    // Must be taken before Reset, which sets the id to 0.
    transactionId = m_transactionId;
    Reset();
    return true;
}

void InterProcessMemoryReceiver::Reset() {
    m_transactionId = 0;
    m_lastSequence = 0;
    m_finished = false;
    m_chunks.clear();
}

bool DataReader::ReadBytes(void* out, std::size_t n) {
    // The position moves only after a successful check, so it cannot pass the end and the
    // subtraction in CheckOverflow cannot wrap. With 10 bytes and position 8, a read of 4 fails
    // because only 2 are left.
    if (!CheckOverflow(n))
        return false;
    if (n)
        std::memcpy(out, m_bytes.data() + m_position, n);
    m_position += n;
    return true;
}

bool DataReader::ReadU32(std::uint32_t& value) {
    return ReadBytes(&value, 4);
}

bool DataReader::ReadPlane(ParamPlane& plane) {
    // Twelve doubles in the order AddPlane writes them; plane is untouched when fewer than 96
    // bytes are left.
    double v[12];
    if (!ReadBytes(v, sizeof v))
        return false;
    plane.Set({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}, {v[9], v[10], v[11]});
    return true;
}

bool DataReader::ReadString(WString& text) {
    std::uint32_t n = 0;
    // The count is checked against the bytes left before resize, so a damaged count cannot cause a
    // huge allocation. Widening first matters: 0x80000000 * 2 would wrap to 0 in 32 bits.
    if (!ReadU32(n) || !CheckOverflow(std::size_t(n) * 2))
        return false;
    text.resize(n);
    return ReadBytes(text.data(), std::size_t(n) * 2);
}

bool DataReader::ReadIds(std::vector<GUID>& ids) {
    std::uint32_t n = 0;
    // One check covers the whole list, so the reads in the loop need no tests of their own.
    if (!ReadU32(n) || !CheckOverflow(std::size_t(n) * 16))
        return false;
    ids.resize(n);
    for (GUID& id : ids) {
        ReadBytes(&id.Data1, 4);
        ReadBytes(&id.Data2, 2);
        ReadBytes(&id.Data3, 2);
        ReadBytes(id.Data4, 8);
    }
    return true;
}

bool DataReader::ReadObjects(std::vector<CComClassPtr<GeomObjectBase>>& objects, bool skipMeshRebuild) {
    std::uint32_t length = 0;
    if (!ReadU32(length))
        return false;
    if (length == 0)
        return true;
    if (!CheckOverflow(length))
        return false;
    const std::uint8_t* block = m_bytes.data() + m_position;
    // Skips the whole block before decoding it, so the position is right for the next value even
    // when the block turns out to be damaged.
    m_position += length;
    try {
        ObjectStreamReader reader(kTransferObjectChunkSize, block, length);
        reader.ReadObjects(objects, skipMeshRebuild, nullptr);
    } catch (const serialize_error& e) {
        VYN_LOG("A transferred object list is damaged: " << e.what());
        return false;
    }
    return true;
}

void AddPlane(InterProcessMemorySender& sender, const ParamPlane& plane) {
    // The outcome of AddData is not returned here; a failure stays visible in sender.Failed() and
    // makes End return false.
    const double v[12] = {plane.origin.x, plane.origin.y, plane.origin.z, plane.xAxis.x,
                          plane.xAxis.y,  plane.xAxis.z,  plane.yAxis.x,  plane.yAxis.y,
                          plane.yAxis.z,  plane.zAxis.x,  plane.zAxis.y,  plane.zAxis.z};
    sender.AddData(v, sizeof v);
}
