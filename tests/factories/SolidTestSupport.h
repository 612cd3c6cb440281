// Checks of solid results against OpenCASCADE: validity and exact volumes.
#pragma once

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "kernel/occt/IwOcctConvert.h"

inline const TopoDS_Shape& ShapeOf(BRep* brep) {
    return ToTopoDS(*brep->GetIwBrep()).m_sShape;
}

inline bool IsValidShape(BRep* brep) {
    return brep && brep->GetIwBrep() && BRepCheck_Analyzer(ShapeOf(brep)).IsValid();
}

// The adaptive rule: the default Gauss rule is off by far more than the tolerance on curved faces.
inline double VolumeOf(BRep* brep) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(ShapeOf(brep), props, 1e-9, Standard_True);
    return props.Mass();
}

inline double VolumeOfShape(const TopoDS_Shape& shape) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props, 1e-9, Standard_True);
    return props.Mass();
}

// The edge object of the B-rep whose two end points are the given ones; null when there is none.
inline Curve* EdgeBetween(BRep* brep, const Point3d& p, const Point3d& q) {
    for (Curve* edge : brep->GetEdgeCurves()) {
        const Point3d s = edge->GetStartPoint(), e = edge->GetEndPoint();
        if ((PointDistance(s, p) < 1e-9 && PointDistance(e, q) < 1e-9) ||
            (PointDistance(s, q) < 1e-9 && PointDistance(e, p) < 1e-9))
            return edge;
    }
    return nullptr;
}
