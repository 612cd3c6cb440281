// The vector toolbox of scripts: point arithmetic on 3D and 2D script points, and new frames and boxes.
#pragma once

#include "factory/VynIDispatchImpl.h"
#include "objectmodel/ScriptValueInterfaces.h"

// Hands each answer back through the last parameter and success or failure through the HRESULT,
// and has no data members of its own, so calls do not depend on one another. The methods on two
// points take IDispatch so that one method serves 2D and 3D, provided both arguments are of the
// same kind; the create methods work in 3D only.
class VectorMathObject final : public VynIDispatchImpl<IVynVectorMath> {
public:
    HRESULT pointsAreEqual(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) override;
    HRESULT pointsWithinTolerance(IDispatch* a, IDispatch* b, VARIANT_BOOL* result) override;
    HRESULT Distance(IDispatch* a, IDispatch* b, double* result) override;
    HRESULT average(IDispatch* a, IDispatch* b, IDispatch** result) override;
    HRESULT add(IDispatch* a, IDispatch* b, IDispatch** result) override;
    HRESULT makeVector(IDispatch* from, IDispatch* to, IDispatch** result) override;
    HRESULT createPoint(double x, double y, double z, IVynPoint** point) override;
    HRESULT createFrame(IVynPoint* origin, IVynPoint* xAxis, IVynPoint* yAxis,
                        IVynCoordinateFrame** frame) override;
    HRESULT createTopFrame(IVynCoordinateFrame** frame) override;
    HRESULT createFrontFrame(IVynCoordinateFrame** frame) override;
    HRESULT createRightFrame(IVynCoordinateFrame** frame) override;
    HRESULT createBoundingBox(IVynBoundingBox** box) override;
};
