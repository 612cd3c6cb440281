// Calls and transfers between the main program and vyncompute:
// - a by-name call with three arguments (a double, a string, an int) from vyncompute's script thread to
//   an object of this process, through the link;
// - the same call as a GDBus peer-to-peer method call between this process and a forked one (GDBus has no
//   way into vyncompute, so its client is a child of this process: the same kind of process pair);
// - 50 MB through the shared section to the factory process, chunk by chunk.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gio/gio.h>
#include <glib-unix.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "factory/ComputeProcess.h"
#include "factory/InterProcessMemory.h"
#include "factory/VynIDispatchImpl.h"
#include "platform/EventLoop.h"

namespace {

// The script and the GDBus client both loop this many times, and their totals are divided by it,
// so the two per-call figures compare like with like. 200 ms in all is 10 us per call.
constexpr int kCalls = 20000;

struct IBenchMain : IDispatch {
    static constexpr IID kIid = MakeGuid("{5b0e8c14-9f2d-4a63-b7e1-3c8d0a6f2b95}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary() {
        static TypeLib lib(TypeLibAttributes{u"IpcBenchLib", GUID_NULL, 1, 0, 0x409, u"bench"},
                           {{u"IBenchMain", kIid, nullptr, true}}, {});
        return lib;
    }
    virtual HRESULT call3(double a, BSTR b, std::int32_t c, double* result) = 0;
    virtual HRESULT report(double milliseconds) = 0;
};

// The script calls these methods by the names given here, as vyn.call3 and vyn.report, so a new
// name must go into the script text as well.
VYN_DESCRIBE_INTERFACE(IBenchMain) {
    b.Method<&IBenchMain::call3>(u"call3").Method<&IBenchMain::report>(u"report");
}

class BenchMain final : public VynIDispatchImpl<IBenchMain> {
public:
    // Does the same small sum as OnMethodCall, so that the transport makes the difference: 1.5,
    // "text" and 7 give 1.5 + 7 + 4 = 12.5.
    HRESULT call3(double a, BSTR b, std::int32_t c, double* result) override {
        *result = a + c + BStrView(b).size();
        return S_OK;
    }
    HRESULT report(double milliseconds) override {
        reported = milliseconds;
        return S_OK;
    }
    // Negative until the script reports. It is set back before each run, so a script that ends
    // early is not credited with the previous run's time.
    double reported = -1;
};

double g_rpcMicroseconds = 0;
double g_gdbusMicroseconds = 0;
double g_transferMBps = 0;

// Keeps the smallest positive time. Zero in best means no value yet, and a failed run's zero is
// passed over: 12, 0, 9 leave 12, 12, 9.
void KeepBest(double& best, double value) {
    if (value > 0 && (best == 0 || value < best))
        best = value;
}

// Runs the calling thread's loop until done holds.
void PumpUntil(const std::function<bool()>& done) {
    platform::RunNested(done);
}

// The argument types here (d, s, i in, d out) must agree with the format strings in OnMethodCall
// and RunGDBusClient, because GDBus checks calls and replies against this description.
const char kIntrospection[] = "<node><interface name='org.vyn.Bench'><method name='Call3'>"
                              "<arg type='d' direction='in'/><arg type='s' direction='in'/>"
                              "<arg type='i' direction='in'/><arg type='d' direction='out'/>"
                              "</method></interface></node>";

void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    double a = 0;
    const gchar* b = nullptr;
    gint32 c = 0;
    // The & makes b point into parameters instead of a copy, so it is not freed and must be used
    // before the invocation is answered.
    g_variant_get(parameters, "(d&si)", &a, &b, &c);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(d)", a + c + std::strlen(b)));
}

const GDBusInterfaceVTable kVtable = {OnMethodCall, nullptr, nullptr, {}};

gboolean OnNewConnection(GDBusServer*, GDBusConnection* connection, gpointer info) {
    // The server does not keep the connection for us. This reference holds it open after the
    // handler returns, and TRUE tells the server that the connection is taken.
    g_object_ref(connection);
    g_dbus_connection_register_object(connection, "/org/vyn/Bench",
                                      static_cast<GDBusNodeInfo*>(info)->interfaces[0], &kVtable, nullptr,
                                      nullptr, nullptr);
    return TRUE;
}

