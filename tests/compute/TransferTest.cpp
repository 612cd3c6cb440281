// The shared-memory transfer in this process: chunking at the section's size, the receiver's checks of
// sequence and size, the typed values, the mutex (busy, abandoned by a killed sender) and lost chunks.
#include <gtest/gtest.h>

#include "factory/InterProcessMemory.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/PointObject.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Taken once at start-up, so a forked child still holds the parent's id here and opens the
// parent's section, not one of its own.
const std::uint32_t kPid = static_cast<std::uint32_t>(getpid());
constexpr std::uint32_t kPayloadPerChunk = kSharedSectionSize - kChunkHeaderSize; // 262124

// The header fields of one chunk, without the magic. The defaulted comparison lets a test compare
// whole lists of chunks at once.
struct SeenChunk {
    std::uint32_t transactionId, sequence, usedBytes;
    std::uint8_t last;
    friend bool operator==(const SeenChunk&, const SeenChunk&) = default;
};

// The same seed gives the same bytes on each run, so a failing case can be repeated.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

class TransferTest : public ::testing::Test {
protected:
    // The section is opened by the name built from the process id, so the shared objects have to
    // be created first.
    void SetUp() override {
        ASSERT_TRUE(CreateSharedTransferObjects());
        section = platform::SharedMemorySection::Open(BuildSharedMemoryBufferName(kPid), kSharedSectionSize);
        ASSERT_TRUE(section);
    }
    void TearDown() override {
        // The fixture lets go of its own view before the shared objects are destroyed.
        section.reset();
        DestroySharedTransferObjects();
    }
    // The receiver takes every chunk at once; the headers seen are kept.
    InterProcessMemorySender::ChunkNotice Taker() {
        // Runs inside the sender's call on the same thread, so once AddData or End returns, the
        // receiver has already taken the chunks sent. The header is copied out before ReceiveData,
        // and true tells the sender that the chunk was taken. The lambda uses the fixture's
        // members and must not outlive it.
        return [this] {
            SeenChunk c{};
            std::memcpy(&c.transactionId, section->Data() + 4, 4);
            std::memcpy(&c.sequence, section->Data() + 8, 4);
            std::memcpy(&c.usedBytes, section->Data() + 12, 4);
            c.last = section->Data()[16];
            seen.push_back(c);
            receiver.ReceiveData(kPid);
            return true;
        };
    }
    // Puts a chunk in the section by hand and lets the receiver take it.
    void Deliver(std::uint32_t transactionId, std::uint32_t sequence,
                 const std::vector<std::uint8_t>& payload, bool last, std::uint32_t usedBytes = 0) {
        // Four 32-bit fields fill bytes 0 to 15, the last flag is byte 16 and the payload starts
        // after the header. A usedBytes of 0 means the true size, so 3 payload bytes give 23;
        // another value goes into the header as it is, which lets a test claim a size the payload
        // does not have.
        std::uint32_t header[4] = {kChunkMagic, transactionId, sequence,
                                   usedBytes ? usedBytes : kChunkHeaderSize + std::uint32_t(payload.size())};
        std::memcpy(section->Data(), header, 16);
        section->Data()[16] = last ? 1 : 0;
        std::memcpy(section->Data() + kChunkHeaderSize, payload.data(), payload.size());
        receiver.ReceiveData(kPid);
    }

    std::unique_ptr<platform::SharedMemorySection> section;
    InterProcessMemoryReceiver receiver;
    std::vector<SeenChunk> seen;
};

