// The wide-line quads of a pass kept between paints of a viewport, drawn again as they are while nothing
// they were built from changed: the camera, the document's revision, the pen, and the lines drawn with
// their colours and depth biases, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "display/Direct3D.h"
#include "display/RenderBatch.h"

struct CapturedLinePass {
    struct Line {
        const void* object = nullptr;
        std::uint32_t color = 0;
        double depthBias = 0;
        bool operator==(const Line&) const = default;
    };
    struct Key {
        std::uint64_t cameraCounter = 0;
        std::uint64_t revision = 0;
        double width = 0, height = 0; // of the camera's view
        float penWidth = 0;
        LineStyleRecord style;
        std::vector<Line> lines;
        bool operator==(const Key&) const = default;
    };

    Key key;
    BatchCapture capture;
    bool valid = false;
    std::uint64_t builds = 0; // times the quads were built rather than drawn again
};
