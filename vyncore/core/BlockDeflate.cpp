#include "core/BlockDeflate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "core/SerializeError.h"

namespace {

constexpr std::size_t kWindow = 32768;
constexpr int kMemoryLevel = 8;
// Raw deflate at the level with the largest window, at the memory level (zlib's default 8).
int InitRawStream(z_stream& stream, int level, int memoryLevel = kMemoryLevel) {
    stream = z_stream{};
    return deflateInit2(&stream, level, Z_DEFLATED, -15, memoryLevel, Z_DEFAULT_STRATEGY);
}

// For input alone in its stream and short enough, the least memory level that deflates it to the same
// bytes as the default, else 0. Every reset clears the hash table, 2^(level + 8) bytes (64 KiB at the
// default); a smaller table only adds collisions, which the search discards (a candidate that hashes alike
// and matches in two bytes matches in three), and its symbol buffer, 2^(level + 6), must not fill before
// the input ends. Below 1 KiB no hash chain reaches the search's limit at level 9 (1024 once a match of 32 is
// in hand), so every match is found as at the default.
int SmallMemoryLevel(std::size_t size, int levels) {
    for (int level = 1; level <= levels && level < kMemoryLevel; ++level)
        if (size + 2 <= (std::size_t(1) << (level + 6)))
            return level;
    return 0;
}

} // namespace

unsigned BlockDeflate::DefaultWorkerCount() {
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 4u);
}

BlockDeflate::BlockDeflate(std::size_t blockSize, unsigned workers, int level)
    : m_blockSize(std::max<std::size_t>(blockSize, 1)), m_maxWorkers(workers),
      m_level(level == kStored ? kStored : kBest) {
    if (InitRawStream(m_stream, m_level) != Z_OK)
        throw serialize_error();
    m_streamReady = true;
}

BlockDeflate::~BlockDeflate() {
    StopWorkers();
    if (m_streamReady)
        deflateEnd(&m_stream);
    for (SmallStream& small : m_smallStreams)
        if (small.ready)
            deflateEnd(&small.stream);
}

z_stream& BlockDeflate::StreamFor(const Block& block) {
    const int level = block.dictionary.empty() ? SmallMemoryLevel(block.input.size(), kSmallMemoryLevels) : 0;
    if (level == 0)
        return m_stream;
    SmallStream& small = m_smallStreams[level - 1];
    if (!small.ready) {
        if (InitRawStream(small.stream, m_level, level) != Z_OK)
            return m_stream;
        small.ready = true;
    }
    return small.stream;
}

void BlockDeflate::DeflateBlock(z_stream& stream, Block& block) {
    try {
        if (deflateReset(&stream) != Z_OK)
            throw serialize_error();
        if (!block.dictionary.empty() &&
            deflateSetDictionary(&stream, block.dictionary.data(),
                                 static_cast<uInt>(block.dictionary.size())) != Z_OK)
            throw serialize_error();
        block.inputSize = block.input.size();
        block.adler = adler32_z(adler32_z(0, nullptr, 0), block.input.data(), block.input.size());
        // Room for the worst case and the flush marker; more is added should it still run short.
        std::size_t capacity = deflateBound(&stream, static_cast<uLong>(block.input.size())) + 64;
        block.output.reset(new std::uint8_t[capacity]);
        stream.next_in = block.input.data();
        stream.avail_in = static_cast<uInt>(block.input.size());
        stream.next_out = block.output.get();
        stream.avail_out = static_cast<uInt>(capacity);
        const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const int rc = deflate(&stream, flush);
            if (block.last && rc == Z_STREAM_END)
                break;
            // A sync flush is complete when it leaves room; asked again after it filled the output
            // exactly, zlib answers that there was nothing left to do.
            if (!block.last && stream.avail_in == 0 && stream.avail_out != 0 &&
                (rc == Z_OK || rc == Z_BUF_ERROR))
                break;
            if (rc != Z_OK)
                throw serialize_error();
            if (stream.avail_out == 0) {
                const std::size_t used = capacity;
                const std::size_t grown = capacity + capacity / 2 + 64;
                std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[grown]);
                std::memcpy(larger.get(), block.output.get(), used);
                block.output = std::move(larger);
                capacity = grown;
                stream.next_out = block.output.get() + used;
                stream.avail_out = static_cast<uInt>(grown - used);
            }
        }
        block.outputSize = capacity - stream.avail_out;
        // The input is not needed any more (the dictionary of the next block was taken before); the last
        // block's buffer is kept for the next stream after a reset.
        if (!block.last)
            std::vector<std::uint8_t>().swap(block.input);
        std::vector<std::uint8_t>().swap(block.dictionary);
    } catch (const std::bad_alloc&) {
        block.failed = true;
        block.outOfMemory = true;
    } catch (const serialize_error&) {
        block.failed = true;
    }
}

