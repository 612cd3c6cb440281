// A point that the user picked, as scripts see it: the point itself (all IVynPoint members), where on
// the screen it was picked, the object snaps that held there and the viewport it was picked in.
#pragma once

#include <vector>

#include "geometry/ObjectSnapInfo.h"
#include "geometry/ScriptValueObjects.h"
#include "objectmodel/ViewportInterfaces.h"

class PickedPoint final : public ScriptPointBase<IVynPickedPoint> {
public:
    PickedPoint(const Point3d& point, double screenX, double screenY, std::vector<ObjectSnapInfo> snaps,
                IVynViewport* viewport)
        : m_coords{point.x, point.y, point.z}, m_screenX(screenX), m_screenY(screenY),
          m_snaps(std::move(snaps)), m_viewport(viewport) {}

    HRESULT get_numOsnaps(std::int32_t* count) override;
    HRESULT osnap(std::int32_t index, IVynOsnap** snap) override;
    HRESULT get_screenX(double* value) override;
    HRESULT get_screenY(double* value) override;
    HRESULT get_viewport(IVynViewport** viewport) override;

    const std::vector<ObjectSnapInfo>& GetSnaps() const { return m_snaps; }

protected:
    double* Coords() override { return m_coords; }

private:
    double m_coords[3];
    double m_screenX, m_screenY;
    std::vector<ObjectSnapInfo> m_snaps;
    ComPtr<IVynViewport> m_viewport;
};

// A picked point holding copies of the point, the screen position and the snap records; the viewport
// (may be null) is referenced.
ComPtr<PickedPoint> NewPickedPoint(const Point3d& point, double screenX, double screenY,
                                   const std::vector<ObjectSnapInfo>& snaps, IVynViewport* viewport);
// The picked point behind an interface of this process, or null.
PickedPoint* AsPickedPoint(IUnknown* object);
