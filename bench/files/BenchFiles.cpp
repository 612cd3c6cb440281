// Opening files: a 3DM model of 10 000 NURBS curves and 1 000 B-reps into the document, and a STEP file of
// a few hundred faces through the translator compared with OpenCASCADE's reader alone. The last line
// gives the 3DM open time and the STEP ratio: the import through the reader program the program keeps
// started ahead (also with the translator run in this process, without the reader program).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Builder.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>

#include "core/KernelContext.h"
#include "document/Convert3dm.h"
#include "document/GeometryDatabase.h"
#include "document/Reader3dm.h"
#include "document/Retained3dmModel.h"
#include "file3dm/ONX_Model.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_NurbsCurve.h"
#include "geometry/BRep.h"
#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/exchange/HwGuardedChild.h"
#include "kernel/exchange/HwTSLibStepRead.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/topo/IwBrep.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        std::random_device rd;
        auto p = std::filesystem::temp_directory_path() / ("vyn-bench-files-" + std::to_string(rd()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// 10 000 cubic NURBS curves of 12 points and 1 000 boxes and cylinders as B-reps.
const std::string& ModelFile() {
    static const std::string path = [] {
        ONX_Model model;
        model.m_layer_table.push_back(std::make_shared<ON_Layer>());
        for (int i = 0; i < 10000; ++i) {
            auto curve = std::make_shared<ON_NurbsCurve>(3, false, 4, 12);
            for (int k = 0; k < curve->KnotCount(); ++k)
                curve->m_knot[size_t(k)] = k < 3 ? 0.0 : (k > 11 ? 9.0 : k - 2.0);
            for (int k = 0; k < 12; ++k) {
                curve->CV(k)[0] = k;
                curve->CV(k)[1] = std::sin(0.7 * k + i);
                curve->CV(k)[2] = i * 0.01;
            }
            ONX_ModelObject item;
            item.m_attributes.m_uuid.Data1 = uint32_t(i + 1);
            item.m_object = curve;
            model.m_object_table.push_back(std::move(item));
        }
        ParamPlane frame = MakeWorldFrame();
        CComClassPtr<BRep> box(CreateBoxObject(frame, 1, 2, 3));
        CComClassPtr<BRep> cylinder(CreateCylinderObject(frame, 1, 3));
        std::unique_ptr<ON_Brep> shapes[2] = {OnBrepFromKernelBrep(box->GetIwBrep()),
                                              OnBrepFromKernelBrep(cylinder->GetIwBrep())};
        for (int i = 0; i < 1000; ++i) {
            ONX_ModelObject item;
            item.m_attributes.m_uuid.Data1 = uint32_t(20000 + i);
            item.m_object = std::shared_ptr<ON_Object>(shapes[i % 2]->Duplicate().release());
            model.m_object_table.push_back(std::move(item));
        }
        const std::string file = (Folder() / "model.3dm").string();
        if (!model.Write(file))
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return file;
    }();
    return path;
}

// A STEP file of 60 boxes and 40 cylinders: 480 faces.
const std::string& StepFile() {
    static const std::string path = [] {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (int i = 0; i < 60; ++i)
            builder.Add(compound, BRepPrimAPI_MakeBox(gp_Pnt(i * 3.0, 0, 0), 1 + i % 3, 2, 3).Shape());
        for (int i = 0; i < 40; ++i)
            builder.Add(compound, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(i * 3.0, 10, 0), gp_Dir(0, 0, 1)), 1,
                                                           2 + i % 4)
                                      .Shape());
        const std::string file = (Folder() / "parts.stp").string();
        STEPControl_Writer writer;
        writer.Transfer(compound, STEPControl_AsIs);
        writer.Write(file.c_str());
        return file;
    }();
    return path;
}

class QuietLogger : public HwAbstractMessageLogger {
public:
    IwStatus LogMessage(HwMessageSeverity_Type, const char*) override { return 1000; }
};

double g_open3dmSeconds = 0.0;
double g_stepRatio = 0.0;
double g_stepRatioInProcess = 0.0;

void BM_Open3dm(benchmark::State& state) {
    const platform::WString path = platform::FromUtf8(ModelFile());
    double total = 0.0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Read3dmReport report;
        Read3dmResults results;
        results.report = &report;
        if (!Read3dmFile(path, false, results))
            state.SkipWithError(report.error.c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        state.PauseTiming();
        GetGeometryDatabase()->Clear();
        ClearRetained3dmModel();
        state.ResumeTiming();
    }
    g_open3dmSeconds = runs ? total / runs : 0.0;
    state.counters["objects"] = 11000;
}
BENCHMARK(BM_Open3dm)->Unit(benchmark::kMillisecond)->Iterations(3);

