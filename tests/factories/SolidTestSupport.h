// Checks of solid results against OpenCASCADE: validity and exact volumes.
#pragma once

#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include "geometry/BRep.h"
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
