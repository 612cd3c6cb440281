// A reader program for the reading-process tests: its readers end in each way a reader can end (a reply,
// a fault, memory or time running out, no reply), so the caller's side can be checked against each.
#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "kernel/exchange/HwGuardedChild.h"

int main() {
    HwRegisterChildReader("reply", [](IwByteReader&, IwByteWriter& w) { w.PutU32(42); });
    // The request comes back whole, and so does a reply of many frames.
    HwRegisterChildReader("echo", [](IwByteReader& r, IwByteWriter& w) {
        const std::uint32_t times = r.GetU32();
        const std::size_t n = r.GetRemaining();
        for (std::uint32_t k = 0; k < times; ++k)
            w.PutBytes(r.Here(), n);
    });
    // Which process served the request (a spare started ahead, or one started for it).
    HwRegisterChildReader(
        "pid", [](IwByteReader&, IwByteWriter& w) { w.PutU32(static_cast<std::uint32_t>(::getpid())); });
    // The processor-time limit the request set and the processor time used when the reader runs, in
    // microseconds.
    HwRegisterChildReader("cpu limit", [](IwByteReader&, IwByteWriter& w) {
        rlimit limit{};
        ::getrlimit(RLIMIT_CPU, &limit);
        rusage used{};
        ::getrusage(RUSAGE_SELF, &used);
        const std::uint64_t micros = std::uint64_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000u +
                                     std::uint64_t(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
        w.PutU32(static_cast<std::uint32_t>(limit.rlim_cur));
        w.PutBytes(&micros, 8);
    });
    HwRegisterChildReader("fault", [](IwByteReader&, IwByteWriter&) { std::raise(SIGSEGV); });
    HwRegisterChildReader("abort", [](IwByteReader&, IwByteWriter&) { std::abort(); });
    HwRegisterChildReader("memory", [](IwByteReader&, IwByteWriter&) {
        // Address space, not touched memory: the limit is on the first.
        std::vector<std::unique_ptr<char[]>> hog;
        for (;;)
            hog.emplace_back(new char[std::size_t(64) << 20]);
    });
    HwRegisterChildReader("endless", [](IwByteReader&, IwByteWriter&) {
        volatile unsigned n = 0;
        for (;;)
            n = n + 1;
    });
    HwRegisterChildReader("pause", [](IwByteReader&, IwByteWriter&) {
        for (;;)
            ::pause();
    });
    HwRegisterChildReader("exit", [](IwByteReader&, IwByteWriter&) { ::_exit(0); });
    HwServeReadRequest();
}