// The used size in a header includes the 20 header bytes: an empty payload shows 20, and one byte
// beyond a full chunk shows 21 in a second chunk with sequence 1.
TEST_F(TransferTest, PayloadIsCutAtTheSectionSize) {
    struct Case {
        std::size_t payload;
        std::vector<SeenChunk> chunks;
    } cases[] = {
        {0, {{9, 0, 20, 1}}},
        {kPayloadPerChunk, {{9, 0, kSharedSectionSize, 1}}},
        {kPayloadPerChunk + 1, {{9, 0, kSharedSectionSize, 0}, {9, 1, 21, 1}}},
        // Ending on a boundary: the full chunk is the last one, no empty chunk follows.
        {2 * kPayloadPerChunk, {{9, 0, kSharedSectionSize, 0}, {9, 1, kSharedSectionSize, 1}}},
    };
    // The pieces end at 100003, 200006 and 300009, so for the larger payloads the third one
    // crosses the boundary at 262124 and has to be split.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        seen.clear();
        std::vector<std::uint8_t> data = RandomBytes(c.payload, static_cast<unsigned>(c.payload));
        InterProcessMemorySender sender;
        ASSERT_TRUE(sender.Begin(kPid, Taker(), 9));
        // In uneven pieces, so pieces straddle the chunk boundary.
        for (std::size_t at = 0; at < data.size(); at += 100003)
            ASSERT_TRUE(sender.AddData(data.data() + at, std::min<std::size_t>(100003, data.size() - at)));
        // For the empty payload the loop above adds nothing, and End alone sends the single chunk
        // marked last.
        ASSERT_TRUE(sender.End());
        EXPECT_EQ(seen, c.chunks);
        ASSERT_TRUE(receiver.IsFinishedReceiving());
        EXPECT_EQ(receiver.GetTransactionId(), 9u);
        std::vector<std::uint8_t> received;
        receiver.FlattenData(received);
        EXPECT_EQ(received, data);
    }
}

TEST_F(TransferTest, ReceiverDropsWhatDoesNotContinueTheTransfer) {
    const std::vector<std::uint8_t> a{1, 2, 3}, b{4, 5}, c{6};
    struct Step {
        std::uint32_t transactionId, sequence;
        std::vector<std::uint8_t> payload;
        bool last;
        std::uint32_t usedBytes = 0; // 0: the payload's
    };
    // A transfer that was reset is expected to be unfinished with transaction id 0; its data is
    // not compared.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool finished;
        std::uint32_t transactionId;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"in order", {{1, 0, a, false}, {1, 1, b, true}}, true, 1, {1, 2, 3, 4, 5}},
        {"sequence 0 mid-transfer restarts",
         {{1, 0, a, false}, {2, 0, b, false}, {2, 1, c, true}},
         true,
         2,
         {4, 5, 6}},
        {"a gap resets", {{1, 0, a, false}, {1, 2, b, true}}, false, 0, {}},
        {"another transaction resets", {{1, 0, a, false}, {3, 1, b, true}}, false, 0, {}},
        {"impossible size resets", {{1, 0, a, false}, {1, 1, b, true, kSharedSectionSize + 1}}, false, 0, {}},
        {"size below the header resets", {{1, 0, a, false}, {1, 1, {}, true, 19}}, false, 0, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // One receiver serves all the cases, so what an earlier case left behind has to go first.
        receiver.Reset();
        for (const Step& s : test.steps)
            Deliver(s.transactionId, s.sequence, s.payload, s.last, s.usedBytes);
        EXPECT_EQ(receiver.IsFinishedReceiving(), test.finished);
        EXPECT_EQ(receiver.GetTransactionId(), test.transactionId);
        std::vector<std::uint8_t> data;
        receiver.FlattenData(data);
        if (test.finished) {
            EXPECT_EQ(data, test.data);
        }
    }
    // A chunk without the magic changes nothing.
    receiver.Reset();
    Deliver(5, 0, a, false);
    // Only the magic is wiped; the rest of the header and the payload stay as delivered.
    std::memset(section->Data(), 0, 4);
    receiver.ReceiveData(kPid);
    EXPECT_EQ(receiver.GetTransactionId(), 5u);
}

