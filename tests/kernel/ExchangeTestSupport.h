// Helpers of the translator tests: a call of a translator into owned arrays, volumes and checks.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "kernel/IwContext.h"
#include "kernel/exchange/HwTSLibIgesRead.h"
#include "kernel/exchange/HwTSLibLongsAttribute.h"
#include "kernel/exchange/HwTSLibSatRead.h"
#include "kernel/exchange/HwTSLibStepRead.h"
#include "kernel/exchange/HwTSLibStringAttribute.h"
#include "kernel/exchange/HwTSLibVectorAttribute.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwSurface.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/topo/IwBrep.h"

namespace exchangetest {

// Picks the translator that Read calls. A new value needs its own case there: the switch has no
// default, so without one Read hands back an untouched Result whose status is still 0.
enum class Format { Step, Iges, Sat };

// Collects the messages of a translation.
class RecordingLogger : public HwAbstractMessageLogger {
public:
    IwStatus LogMessage(HwMessageSeverity_Type, const char* pszMessage) override {
        // A null message is kept as an empty string, because building a std::string from a null
        // pointer is undefined. The number of entries thus still matches the number of calls.
        messages.emplace_back(pszMessage ? pszMessage : "");
        return IW_SUCCESS;
    }
    std::vector<std::string> messages;
};

// What one translator call gave; owns the objects.
struct Result {
    IwStatus status = 0;
    HwHeaderInfo header;
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    RecordingLogger logger;

    Result() = default;
    // The destructor deletes the raw pointers in the arrays, so a copy would delete them twice.
    // Deleting the copy constructor also leaves the type without a move, which is why Read returns
    // it through a unique_ptr.
    Result(const Result&) = delete;
    ~Result() {
        for (IwCurve* p : curves)
            delete p;
        for (IwSurface* p : surfaces)
            delete p;
        for (IwBrep* p : breps)
            delete p;
    }
    size_t FaceCount() const {
        size_t n = 0;
        for (IwBrep* p : breps)
            n += p->GetFaceCount();
        return n;
    }
};

// Runs one translator with default options. The result comes back whether the translation
// succeeded or failed, so callers check status before they trust the arrays.
inline std::unique_ptr<Result> Read(Format eFormat, const std::string& crPath) {
    auto r = std::make_unique<Result>();
    HwImportOptions options;
    IwContext& context = GetKernelContext();
    switch (eFormat) {
    case Format::Step:
        r->status = HwTSLibStepRead(context, crPath.c_str(), &r->logger, options, r->header, r->points,
                                    r->curves, r->surfaces, r->breps);
        break;
    case Format::Iges:
        r->status = HwTSLibIgesRead(context, crPath.c_str(), &r->logger, options, r->header, r->points,
                                    r->curves, r->surfaces, r->breps);
        break;
    case Format::Sat:
        r->status = HwTSLibSatRead(context, crPath.c_str(), &r->logger, options, r->header, r->points,
                                   r->curves, r->surfaces, r->breps);
        break;
    }
    return r;
}

inline double VolumeOf(IwBrep& rBrep) {
    GProp_GProps props;
    // The shape has unit density, so its mass is its volume. The sign follows the face
    // orientation: a solid turned inside out gives a negative value. 1e-7 is the relative error
    // asked of the integration.
    BRepGProp::VolumeProperties(ToTopoDS(rBrep).m_sShape, props, 1e-7);
    return props.Mass();
}

inline double AreaOf(IwBrep& rBrep) {
    GProp_GProps props;
    BRepGProp::SurfaceProperties(ToTopoDS(rBrep).m_sShape, props, 1e-7);
    return props.Mass();
}

inline bool IsValid(IwBrep& rBrep) {
    return BRepCheck_Analyzer(ToTopoDS(rBrep).m_sShape).IsValid();
}

// The kinds of the faces' surfaces, sorted: "B-spline", "cone", "cylinder", "plane", "sphere", or "other"
// for a kind no import delivers.
inline std::vector<std::string> FaceKinds(const IwBrep& crBrep) {
    std::vector<std::string> kinds;
    for (size_t i = 0; i < crBrep.GetFaceCount(); ++i) {
        const IwSurface* pSurface = crBrep.GetFace(i)->GetSurface();
        // A face without a surface is given the general kind IW_SURFACE, which ends up as "other"
        // below, so it fails AllFacesOnKernelKinds instead of crashing here.
        const IwKind_Type eKind = pSurface ? pSurface->GetType() : IW_SURFACE;
        kinds.push_back(eKind == IW_BSPLINE_SURFACE ? "B-spline"
                        : eKind == IW_PLANE         ? "plane"
                        : eKind == IW_CYLINDER      ? "cylinder"
                        : eKind == IW_CONE          ? "cone"
                        : eKind == IW_SPHERE        ? "sphere"
                                                    : "other");
    }
    // Sorting makes the list independent of face order. Capitals sort first, so a B-spline, a
    // plane and a cone give "B-spline", "cone", "plane".
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Every face on a B-spline surface or on a plane, cylinder, cone or sphere kept exactly.
inline bool AllFacesOnKernelKinds(const IwBrep& crBrep) {
    const std::vector<std::string> kinds = FaceKinds(crBrep);
    // A brep without faces passes too, as there is no "other" to find; check the face count
    // separately where that matters.
    return std::find(kinds.begin(), kinds.end(), "other") == kinds.end();
}

inline std::string NameOf(const IwObject& crObject) {
    // The cast gives null both for a missing attribute and for one of another type, so either
    // yields an empty name.
    auto* p = dynamic_cast<HwTSLibStringAttribute*>(crObject.FindAttribute(HW_ATTR_ENTITY_NAME));
    return p ? p->GetString() : std::string();
}

inline long LevelOf(const IwObject& crObject) {
    // Takes the first level if there are several; -1 stands for no attribute or an empty list.
    auto* p = dynamic_cast<HwTSLibLongsAttribute*>(crObject.FindAttribute(HW_ATTR_IGES_LEVEL));
    return p && !p->GetLongs().empty() ? p->GetLongs().front() : -1;
}

inline std::string TempPath(const std::string& crName) {
    // The process id keeps test processes running side by side from sharing a file. Within one
    // process the same name gives the same path, and the file is neither created nor removed here.
    return (std::filesystem::temp_directory_path() /
            ("vyn_exchange_" + std::to_string(::getpid()) + "_" + crName))
        .string();
}

} // namespace exchangetest
