// One zlib stream (RFC 1950) at level 9 (or, for bytes that are not worth compressing, in stored blocks)
// deflated in blocks, the blocks on worker threads when there is
// more than one. Each block is raw deflate primed with the 32 KiB that precede it, so back-references
// reach across blocks as in a single stream; every block but the last ends on a sync flush (byte
// aligned, an empty stored block), the last one finishes the stream; the checksum is the Adler-32 of the
// whole input put together from the blocks'. Any zlib inflater reads the result. Input that fits in one
// block is deflated on the calling thread when the stream is finished, without starting a thread; short
// input so with a smaller hash table, which costs less to clear, and the same bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

class BlockDeflate {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t(1) << 20;
    // Worker threads for the machine: one fewer than its processors, at least 1, at most 4.
    static unsigned DefaultWorkerCount();

    // The levels: the smallest output, or the bytes as they are in stored blocks (level 0, which costs
    // little more than the copy; any inflater reads either).
    static constexpr int kBest = 9, kStored = 0;

    explicit BlockDeflate(std::size_t blockSize = kDefaultBlockSize, unsigned workers = DefaultWorkerCount(),
                          int level = kBest);
    // Stops the workers after the blocks they are deflating.
    ~BlockDeflate();
    BlockDeflate(const BlockDeflate&) = delete;
    BlockDeflate& operator=(const BlockDeflate&) = delete;

    // Buffers the bytes; every block that fills is handed to a worker.
    void Append(const std::uint8_t* bytes, std::size_t count);
    // Deflates what is left as the last block and waits for every block. Throws serialize_error when
    // zlib failed on any block, std::bad_alloc when memory ran out; appending is then refused until Reset.
    void Finish();
    // The whole zlib stream after Finish: its size and its bytes in order.
    std::size_t GetSize() const { return m_size; }
    void CopyTo(std::uint8_t* destination) const;
    // Empty again: workers stopped, blocks dropped, the stream of the calling thread kept.
    void Reset();

    std::uint64_t GetInputSize() const { return m_inputSize; }

private:
    struct Block {
        std::vector<std::uint8_t> dictionary;
        std::vector<std::uint8_t> input;
        std::unique_ptr<std::uint8_t[]> output;
        std::size_t inputSize = 0;
        std::size_t outputSize = 0;
        uLong adler = 0;
        bool last = false;
        bool done = false;
        bool failed = false;
        bool outOfMemory = false;
    };

    // Deflates the block with the stream (reset first); marks it done, or failed.
    static void DeflateBlock(z_stream& stream, Block& block);
    // The calling thread's stream for the block: for a short one alone, one of a smaller memory level
    // (made when first needed), cheaper to reset and giving the same bytes.
    z_stream& StreamFor(const Block& block);
    void Dispatch();
    void WorkerLoop();
    void StopWorkers();

    std::size_t m_blockSize;
    unsigned m_maxWorkers;
    int m_level;
    z_stream m_stream{};
    bool m_streamReady = false;
    static constexpr int kSmallMemoryLevels = 4;
    struct SmallStream {
        z_stream stream{};
        bool ready = false;
    };
    SmallStream m_smallStreams[kSmallMemoryLevels]; // memory levels 1, 2, ...
    std::unique_ptr<Block> m_filling;
    std::vector<std::uint8_t> m_nextDictionary;
    std::uint64_t m_inputSize = 0;
    std::size_t m_size = 0;
    uLong m_adler = 0;
    bool m_finished = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_blockDone;
    std::vector<std::unique_ptr<Block>> m_blocks; // in stream order
    std::deque<Block*> m_pending;                 // handed over, not yet taken
    std::vector<std::thread> m_workers;
    bool m_stop = false;
};