// Values are read in the order they were added, each by the reader call that matches its add. The
// empty string, the null id and the empty object list are there because they too must come back as
// they were sent.
TEST_F(TransferTest, ValuesReadBackAndCountsAreChecked) {
    InterProcessMemorySender sender;
    ASSERT_TRUE(sender.Begin(kPid, Taker(), 4));
    const GUID id = MakeGuid("{01234567-89ab-cdef-0123-456789abcdef}");
    ParamPlane plane({1, 2, 3}, {0, 1, 0}, {-1, 0, 0});
    sender.AddU32(77);
    sender.AddString(u"");
    sender.AddString(u"h\u00e9");
    sender.AddIds({id, GUID_NULL});
    AddPlane(sender, plane);
    sender.AddObjects({}, false, false, false);
    ASSERT_TRUE(sender.End());
    std::vector<std::uint8_t> bytes;
    receiver.FlattenData(bytes);

    DataReader reader(bytes);
    std::uint32_t u = 0;
    // Starts non-empty, so the check below shows that reading an empty string overwrites the
    // target.
    platform::WString empty = u"x", text;
    std::vector<GUID> ids;
    ParamPlane back;
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    // The chain stops at the first read that fails, so later reads do not start from a wrong
    // position.
    ASSERT_TRUE(reader.ReadU32(u) && reader.ReadString(empty) && reader.ReadString(text) &&
                reader.ReadIds(ids) && reader.ReadPlane(back) && reader.ReadObjects(objects, true));
    EXPECT_EQ(u, 77u);
    EXPECT_EQ(empty, u"");
    EXPECT_EQ(text, u"h\u00e9");
    EXPECT_EQ(ids, (std::vector<GUID>{id, GUID_NULL}));
    EXPECT_EQ(back, plane);
    EXPECT_TRUE(objects.empty());
    EXPECT_FALSE(reader.ReadU32(u)); // past the end: the position stays
    EXPECT_EQ(reader.GetPosition(), bytes.size());

    // A count larger than what is left fails just past the count.
    std::vector<std::uint8_t> tooMany{5, 0, 0, 0};
    // The count says 5 ids, which need 80 bytes, but only 16 follow: room for one.
    tooMany.resize(4 + 16);
    DataReader ids2(tooMany);
    EXPECT_FALSE(ids2.ReadIds(ids));
    EXPECT_EQ(ids2.GetPosition(), 4u);
    // The count says 3, but a single 16-bit character follows.
    std::vector<std::uint8_t> longString{3, 0, 0, 0, 'a', 0};
    DataReader strings(longString);
    EXPECT_FALSE(strings.ReadString(text));
    EXPECT_EQ(strings.GetPosition(), 4u);
}

