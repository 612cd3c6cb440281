// The shared-memory transfer between the main program and the factory process: one 256 KB section, named
// after the main program's pid, through which a byte stream travels in chunks. The sender holds the
// section's mutex from Begin to End; for every chunk it writes the section and tells the receiver (the
// link's "chunk ready" notice), which copies the chunk out before it answers.
//
// Chunk: u32 magic 0xFDA81250, u32 transaction id, u32 sequence (0, 1, ...), u32 used bytes (header and
// payload, 20 to 262144), u8 last, three zero bytes, then the payload. Values inside the stream are
// little-endian: u32; strings as a u32 count of UTF-16 units and the units; id lists as a u32 count and
// 16 bytes per id; object lists as a u32 length L (0: empty) and an object-stream block of L bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "com/Guid.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/CComClassPtr.h"
#include "geometry/SharedMemoryMutexLock.h"
#include "platform/SharedMemoryMutex.h"
#include "platform/SharedMemorySection.h"
#include "platform/Text.h"

class GeomObjectBase;

inline constexpr std::uint32_t kSharedSectionSize = 0x40000;
inline constexpr std::uint32_t kChunkMagic = 0xFDA81250u;
inline constexpr std::uint32_t kChunkHeaderSize = 20;
inline constexpr std::uint32_t kSharedMutexWaitMs = 3000;
// The chunk size of the object streams inside a transfer.
inline constexpr std::size_t kTransferObjectChunkSize = 200000;

// The names of the section and of its mutex for a main program's pid.
std::string BuildSharedMemoryBufferName(std::uint32_t pid);
platform::WString BuildSharedMemoryMutexName(std::uint32_t pid);

// The main program's section and mutex, made once (EnsureFactoryProcess); false when they cannot be made.
bool CreateSharedTransferObjects();
// Forgets them (tests).
void DestroySharedTransferObjects();

class InterProcessMemorySender {
public:
    // Tells the receiver that a chunk is in the section and waits until it was taken; false when it was
    // not taken in time or the link is gone.
    using ChunkNotice = std::function<bool()>;

    InterProcessMemorySender() = default;
    ~InterProcessMemorySender();
    InterProcessMemorySender(const InterProcessMemorySender&) = delete;
    InterProcessMemorySender& operator=(const InterProcessMemorySender&) = delete;

    // Opens the section and mutex named after pid and takes the mutex (at most kSharedMutexWaitMs). False
    // unless the mutex is held: nothing is sent then.
    bool Begin(std::uint32_t pid, ChunkNotice notice, std::uint32_t transactionId);
    // True when Begin took the mutex over from a holder that died: its partial transfer is lost, and the
    // first chunk of this one makes the receiver start afresh.
    bool WasAbandoned() const { return m_abandoned; }

    // Appending; false once the transfer has failed (a chunk not taken in time) or was never begun.
    bool AddData(const void* bytes, std::size_t n);
    bool AddU32(std::uint32_t value) { return AddData(&value, 4); }
    bool AddString(platform::WStringView text);
    bool AddIds(const std::vector<GUID>& ids);
    // Each object's top-level object once, in the order met, as one object-stream block. With
    // hideShownPoints the shown-points flag is left out of the written objects.
    bool AddObjects(const std::vector<GeomObjectBase*>& objects, bool includeDisplayMeshes, bool verifyBReps,
                    bool hideShownPoints);
    // Sends the current chunk.
    bool Flush(bool last);
    // Sends the last chunk and releases the mutex; false when the transfer failed at any point.
    bool End();
    bool Failed() const { return m_failed; }

private:
    void StartChunk();

    std::unique_ptr<platform::SharedMemorySection> m_section;
    std::unique_ptr<platform::SharedMemoryMutex> m_mutex;
    std::unique_ptr<SharedMemoryMutexLock> m_lock;
    ChunkNotice m_notice;
    std::uint32_t m_transactionId = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_usedBytes = 0;
    std::uint32_t m_chunkCount = 0;
    bool m_abandoned = false;
    bool m_failed = true;
};

class InterProcessMemoryReceiver {
public:
    // Takes the chunk now in the section named after pid (see the checks in the source).
    void ReceiveData(std::uint32_t pid);
    bool IsFinishedReceiving() const { return m_finished; }
    std::uint32_t GetTransactionId() const { return m_transactionId; }
    // Moves the received payload into out (replacing its content when there is any) and drops the chunks.
    void FlattenData(std::vector<std::uint8_t>& out);
    void Reset();
    // ReceiveData; once the transfer is complete its payload and transaction id are handed out and the
    // receiver is reset (true). False while chunks are still to come.
    bool ReceiveTransfer(std::uint32_t pid, std::vector<std::uint8_t>& payload, std::uint32_t& transactionId);

private:
    std::unique_ptr<platform::SharedMemorySection> m_section;
    std::uint32_t m_transactionId = 0;
    std::uint32_t m_lastSequence = 0;
    bool m_finished = false;
    std::vector<std::vector<std::uint8_t>> m_chunks;
};

// Reads the values of a received stream. A read that fails leaves a fixed-size value's position unchanged;
// a counted value (string, ids, objects) has consumed its count.
class DataReader {
public:
    explicit DataReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    bool CheckOverflow(std::size_t n) const { return n <= m_bytes.size() - m_position; }
    bool ReadU32(std::uint32_t& value);
    bool ReadBytes(void* out, std::size_t n);
    bool ReadMeshSettingsBlock(std::uint8_t (&block)[24]) { return ReadBytes(block, 24); }
    bool ReadPlane(ParamPlane& plane);
    bool ReadString(platform::WString& text);
    bool ReadIds(std::vector<GUID>& ids);
    // Appends the objects of an object list. A damaged block keeps the objects read before the damage but
    // the read fails.
    bool ReadObjects(std::vector<CComClassPtr<GeomObjectBase>>& objects, bool skipMeshRebuild);
    std::size_t GetPosition() const { return m_position; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_position = 0;
};

// Writes a plane as the 96-byte block of twelve doubles (origin, x, y and z axes).
void AddPlane(InterProcessMemorySender& sender, const ParamPlane& plane);
