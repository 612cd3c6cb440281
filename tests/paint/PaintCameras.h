// The cameras the paint tests look through: 400 × 300 pixels, the top view (parallel, 10 pixels a unit)
// and the 3D view (perspective).
#pragma once

#include "display/ViewCamera.h"

namespace painttest {

constexpr int kWidth = 400, kHeight = 300;

inline ViewCamera StandardCamera(int view) {
    ViewCamera camera;
    camera.SetSize(kWidth, kHeight);
    camera.SetStandardView(MakeWorldFrame(), view, true, true);
    return camera;
}
inline ViewCamera TopCamera() {
    return StandardCamera(StandardView_Top);
}
inline ViewCamera PerspectiveCamera() {
    return StandardCamera(StandardView_3D);
}

} // namespace painttest
