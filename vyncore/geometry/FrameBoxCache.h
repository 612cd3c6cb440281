// The boxes of an object measured in frames: the world frame's and the last other frame's. They are kept
// apart from the object and made on its first measurement in a frame, since most objects never need one.
#pragma once

#include <memory>
#include <new>

#include "geometry/BaseParamPlane.h"
#include "geometry/BoundingBox3d.h"

class IwBrep;
class IwFace;

class FrameBoxCache {
public:
    // The box in the frame, from the cache or measured (measure(box) → bool) and kept; false when it cannot
    // be measured. Without memory for the cache the box is measured and not kept.
    template <class Measure>
    bool Get(BoundingBox3d* box, const ParamPlane& frame, bool isWorld, Measure&& measure) {
        if (!box)
            return false;
        if (m_boxes && isWorld && m_boxes->world.valid) {
            *box = m_boxes->world;
            return true;
        }
        if (m_boxes && !isWorld && m_boxes->last.valid && m_boxes->lastFrame == frame) {
            *box = m_boxes->last;
            return true;
        }
        BoundingBox3d computed;
        if (!measure(computed))
            return false;
        if (!m_boxes)
            m_boxes.reset(new (std::nothrow) Boxes());
        if (m_boxes && isWorld) {
            m_boxes->world = computed;
        } else if (m_boxes) {
            m_boxes->last = computed;
            m_boxes->lastFrame = frame;
        }
        *box = computed;
        return true;
    }
    // GetBoxInFrame of the B-rep or face through the cache.
    bool Get(IwBrep* brep, IwFace* face, BoundingBox3d* box, const ParamPlane& frame);

private:
    struct Boxes {
        BoundingBox3d world;
        BoundingBox3d last;
        ParamPlane lastFrame;
    };
    std::unique_ptr<Boxes> m_boxes;
};