TEST_F(TransferTest, ObjectsTravelOncePerTopLevelObject) {
    CComClassPtr<PointObject> point(CreatePointObject({5, 6, 7}));
    CComClassPtr<BRep> box(CreateBoxObject(ParamPlane(), 1, 2, 3));
    // Set so that the test can tell the copy from the original: the copy arrives without the flag,
    // while the original has it again after the write.
    point->SetFlag2(GeomObjectFlag2_ShowPoints, true);
    GeomObjectBase* face = box->GetFirstSubObject();
    ASSERT_TRUE(face);
    InterProcessMemorySender sender;
    ASSERT_TRUE(sender.Begin(kPid, Taker(), 4));
    // The face stands for its B-rep, which is already in the list.
    ASSERT_TRUE(sender.AddObjects({point.Get(), box.Get(), face}, false, false, true));
    ASSERT_TRUE(sender.End());
    EXPECT_TRUE(point->TestFlag2(GeomObjectFlag2_ShowPoints)); // restored after the write
    std::vector<std::uint8_t> bytes;
    receiver.FlattenData(bytes);

    DataReader reader(bytes);
    std::vector<CComClassPtr<GeomObjectBase>> objects;
    ASSERT_TRUE(reader.ReadObjects(objects, true));
    // Three objects were passed in, but the face adds no entry, so the point and the box arrive,
    // in that order.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->GetId(), point->GetId());
    EXPECT_FALSE(objects[0]->TestFlag2(GeomObjectFlag2_ShowPoints));
    EXPECT_EQ(objects[1]->GetId(), box->GetId());
    ASSERT_TRUE(objects[1]->GetFirstSubObject());
    // The ids of sub-objects travel too, so the face can still be found by its id in the copy.
    EXPECT_EQ(objects[1]->GetFirstSubObject()->GetId(), face->GetId());

    // Damage after the first object: the first is kept, but the read fails.
    std::vector<std::uint8_t> damaged = bytes;
    // XOR with a non-zero value changes each byte it touches, so the whole second half differs
    // from what was sent.
    for (std::size_t i = damaged.size() / 2; i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    DataReader bad(damaged);
    std::vector<CComClassPtr<GeomObjectBase>> some;
    EXPECT_FALSE(bad.ReadObjects(some, true));
    // Reading may stop before or after the first object, so none or one is accepted.
    EXPECT_LE(some.size(), 1u);
}

// The notice returns false, which stands for a receiver that never takes the chunk. The failure
// then sticks: later adds and End fail as well, without another attempt.
TEST_F(TransferTest, ChunkNotTakenFailsTheTransferAndFreesTheMutex) {
    InterProcessMemorySender sender;
    ASSERT_TRUE(sender.Begin(
        kPid, [] { return false; }, 3));
    // More than one chunk holds, so a chunk has to go out during AddData; data that just fits
    // would wait for End.
    std::vector<std::uint8_t> data(kPayloadPerChunk + 10);
    EXPECT_FALSE(sender.AddData(data.data(), data.size()));
    EXPECT_TRUE(sender.Failed());
    EXPECT_FALSE(sender.AddU32(1));
    EXPECT_FALSE(sender.End());
    // The next transfer takes the mutex at once.
    InterProcessMemorySender next;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(next.Begin(kPid, Taker(), 4));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // The failed sender gave the mutex back itself, which is different from a holder that died
    // with it.
    EXPECT_FALSE(next.WasAbandoned());
}

// Both senders live on one thread, so the mutex must also refuse a second request from the thread
// that holds it. The refused sender does no harm: the first one still finishes its transfer.
TEST_F(TransferTest, BeginFailsWhileAnotherTransferHoldsTheMutex) {
    InterProcessMemorySender first;
    ASSERT_TRUE(first.Begin(kPid, Taker(), 1));
    InterProcessMemorySender second;
    EXPECT_FALSE(second.Begin(kPid, Taker(), 2));
    EXPECT_FALSE(second.AddU32(1)); // nothing is written without the mutex
    EXPECT_TRUE(first.End());
    EXPECT_EQ(receiver.GetTransactionId(), 1u);
}

// Two pipes keep the processes in step: the child writes to ready once its chunk is in the
// section, then waits on ack until the parent has received it. Only then is the child killed, so
// it surely dies holding the mutex.
TEST_F(TransferTest, SenderKilledHoldingTheMutexLeavesItAbandoned) {
    int ready[2], ack[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(ack), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Sends the first chunk of a longer transfer, then hangs holding the mutex.
        InterProcessMemorySender sender;
        auto notice = [&] {
            char c = 1;
            // The child leaves by _exit, so it does not run the exit handlers it inherited from
            // the test program.
            if (write(ready[1], &c, 1) != 1 || read(ack[0], &c, 1) != 1)
                _exit(1);
            return true;
        };
        if (!sender.Begin(kPid, notice, 50))
            _exit(1);
        std::vector<std::uint8_t> data(kPayloadPerChunk + 1, 0xEE);
        // One full chunk goes out and one byte stays behind; End is not called, so the mutex stays
        // held.
        sender.AddData(data.data(), data.size());
        for (;;)
            pause();
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // The child's notice only signals, so the parent takes the chunk itself, and does so before
    // the ack lets the child go on.
    receiver.ReceiveData(kPid);
    ASSERT_EQ(write(ack[1], &c, 1), 1);
    EXPECT_EQ(receiver.GetTransactionId(), 50u);
    EXPECT_FALSE(receiver.IsFinishedReceiving());
    kill(child, SIGKILL);
    // Waits until the child is really gone, so that the next Begin meets a dead holder and not one
    // still dying.
    waitpid(child, nullptr, 0);

    InterProcessMemorySender sender;
    ASSERT_TRUE(sender.Begin(kPid, Taker(), 51));
    // Begin succeeds and also reports that the previous holder never released the mutex.
    EXPECT_TRUE(sender.WasAbandoned());
    sender.AddU32(0xABCD);
    ASSERT_TRUE(sender.End());
    ASSERT_TRUE(receiver.IsFinishedReceiving());
    // The new transfer starts at sequence 0, which replaces the unfinished transaction 50 without
    // a call to Reset.
    EXPECT_EQ(receiver.GetTransactionId(), 51u);
    std::vector<std::uint8_t> data;
    receiver.FlattenData(data);
    // The number is stored low byte first, so 0x0000ABCD reads CD AB 00 00, and none of the
    // child's 0xEE bytes remain.
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xCD, 0xAB, 0, 0}));
    for (int fd : {ready[0], ready[1], ack[0], ack[1]})
        close(fd);
}

} // namespace
