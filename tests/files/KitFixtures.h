// STEP and IGES fixtures written by OpenCASCADE's writers into the temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

class IwBrep;

namespace kitfixtures {

enum class Shape {
    Box,      // 10 x 20 x 30 at the origin (volume 6000)
    Cylinder, // radius 5, height 10 at (50, 0, 0) (volume 250 pi)
    SmallBox, // 1 x 1 x 1 at (0, 100, 0)
};

struct StepPart {
    Shape shape;
    std::string name;
    bool red = false;
    bool hidden = false;
};
// Lengths are modelled in millimetres and stored in the file unit ("MM", "INCH", "CM", "M"). Empty on
// failure.
std::string WriteStep(const std::string& file, const std::vector<StepPart>& parts, const char* unit);

struct IgesMarks {
    int level = 0;
    int colorRank = 0; // 0 none, 2 red, 3 green
    bool blank = false;
    const char* name = nullptr;
};
// Mode 1: a solid is one manifold solid entity; mode 0: the faces as trimmed surfaces. Each entry of
// `shapes` gets its marks.
std::string WriteIges(const std::string& file, const std::vector<std::pair<Shape, IgesMarks>>& shapes,
                      int mode, const char* unit);

std::string TempPath(const std::string& name);

// Removes the file at path when it goes out of scope.
struct TempFile {
    std::string path;
    explicit TempFile(std::string p) : path(std::move(p)) {}
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

// A STEP file (at the full path) of assemblies `levels` deep, each placing the level below `instances`
// times, a unit box at the bottom; with externalParts the parts go to files of their own beside it.
// Empty on failure.
std::string WriteStepAssemblies(const std::string& path, int levels, int instances,
                                bool externalParts = false);

// Checks of kernel B-reps through their OpenCASCADE image.
bool IsValidBrep(IwBrep* brep);
double BrepVolume(IwBrep* brep);
double BrepArea(IwBrep* brep);

} // namespace kitfixtures
