// Turning OpenCASCADE shapes read from a file into the translators' kernel arrays: B-reps (on planes,
// cylinders, cones, spheres and B-spline surfaces), B-spline curves, surfaces and points, each with its
// entity data.
#pragma once

#include "kernel/IwTypes.h"
#include "kernel/exchange/HwAbstractMessageLogger.h"
#include "kernel/geom/IwTArray.h"
#include "kernel/geom/IwVector.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Message_Messenger.hxx>
#include <Message_SequenceOfPrinters.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

class IwBrep;
class IwContext;
class IwCurve;
class IwObject;
class IwSurface;

// What a file says about one entity besides its geometry.
struct HwEntityInfo {
    std::string m_sName; // UTF-8; empty: none
    bool m_bHasColor = false;
    double m_adColor[3] = {0, 0, 0}; // red, green, blue in 0..1
    std::vector<long> m_levels;      // IGES levels; empty: none
    bool m_bHidden = false;
};

// Puts the entity data on a kernel object as attributes 9501 (name), 100 (colour), 9503 (levels) and
// 9510 (hidden).
void HwAttachEntityInfo(IwObject& rObject, const HwEntityInfo& crInfo);

// The arrays a translator fills.
struct HwImportArrays {
    IwTArray<IwPoint3d>& rPoints;
    IwTArray<IwCurve*>& rCurves;
    IwTArray<IwSurface*>& rSurfaces;
    IwTArray<IwBrep*>& rBreps;
};

// Where a shape was made: by OpenCASCADE's readers from the file, or here from the file's records (the SAT
// reader builds its faces itself, and a damaged file may leave one invalid).
enum class HwShapeSource { Reader, Built };

// A kernel B-rep of the shape's faces; null when the shape has no face or cannot be converted. A shape
// whose faces all lie on planes, cylinders, cones, spheres or B-spline surfaces keeps its surfaces and
// edge curves exactly (a built one only when it passes the validity check); any other has every surface
// and curve put in B-spline form, checked and repaired.
IwBrep* HwBrepFromShape(IwContext& crContext, const TopoDS_Shape& crShape,
                        HwShapeSource eSource = HwShapeSource::Reader);

// The B-spline form of a face's surface over the face's bounds, or null.
IwSurface* HwSurfaceFromFace(IwContext& crContext, const TopoDS_Face& crFace);

// Delivers a shape: each solid, each shell outside a solid and each face outside a shell becomes a
// B-rep; each edge outside a face a B-spline curve; each vertex outside an edge a point. Every object
// made gets crInfo. Returns the number of objects delivered.
size_t HwDeliverShape(IwContext& crContext, const TopoDS_Shape& crShape, const HwEntityInfo& crInfo,
                      HwImportArrays& rArrays, HwAbstractMessageLogger* pLogger,
                      HwShapeSource eSource = HwShapeSource::Reader);

// OpenCASCADE's file readers keep global settings (units, modes): one translation runs at a time.
std::mutex& HwTranslatorMutex();

// True when the path names a regular file that can be opened for reading.
bool HwIsReadableFile(const char* pszPath);

// Deletes everything in the arrays and empties them (used when a translation fails half way).
void HwClearArrays(HwImportArrays& rArrays);

// The scratch arrays of one translation: they reach the caller's arrays only through Deliver, and
// whatever is left in them when they go is deleted.
struct HwImportBuffers {
    IwTArray<IwPoint3d> points;
    IwTArray<IwCurve*> curves;
    IwTArray<IwSurface*> surfaces;
    IwTArray<IwBrep*> breps;
    HwImportArrays arrays{points, curves, surfaces, breps};

    HwImportBuffers() = default;
    HwImportBuffers(const HwImportBuffers&) = delete;
    HwImportBuffers& operator=(const HwImportBuffers&) = delete;
    ~HwImportBuffers() { HwClearArrays(arrays); }

    // Appends everything to rOut and flushes the logger; 1000, or HW_ERR_NOTHING_READ when nothing was read.
    IwStatus Deliver(HwImportArrays& rOut, HwAbstractMessageLogger* pLogger);
};

// For its lifetime OpenCASCADE's default messenger prints to the logger only (its readers and writers
// would write to standard output); its printers come back afterwards. Held under HwTranslatorMutex.
class HwMessengerRoute {
public:
    explicit HwMessengerRoute(HwAbstractMessageLogger* pLogger);
    ~HwMessengerRoute();
    HwMessengerRoute(const HwMessengerRoute&) = delete;
    HwMessengerRoute& operator=(const HwMessengerRoute&) = delete;

private:
    Handle(Message_Messenger) m_hMessenger;
    Message_SequenceOfPrinters m_saved;
};

// Runs a translation step with the messenger routed to the logger; an exception empties the arrays, logs
// "<format> translation failed: ..." and gives HW_ERR_BAD_FILE. While reading in a child is on
// (HwSetReadInChild), the whole translation of the file runs instead in the reader program (HwRunInChild,
// the reader registered under the format's name by HwRegisterTranslatorChildReaders) whose reply fills
// rArrays and rHeader here; a crash, a limit or a damaged reply logs "The file could not be read: ..." and
// gives HW_ERR_READER_FAILED with the arrays and header as they were. The step reports through the logger
// it is given.
class HwHeaderInfo;
struct HwImportOptions;
IwStatus HwRunGuarded(IwContext& crContext, const char* pszFormat, const char* pszPath,
                      const HwImportOptions& crOptions, HwImportArrays& rArrays, HwHeaderInfo& rHeader,
                      HwAbstractMessageLogger* pLogger,
                      const std::function<IwStatus(HwAbstractMessageLogger*)>& body);
