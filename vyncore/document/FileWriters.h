// The export writers: STEP and IGES through OpenCASCADE's writers (B-reps, curves and points with their
// names and style colours, in the document's units), Wavefront OBJ, binary STL, 3DS, LWO and FBX
// (FbxWriter.h) from the faces' display meshes, and Illustrator paths from the curves (an EPS-style file that
// the path reader reads back).
//
// The option text is a list of words: "selected" writes only the selected objects (default: every object
// that is not hidden).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeometryDatabase;
class GeomObjectBase;

// The export options of sections "Mesh Export", "OBJ Export", "STL Export", "SAT", "NURBS Export" and
// "LWO"; the settings object keeps them (GetExportSettings asks it to exist first).
struct ExportSettings {
    bool meshCombineSameNamedObjects = true;
    double objScale = 1.0;
    bool objWriteMaterialAssignments = true;
    bool objWriteMtlFile = true;
    bool objAllowSpacesInMtlFileNames = false;
    bool objAllowSpacesInMaterialNames = false;
    bool objAllowSpacesInObjectNames = false;
    bool objUseRelativeIndexing = false;
    bool objWriteTextureCoordinates = true;
    std::int32_t objNumDecimalPlaces = 8;
    // True: "Y-Up" (the model's z axis becomes the file's y axis); false "Z-Up".
    bool objSwapAxes = true;
    platform::WString stlFileType = u"Binary"; // "Binary" or "ASCII"
    bool satExportSplitClosedSurfaces = true;
    bool nurbsWriteAnalyticCurves = false;
    bool nurbsWriteAnalyticSurfaces = false;
    bool lwoScaleToMeters = false;
    bool lwoVertexNormalsLightWave = false; // false: Modo
};
ExportSettings& GetExportSettings();

// The objects an export with these options writes, in document order.
std::vector<CComClassPtr<GeomObjectBase>> CollectExportObjects(const GeometryDatabase& database,
                                                               platform::WStringView options);

// The triangles of the B-reps' display meshes, as positions and index triples.
struct ExportMesh {
    std::vector<float> positions; // x y z per vertex
    std::vector<float> normals;
    std::vector<std::uint32_t> triangles;
    // One display-mesh chunk each (at most 20000 vertices): its first vertex and triangle and their counts.
    struct Part {
        std::uint32_t firstVertex, vertexCount, firstTriangle, triangleCount;
    };
    std::vector<Part> parts;
};

// Appends the display meshes of the objects' B-reps (meshing them when needed); false when the mesh holds
// no triangle afterwards.
bool CollectExportMesh(const std::vector<CComClassPtr<GeomObjectBase>>& objects, ExportMesh& mesh);

// Writes the bytes into a file beside the target and moves it over the target when complete.
bool WriteExportBytes(const std::string& bytes, platform::WStringView path, std::string* error);

// Each writes the objects into a file beside the target and moves it over the target only when complete.
// False with a message when nothing could be written or the file cannot be made.
bool WriteStepFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   platform::WStringView path, std::string* error);
bool WriteIgesFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                   platform::WStringView path, std::string* error);
// SAT (ACIS text): the B-reps with their names and colours; curves and points are not written.
bool WriteSatFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                  platform::WStringView path, std::string* error);
bool WriteObjFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, platform::WStringView path,
                  std::string* error);
bool WriteStlFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, platform::WStringView path,
                  std::string* error);
// 3DS: one mesh object per display-mesh chunk (the format's 65535-vertex limit is never reached).
bool Write3dsFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, platform::WStringView path,
                  std::string* error);
// LWO2: one layer, one surface.
bool WriteLwoFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, platform::WStringView path,
                  std::string* error);
// Curves projected onto the XY plane, in points (1/72 inch) of the document's units.
bool WriteAiFile(const std::vector<CComClassPtr<GeomObjectBase>>& objects, std::int32_t unitSystem,
                 platform::WStringView path, std::string* error);

// Writes by the path's file type; 3DM is the document's own save (Write3dmFile). Types without a writer
// answer false with a message.
bool WriteExportFile(const GeometryDatabase& database, platform::WStringView path,
                     platform::WStringView options, std::string* error);
