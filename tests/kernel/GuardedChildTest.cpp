// Reading in a child process: every way a child can end (a reply, a fault, memory or time running out, a
// cancel, a cut reply) is told apart and leaves this process as it was; the translators' results come
// back through the reply whole, entity data included.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "ExchangeTestSupport.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwImportReply.h"

namespace {

// Restores the process-wide limits and switches after each test.
class GuardedChildTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = HwGetChildLimits(); }
    void TearDown() override {
        HwGetChildLimits() = m_saved;
        HwSetReadCancelCheck(nullptr);
        HwSetReadInChild(true);
    }

private:
    HwChildLimits m_saved;
};

TEST_F(GuardedChildTest, EachEndOfTheChildIsToldApart) {
    HwGetChildLimits().addressSpaceBytes = std::uint64_t(512) << 20;
    struct Case {
        const char* name;
        std::function<void(IwByteWriter&)> body;
        HwChildOutcome outcome;
        const char* why; // part of the reason
    };
    const Case cases[] = {
        {"reply", [](IwByteWriter& w) { w.PutU32(42); }, HwChildOutcome::Done, ""},
        // OpenCASCADE's handler ends a fault it cannot turn into an exception with exit status 1.
        {"fault", [](IwByteWriter&) { std::raise(SIGSEGV); }, HwChildOutcome::Crashed, "fault"},
        {"abort", [](IwByteWriter&) { std::abort(); }, HwChildOutcome::Crashed, "SIGABRT"},
        {"memory",
         [](IwByteWriter&) {
             // Address space, not touched memory: the limit is on the first.
             std::vector<std::unique_ptr<char[]>> hog;
             for (;;)
                 hog.emplace_back(new char[std::size_t(64) << 20]);
         },
         HwChildOutcome::OutOfMemory, "512 MB"},
        {"endless",
         [](IwByteWriter&) {
             volatile unsigned n = 0;
             for (;;)
                 n = n + 1;
         },
         HwChildOutcome::TimedOut, "did not finish within 1 s"},
        {"exit", [](IwByteWriter&) { ::_exit(0); }, HwChildOutcome::DamagedReply, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
        if (c.outcome == HwChildOutcome::OutOfMemory)
            continue; // the address-space limit is not set under the sanitizer
#endif
        // Only the endless body waits for the wall-time limit; a faulting child under a sanitizer takes a
        // while to write its report.
        HwGetChildLimits().wallMs = c.outcome == HwChildOutcome::TimedOut ? 1500 : 60000;
        std::vector<std::uint8_t> reply;
        std::string why;
        EXPECT_EQ(HwRunInChild(c.body, reply, why), c.outcome) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        if (c.outcome == HwChildOutcome::Done) {
            ASSERT_EQ(reply.size(), 4u);
            std::uint32_t v = 0;
            std::memcpy(&v, reply.data(), 4);
            EXPECT_EQ(v, 42u);
        } else {
            EXPECT_TRUE(reply.empty());
        }
    }
}

TEST_F(GuardedChildTest, TheCancelCheckEndsTheChild) {
    std::atomic<int> polls{0};
    HwSetReadCancelCheck([&] { return ++polls >= 3; });
    std::vector<std::uint8_t> reply;
    std::string why;
    EXPECT_EQ(HwRunInChild(
                  [](IwByteWriter&) {
                      for (;;)
                          ::pause();
                  },
                  reply, why),
              HwChildOutcome::Cancelled);
    EXPECT_GE(polls.load(), 3);
    EXPECT_NE(why.find("cancelled"), std::string::npos);
}

// Files read in the child and in this process give the same objects. (The translator tests, which run in
// the child, check names, colours, levels and units.)
TEST_F(GuardedChildTest, AReadInTheChildMatchesOneInThisProcess) {
    for (const char* name : {"block.sat", "cylinder.sat", "plate_hole.sat", "spline_patch.sat"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(VYN_KERNEL_TEST_DATA) + "/" + name;
        HwSetReadInChild(false);
        auto here = exchangetest::Read(exchangetest::Format::Sat, path);
        HwSetReadInChild(true);
        auto there = exchangetest::Read(exchangetest::Format::Sat, path);
        ASSERT_EQ(here->status, IW_SUCCESS);
        ASSERT_EQ(there->status, IW_SUCCESS);
        ASSERT_EQ(here->breps.GetSize(), there->breps.GetSize());
        ASSERT_GT(there->breps.GetSize(), 0u);
        for (size_t i = 0; i < here->breps.GetSize(); ++i) {
            EXPECT_EQ(here->breps[i]->GetFaceCount(), there->breps[i]->GetFaceCount());
            // The kernel form's round trip rebuilds the curves on faces: the measures agree to 1e-8.
            const double area = exchangetest::AreaOf(*here->breps[i]);
            const double volume = exchangetest::VolumeOf(*here->breps[i]);
            EXPECT_NEAR(area, exchangetest::AreaOf(*there->breps[i]), 1e-8 * area);
            EXPECT_NEAR(volume, exchangetest::VolumeOf(*there->breps[i]), 1e-8 * std::fabs(volume));
        }
        EXPECT_EQ(here->header.GetUnits(), there->header.GetUnits());
        EXPECT_EQ(here->header.m_lVersion, there->header.m_lVersion);
        EXPECT_EQ(here->logger.messages, there->logger.messages);
    }
}

TEST_F(GuardedChildTest, ADamagedReplyBuildsNothing) {
    IwContext& context = GetKernelContext();
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    HwImportArrays arrays{points, curves, surfaces, breps};
    // A reply of one point, then cut or with a count that runs past the end.
    HwCollectingLogger log;
    log.LogMessage(HW_MSG_WARNING, "kept");
    HwHeaderInfo header;
    IwTArray<IwPoint3d> onePoint;
    onePoint.Add(IwPoint3d(1, 2, 3));
    IwTArray<IwCurve*> noCurves;
    IwTArray<IwSurface*> noSurfaces;
    IwTArray<IwBrep*> noBreps;
    IwByteWriter w;
    HwWriteImportReply(w, IW_SUCCESS, log, header, HwImportArrays{onePoint, noCurves, noSurfaces, noBreps});
    const std::vector<std::uint8_t> whole = w.GetBytes();
    exchangetest::RecordingLogger logger;
    IwStatus status = 0;
    ASSERT_TRUE(HwReadImportReply(whole, context, status, &logger, header, arrays));
    ASSERT_EQ(points.GetSize(), 1u);
    EXPECT_EQ(points[0].z, 3);
    EXPECT_EQ(logger.messages, std::vector<std::string>{"kept"});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        EXPECT_FALSE(HwReadImportReply(part, context, status, &logger, header, arrays)) << cut;
    }
    std::vector<std::uint8_t> longer = whole;
    longer.push_back(0);
    EXPECT_FALSE(HwReadImportReply(longer, context, status, &logger, header, arrays));
    EXPECT_EQ(points.GetSize(), 1u);
    EXPECT_EQ(logger.messages.size(), 1u);
}

} // namespace
