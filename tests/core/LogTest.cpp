/*
 * Tests an in-memory ring log at two levels: separate LogRing objects, whose whole content is
 * compared, and the log behind core::ReadLog, which the VYN_LOG macro and the core writer
 * functions fill. The tests of the second kind share that log and do not clear it, so they compare
 * its tail or search for text of their own. Two of them write from several threads and then judge
 * the log line by line, looking for mixed, cut or missing lines.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using core::LogRing;

namespace {

// A text of the given length whose bytes are never zero and vary, so misplaced bytes show.
std::string Pattern(std::size_t length, char seed) {
    std::string text(length, ' ');
    // The sum is taken as std::size_t, so even a negative seed leaves a remainder of 0 to 25 and
    // the byte is a capital letter. With seed 3 the text starts at D and reaches A at index 23.
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('A' + (seed + i) % 26);
    return text;
}

} // namespace

TEST(LogRingTest, EmptyBeforeAnyWriteAndAfterEmptyWrites) {
    LogRing ring;
    EXPECT_EQ(ring.Read(), "");
    ring.Write("");
    EXPECT_EQ(ring.Read(), "");
}

TEST(LogRingTest, KeepsTheLastBytesInOrder) {
    struct Case {
        const char* name;
        std::size_t lineLength;
        std::size_t lineCount;
    };
    // The totals are 1000, 70000, 133200, 65536 and 140000 bytes, so the ring is seen partly full,
    // just full and wrapped.
    const Case cases[] = {
        {"below the size", 100, 10},
        {"70000 bytes in lines of 100", 100, 700},
        {"lines that straddle the end", 333, 400},
        {"exactly the size", 4096, 16},
        {"twice around", 1000, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRing ring;
        std::string all;
        for (std::size_t i = 0; i < c.lineCount; ++i) {
            std::string line = Pattern(c.lineLength - 1, static_cast<char>(i)) + "\n";
            ring.Write(line);
            all += line;
        }
        std::string expected = all.size() > LogRing::kSize ? all.substr(all.size() - LogRing::kSize) : all;
        EXPECT_EQ(ring.Read(), expected);
    }
}

// A text as long as the ring replaces everything, "abc" included. The three bytes written next
// push out the three oldest, so the content then starts at full[3].
TEST(LogRingTest, TextOfExactlyTheSizeFillsTheRingAndTheNextWriteStartsAtTheBeginning) {
    LogRing ring;
    ring.Write("abc");
    std::string full = Pattern(LogRing::kSize, 3);
    ring.Write(full);
    EXPECT_EQ(ring.Read(), full);
    ring.Write("xyz");
    EXPECT_EQ(ring.Read(), full.substr(3) + "xyz");
}

// A text one byte too long is dropped whole: its tail is not kept and the older text is not lost.
TEST(LogRingTest, TextLongerThanTheRingLeavesItAsItWas) {
    LogRing ring;
    ring.Write("kept line\n");
    ring.Write(Pattern(LogRing::kSize + 1, 5));
    EXPECT_EQ(ring.Read(), "kept line\n");

    LogRing fresh;
    fresh.Write(Pattern(LogRing::kSize + 1, 5));
    EXPECT_EQ(fresh.Read(), "");
}

TEST(LogTest, LineMacroWritesPrefixedLineIntoTheLog) {
    std::string marker = "macro line " + std::to_string(reinterpret_cast<std::uintptr_t>(&marker));
    // The log prefix carries the line number of the VYN_LOG call, so that call has to stay
    // directly below this line. Anything inserted between them makes the expected text wrong.
    int line = __LINE__ + 1;
    VYN_LOG(marker << " value " << 42);
    std::string expected = "./tests/core/LogTest.cpp " + std::to_string(line) + ": " + marker + " value 42\n";
    // Other tests may have written to the log before, so just its end is compared. The size check
    // has to come first, or the subtraction below could wrap and substr would throw.
    std::string log = core::ReadLog();
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
}

TEST(LogTest, ExportedWritersStoreTextWithoutPrefix) {
    struct Case {
        const char* name;
        void (*write)();
        std::string expectedEnd;
    };
    const Case cases[] = {
        {"WriteLog", [] { core::WriteLog("raw text"); }, "\nraw text"},
        {"LogCharBuffer", [] { core::LogCharBuffer("narrow buffer"); }, "\nnarrow buffer\n"},
        {"LogWideCharBuffer", [] { core::LogWideCharBuffer(u"wide \u00e9"); }, "\nwide \xc3\xa9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This newline ends whatever was logged before. As each expected end begins with it, a
        // match shows that no prefix was put in front of the text.
        core::WriteLog("\n");
        c.write();
        std::string log = core::ReadLog();
        ASSERT_GE(log.size(), c.expectedEnd.size());
        EXPECT_EQ(log.substr(log.size() - c.expectedEnd.size()), c.expectedEnd);
    }
}

TEST(LogTest, LinesOfTwoThreadsDoNotInterleave) {
    const int kLines = 200;
    auto writer = [](char tag) {
        for (int i = 0; i < kLines; ++i)
            VYN_LOG(std::string(20, tag) << ' ' << i << ' ' << std::string(20, tag));
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    std::istringstream log(core::ReadLog());
    std::string line;
    int whole[2] = {0, 0};
    while (std::getline(log, line)) {
        for (char tag : {'a', 'b'}) {
            std::string run(20, tag);
            std::size_t start = line.find(run);
            if (start == std::string::npos)
                continue;
            // Everything after the prefix belongs to the one writer.
            std::string text = line.substr(start);
            EXPECT_EQ(text.find(tag == 'a' ? 'b' : 'a'), std::string::npos) << line;
            EXPECT_EQ(text.substr(text.size() - 20), run) << line;
            ++whole[tag - 'a'];
        }
    }
    // The counts hold only while all 400 lines are still in the ring. A line takes at most about
    // 76 bytes with its prefix, so they need some 30 KB.
    EXPECT_EQ(whole[0], kLines);
    EXPECT_EQ(whole[1], kLines);
}

// Four writers log 100 000 lines while a reader takes the log again and again. Every snapshot is a
// suffix of the log, so within it each line is whole, each writer's numbers run on without a gap, and a
// writer that shows at all in the last snapshot shows its last line.
TEST(LogTest, FourThreadsWriteWholeLinesInOrderWhileTheLogIsRead) {
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 25000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &running] {
            for (int i = 0; i < kLinesPerThread; ++i)
                VYN_LOG("four-threads writer " << t << " line " << i << " end");
            // The count drops after the writer's last line, so once the reader sees 0, all lines
            // are in the log.
            --running;
        });
    }

    // Carried from one snapshot to the next. Only the reading thread uses it, so it needs no lock.
    int lastSeen[kThreads] = {-1, -1, -1, -1};
    // Checks one snapshot; answers each writer's last number in it (-1 when absent).
    auto check = [&](const std::string& snapshot, int(&last)[kThreads]) {
        std::istringstream log(snapshot);
        std::string line;
        std::fill(std::begin(last), std::end(last), -1);
        bool first = true;
        while (std::getline(log, line)) {
            // A full ring may begin inside a line; every other line is whole.
            bool mayBeCut = first && snapshot.size() == LogRing::kSize;
            first = false;
            std::size_t at = line.find("four-threads writer ");
            if (mayBeCut || at == std::string::npos)
                continue;
            int thread = -1;
            int number = -1;
            // Seven characters and the terminator, which matches the %7s below.
            char tail[8] = {};
            ASSERT_EQ(
                std::sscanf(line.c_str() + at, "four-threads writer %d line %d %7s", &thread, &number, tail),
                3)
                << line;
            ASSERT_STREQ(tail, "end") << line;
            ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
            // The first number seen of a writer may be any, since its earlier lines can have left
            // the ring. From there on each must be one higher.
            if (last[thread] >= 0) {
                ASSERT_EQ(number, last[thread] + 1) << line;
            }
            last[thread] = number;
        }
        for (int t = 0; t < kThreads; ++t) {
            if (last[t] < 0)
                continue;
            EXPECT_GE(last[t], lastSeen[t]) << "a later snapshot went back in writer " << t;
            lastSeen[t] = last[t];
        }
    };

    int last[kThreads];
    // A failed ASSERT inside the lambda returns from the lambda alone, so the loop has to ask for
    // the failure itself.
    while (running.load() > 0 && !testing::Test::HasFatalFailure()) {
        check(core::ReadLog(), last);
    }
    // Joining is needed after a failure too: destroying a joinable thread ends the program, and
    // the writers still use the local counter.
    for (std::thread& writer : writers)
        writer.join();
    check(core::ReadLog(), last);
    int shown = 0;
    for (int t = 0; t < kThreads; ++t) {
        // A writer that finished early may have been pushed out of the ring by the others, so its
        // absence is accepted.
        if (last[t] < 0)
            continue;
        ++shown;
        EXPECT_EQ(last[t], kLinesPerThread - 1) << "writer " << t;
    }
    EXPECT_GT(shown, 0);
}
