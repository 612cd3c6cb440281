// The wide-line quads of a pass kept between paints of a viewport, drawn again as they are while nothing
// they were built from changed: the camera, the document's revision, the pen, and the lines drawn with
// their colours and depth biases, in order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/Direct3D.h"
#include "display/RenderBatch.h"

struct ViewCamera;

struct CapturedLinePass {
    struct Line {
        const void* object = nullptr;
        std::uint32_t color = 0;
        double depthBias = 0;
        bool operator==(const Line&) const = default;
    };
    struct Key {
        std::uint64_t cameraCounter = 0;
        // What the projection is made of, since the paint fits the near and far planes (and in parallel
        // views slides the eye along its direction) without counting a change.
        std::array<double, 16> camera{};
        std::uint64_t revision = 0;
        // The depth the quads were tested against (those it hid are left out); 0 when none was.
        std::uint64_t depth = 0;
        float penWidth = 0;
        LineStyleRecord style;
        std::vector<Line> lines;
        bool operator==(const Key&) const = default;
    };

    static std::array<double, 16> CameraValues(const ViewCamera& camera);

    Key key;
    BatchCapture capture;
    bool valid = false;
    std::uint64_t builds = 0; // times the quads were built rather than drawn again
};