void BlockDeflate::Append(const std::uint8_t* bytes, std::size_t count) {
    if (m_finished)
        throw serialize_error();
    while (count > 0) {
        // A full block is handed over only once more input comes, so input of exactly one block stays
        // on the calling thread.
        if (m_filling && m_filling->input.size() == m_blockSize)
            Dispatch();
        if (!m_filling) {
            m_filling = std::make_unique<Block>();
            m_filling->dictionary = std::move(m_nextDictionary);
            m_nextDictionary.clear();
        }
        std::vector<std::uint8_t>& input = m_filling->input;
        const std::size_t n = std::min(count, m_blockSize - input.size());
        if (input.size() + n > input.capacity())
            input.reserve(std::min(m_blockSize, std::max({input.size() + n, input.capacity() * 2, kWindow})));
        input.insert(input.end(), bytes, bytes + n);
        m_inputSize += n;
        bytes += n;
        count -= n;
    }
}

void BlockDeflate::Dispatch() {
    const std::vector<std::uint8_t>& input = m_filling->input;
    const std::size_t tail = std::min(input.size(), kWindow);
    m_nextDictionary.assign(input.end() - static_cast<std::ptrdiff_t>(tail), input.end());
    Block* block = m_filling.get();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(std::move(m_filling));
        m_pending.push_back(block);
        while (m_workers.size() < m_maxWorkers) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
            } catch (const std::system_error&) {
                break; // fewer workers; the calling thread takes what they leave
            }
        }
    }
    m_wake.notify_one();
    // With more blocks waiting than workers to take them, the calling thread deflates one itself: the
    // input held stays bounded however fast it comes.
    Block* own = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending.size() > m_workers.size()) {
            own = m_pending.front();
            m_pending.pop_front();
        }
    }
    if (own != nullptr) {
        DeflateBlock(m_stream, *own);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            own->done = true;
        }
        m_blockDone.notify_all();
    }
}

void BlockDeflate::WorkerLoop() {
    z_stream stream;
    if (InitRawStream(stream, m_level) != Z_OK)
        return; // the calling thread deflates what no worker takes
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
        if (m_stop)
            break;
        Block* block = m_pending.front();
        m_pending.pop_front();
        lock.unlock();
        DeflateBlock(stream, *block);
        lock.lock();
        block->done = true;
        m_blockDone.notify_all();
    }
    lock.unlock();
    deflateEnd(&stream);
}

void BlockDeflate::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_pending.clear();
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    m_stop = false;
}

void BlockDeflate::Finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (!m_filling) {
        m_filling = std::make_unique<Block>();
        m_filling->dictionary = std::move(m_nextDictionary);
        m_nextDictionary.clear();
    }
    m_filling->last = true;
    Block* last = m_filling.get();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.push_back(std::move(m_filling));
    }
    DeflateBlock(StreamFor(*last), *last);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        last->done = true;
    }
    // Blocks no worker has taken yet are deflated here; then the ones under way are awaited.
    for (;;) {
        Block* block = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_pending.empty())
                break;
            block = m_pending.front();
            m_pending.pop_front();
        }
        DeflateBlock(m_stream, *block);
        std::lock_guard<std::mutex> lock(m_mutex);
        block->done = true;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_blockDone.wait(lock, [this] {
            return std::all_of(m_blocks.begin(), m_blocks.end(), [](const auto& b) { return b->done; });
        });
    }
    StopWorkers();
    uLong adler = adler32_z(0, nullptr, 0);
    std::size_t size = 2 + 4;
    for (const auto& block : m_blocks) {
        if (block->outOfMemory)
            throw std::bad_alloc();
        if (block->failed)
            throw serialize_error();
        adler = adler32_combine(adler, block->adler, static_cast<z_off_t>(block->inputSize));
        size += block->outputSize;
    }
    m_adler = adler;
    m_size = size;
}

void BlockDeflate::CopyTo(std::uint8_t* destination) const {
    if (m_size == 0)
        return;
    // CMF: deflate with a 32 KiB window; FLG: maximum compression (or the fastest, for stored blocks), no
    // dictionary, check bits.
    *destination++ = 0x78;
    *destination++ = m_level == kStored ? 0x01 : 0xDA;
    for (const auto& block : m_blocks) {
        std::memcpy(destination, block->output.get(), block->outputSize);
        destination += block->outputSize;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        *destination++ = static_cast<std::uint8_t>(m_adler >> shift);
}

void BlockDeflate::Reset() {
    StopWorkers();
    // The buffer of the block being filled, or else of the last block, is kept for the next stream.
    std::unique_ptr<Block> keep;
    if (m_filling)
        keep = std::move(m_filling);
    else if (!m_blocks.empty() && m_blocks.back()->input.capacity() != 0)
        keep = std::move(m_blocks.back());
    m_blocks.clear();
    if (keep) {
        std::vector<std::uint8_t> input = std::move(keep->input);
        input.clear();
        *keep = Block{};
        keep->input = std::move(input);
        m_filling = std::move(keep);
    }
    m_nextDictionary.clear();
    m_inputSize = 0;
    m_size = 0;
    m_adler = 0;
    m_finished = false;
}