// The child: connects to the address and times kCalls method calls; writes microseconds per call.
[[noreturn]] void RunGDBusClient(int addressFd, int resultFd) {
    // Zeroed and read one byte short of its size, so the address is terminated although the parent
    // sends no terminator. The read also blocks until the parent has started its server.
    char address[512] = {};
    if (read(addressFd, address, sizeof address - 1) <= 0)
        _exit(1);
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, &error);
    if (!connection)
        _exit(1);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        // Each call waits for its reply, so full round trips are timed, one after the other. The
        // bus name is null because a peer-to-peer connection has no bus.
        GVariant* reply =
            g_dbus_connection_call_sync(connection, nullptr, "/org/vyn/Bench", "org.vyn.Bench", "Call3",
                                        g_variant_new("(dsi)", 1.5, "text", 7), G_VARIANT_TYPE("(d)"),
                                        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply)
            _exit(1);
        g_variant_unref(reply);
    }
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kCalls;
    write(resultFd, &us, sizeof us);
    // _exit leaves out the exit handlers and output buffers inherited from the parent, which could
    // otherwise print buffered benchmark output twice.
    _exit(0);
}

void BM_GDBusPeerCall(benchmark::State& state) {
    for (auto _ : state) {
        int addressPipe[2], resultPipe[2];
        if (pipe(addressPipe) != 0 || pipe(resultPipe) != 0) {
            state.SkipWithError("no pipes");
            return;
        }
        pid_t child = fork();
        if (child == 0)
            RunGDBusClient(addressPipe[0], resultPipe[1]);
        close(addressPipe[0]);
        // With the parent's copy of the write end closed, a child that exits without a result ends
        // the pipe. That wakes the loop below, and the short read then gives 0.
        close(resultPipe[1]);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        gchar* guid = g_dbus_generate_guid();
        GError* error = nullptr;
        GDBusServer* server = g_dbus_server_new_sync("unix:tmpdir=/tmp", G_DBUS_SERVER_FLAGS_NONE, guid,
                                                     nullptr, nullptr, &error);
        if (!server) {
            state.SkipWithError("no GDBus server");
            return;
        }
        // Connected before the server starts, so that no client can arrive without a handler.
        g_signal_connect(server, "new-connection", G_CALLBACK(OnNewConnection), info);
        g_dbus_server_start(server);
        // The server picks the socket name under /tmp itself, so the address for the child has to
        // be asked from it.
        const gchar* address = g_dbus_server_get_client_address(server);
        write(addressPipe[1], address, std::strlen(address));
        close(addressPipe[1]);
        double us = 0;
        bool done = false;
        // A plain blocking read would hang: the connection and method handlers run from this main
        // context, which must keep turning while the child makes its calls. The source sets done
        // once the result arrives.
        GSource* source = g_unix_fd_source_new(resultPipe[0], G_IO_IN);
        g_source_set_callback(source, G_SOURCE_FUNC(+[](gint, GIOCondition, gpointer flag) {
                                  *static_cast<bool*>(flag) = true;
                                  return G_SOURCE_REMOVE;
                              }),
                              &done, nullptr);
        g_source_attach(source, nullptr);
        while (!done)
            g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(source);
        g_source_unref(source);
        if (read(resultPipe[0], &us, sizeof us) != sizeof us)
            us = 0;
        close(resultPipe[0]);
        waitpid(child, nullptr, 0);
        g_dbus_server_stop(server);
        g_object_unref(server);
        g_free(guid);
        g_dbus_node_info_unref(info);
        KeepBest(g_gdbusMicroseconds, us);
        // Only the child's call loop counts, not the fork or the server's set-up: 50 us per call
        // is 50 * 20000 / 1e6 = 1 s.
        state.SetIterationTime(us * kCalls / 1e6);
    }
    state.counters["us_per_call"] = g_gdbusMicroseconds;
}
BENCHMARK(BM_GDBusPeerCall)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_LinkCallFromScriptThread(benchmark::State& state) {
    ComPtr<BenchMain> root = MakeCom<BenchMain>();
    // The provider holds its own reference to root until it is replaced by null at the end.
    SetComputeObjectModelProvider([root] { return IdentityOf(static_cast<IBenchMain*>(root.Get())); });
    ComputeProcess process;
    int finished = 0;
    process.onScriptFinished = [&] { ++finished; };
    if (!process.Start()) {
        state.SkipWithError("vyncompute did not start");
        return;
    }
    std::string path = "/tmp/vyn_bench_ipc_" + std::to_string(getpid()) + ".js";
    // The temporary stream closes the file at the end of the statement, before its path is sent.
    // The first call3 comes before t0, so first-call costs stay out of the time. Date.now counts
    // whole milliseconds, and one of them spread over 20000 calls is 0.05 us.
    std::ofstream(path) << "var s = 0; vyn.call3(1.5, 'text', 7); var t0 = Date.now();\n"
                           "for (var i = 0; i < "
                        << kCalls
                        << "; i++) { s += vyn.call3(1.5, 'text', 7); }\n"
                           "vyn.report(Date.now() - t0);\n";
    for (auto _ : state) {
        root->reported = -1;
        int before = finished;
        process.SendScriptPath(platform::FromUtf8(path));
        // Also ends when the process dies. reported is then still -1 unless the script got that
        // far, and the run is given up as failed.
        PumpUntil([&] { return finished > before || !process.IsAlive(); });
        if (root->reported <= 0) {
            state.SkipWithError("the script did not report");
            break;
        }
        // Milliseconds for the whole loop to microseconds per call: 400 ms is 400 * 1000 / 20000 =
        // 20 us.
        double us = root->reported * 1000.0 / kCalls;
        KeepBest(g_rpcMicroseconds, us);
        state.SetIterationTime(root->reported / 1000.0);
    }
    state.counters["us_per_call"] = g_rpcMicroseconds;
    process.Stop();
    std::remove(path.c_str());
    SetComputeObjectModelProvider(nullptr);
}
BENCHMARK(BM_LinkCallFromScriptThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_SectionTransfer50MB(benchmark::State& state) {
    constexpr std::size_t kBytes = 50u << 20;
    ComputeProcess process;
    process.SetRole(ComputeRole::Factory);
    // The shared objects are made first, and the process is not started if that fails.
    if (!CreateSharedTransferObjects() || !process.Start()) {
        state.SkipWithError("no factory process");
        return;
    }
    // The 1 MiB piece divides kBytes exactly, so 50 AddData calls send the whole amount. A size
    // that does not divide it would send more than the rate below counts.
    std::vector<std::uint8_t> piece(1 << 20, 0x5A);
    // Transaction 0 is no job: the worker takes the bytes and computes nothing.
    const std::uint32_t transaction = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        InterProcessMemorySender sender;
        if (!sender.Begin(
                static_cast<std::uint32_t>(getpid()), [&] { return process.GetChunkNotices()->Notify(); },
                transaction)) {
            state.SkipWithError("Begin failed");
            break;
        }
        for (std::size_t sent = 0; sent < kBytes; sent += piece.size())
            sender.AddData(piece.data(), piece.size());
        // End is inside the timed span, and its failure discards the run's rate.
        if (!sender.End()) {
            state.SkipWithError("a chunk was not taken");
            break;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // MB here means 2^20 bytes: 50 of them in 0.025 s are 2000 MB/s. The largest rate is kept,
        // the reverse of KeepBest, since more is better.
        double mbps = kBytes / double(1 << 20) / seconds;
        if (mbps > g_transferMBps)
            g_transferMBps = mbps;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    process.Stop();
}
BENCHMARK(BM_SectionTransfer50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("transfer of 50 MB through the section, MB/s: %.1f\n", g_transferMBps);
    // A ratio below 1 means the link is quicker than GDBus: 10 us against 40 us prints 0.250. It
    // prints 0 when there is no GDBus figure, as when a filter left that benchmark out.
    std::printf("rpc call us: %.3f, ratio vs GDBus: %.3f\n", g_rpcMicroseconds,
                g_gdbusMicroseconds > 0 ? g_rpcMicroseconds / g_gdbusMicroseconds : 0.0);
    return 0;
}
