// Bases of the geometry records: curves and surfaces with their dimension and parameter domains.
#pragma once

#include "file3dm/ON_Object.h"

class ON_Geometry : public ON_Object {
public:
    virtual int Dimension() const = 0;
};

class ON_NurbsCurve;

class ON_Curve : public ON_Geometry {
public:
    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::Curve; }
    virtual ON_Interval Domain() const = 0;
    // The exact NURBS form with the same parameterisation; false for kinds that have none here.
    virtual bool GetNurbForm(ON_NurbsCurve& nurbs) const;
};

class ON_Surface : public ON_Geometry {
public:
    ON_ObjectType_Type ObjectType() const override { return ON_ObjectType_Type::Surface; }
    // dir 0: u, 1: v.
    virtual ON_Interval Domain(int dir) const = 0;
};

// Upper bounds the reader accepts: larger values only come from damaged records.
inline constexpr int g_onMaxDimension = 64;
inline constexpr int g_onMaxOrder = 1024;

// Reads a class chunk that must hold a curve (or a surface); null otherwise.
std::unique_ptr<ON_Curve> ON_ReadCurve(ON_BinaryArchive& archive);
std::unique_ptr<ON_Surface> ON_ReadSurface(ON_BinaryArchive& archive);