// Until the spare reader waits for its request (it has loaded its libraries and sits in poll), as it does
// when the program started it at idle; bounded.
void WaitForSpareReader() {
    const pid_t pid = HwGetSpareReaderPid();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         pid > 0 && std::chrono::steady_clock::now() < until;) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
        std::string wchan;
        std::getline(in, wchan);
        if (wchan.find("poll") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

enum class Reader { Spare, Started, InProcess };

// Gets the reader ready as the program has it before an import: the spare started and loaded, or none.
void Ready(Reader reader) {
    if (reader == Reader::Spare) {
        HwPrepareSpareReader();
        WaitForSpareReader();
    } else {
        HwEndSpareReader();
    }
}

// One import of the STEP file by the translator, in a reader process as the program runs it (the spare the
// program keeps started ahead, or one started for the read), or here (what the reader process costs is
// the difference); seconds, or a negative value when it failed. The reader is made ready untimed.
double StepImportOnce(Reader reader, size_t& rFaces) {
    const bool wasInChild = HwGetReadInChild();
    HwSetReadInChild(reader != Reader::InProcess);
    Ready(reader);
    const std::string& path = StepFile();
    const auto start = std::chrono::steady_clock::now();
    QuietLogger logger;
    HwImportOptions options;
    HwHeaderInfo header;
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    const bool ok = HwTSLibStepRead(GetKernelContext(), path.c_str(), &logger, options, header, points,
                                    curves, surfaces, breps) == 1000;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rFaces = 0;
    for (IwBrep* b : breps) {
        rFaces += b->GetFaceCount();
        delete b;
    }
    for (IwCurve* c : curves)
        delete c;
    for (IwSurface* s : surfaces)
        delete s;
    HwEndSpareReader();
    HwSetReadInChild(wasInChild);
    return ok ? seconds : -1.0;
}

// OpenCASCADE's reader alone: read and transfer, no names or colours.
double OcctReadOnce() {
    const std::string& path = StepFile();
    const auto start = std::chrono::steady_clock::now();
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
        return -1.0;
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    benchmark::DoNotOptimize(shape);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StepImport(benchmark::State& state, Reader reader) {
    for (auto _ : state) {
        size_t faces = 0;
        const double seconds = StepImportOnce(reader, faces);
        if (seconds < 0)
            state.SkipWithError("the STEP translator failed");
        state.SetIterationTime(std::max(seconds, 0.0));
        state.counters["faces"] = double(faces);
    }
}

void BM_StepImport(benchmark::State& state) {
    StepImport(state, Reader::Spare);
}
BENCHMARK(BM_StepImport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// Without a spare: the reader starts for the read (the first import after start-up, before the idle).
void BM_StepImportReaderStarted(benchmark::State& state) {
    StepImport(state, Reader::Started);
}
BENCHMARK(BM_StepImportReaderStarted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_StepImportInProcess(benchmark::State& state) {
    StepImport(state, Reader::InProcess);
}
BENCHMARK(BM_StepImportInProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_OcctStepReader(benchmark::State& state) {
    for (auto _ : state) {
        const double seconds = OcctReadOnce();
        if (seconds < 0)
            state.SkipWithError("OpenCASCADE cannot read the STEP file");
        state.SetIterationTime(std::max(seconds, 0.0));
    }
}
BENCHMARK(BM_OcctStepReader)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The ratios of the last line: pairs of our import and OpenCASCADE's reader run back to back, the side
// that goes first alternating, so that a machine loaded by others weighs on both alike; the medians of
// the pairs' ratios.
void BM_StepRatioPairs(benchmark::State& state) {
    std::vector<double> spare, here;
    int pair = 0;
    for (auto _ : state) {
        for (Reader reader : {Reader::Spare, Reader::InProcess}) {
            size_t faces = 0;
            double ours = 0, peer = 0;
            if (pair % 2) {
                peer = OcctReadOnce();
                ours = StepImportOnce(reader, faces);
            } else {
                ours = StepImportOnce(reader, faces);
                peer = OcctReadOnce();
            }
            if (ours < 0 || peer <= 0) {
                state.SkipWithError("a STEP read failed");
                break;
            }
            (reader == Reader::Spare ? spare : here).push_back(ours / peer);
        }
        ++pair;
    }
    g_stepRatio = Median(spare);
    g_stepRatioInProcess = Median(here);
    state.counters["ratio"] = g_stepRatio;
    state.counters["in_process"] = g_stepRatioInProcess;
}
BENCHMARK(BM_StepRatioPairs)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
    std::printf("3dm open s: %.3f, STEP ratio vs OCCT: %.2f (in process: %.2f)\n", g_open3dmSeconds,
                g_stepRatio, g_stepRatioInProcess);
    return 0;
}
