/*
 * Turns the object snaps found at a point into a list of distinct faces, and derives a surface
 * normal from that list when one face stands out. A snap may name a face directly, or an edge
 * curve or its segment, which leads to the faces stored on the edge. The normal lookup runs the
 * collection first, then settles on a single face and tests the point against it.
 */
#include "input/FacesUnderPoint.h"

#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveSegment.h"
#include "geometry/EdgeFaceRelations.h"
#include "geometry/Face.h"
#include "geometry/ObjectKinds.h"

namespace {

void AddFace(std::vector<FaceUnderPoint>& out, Face* face, const Point3d& point, const double* uv) {
    if (!face)
        return;
    // The first entry for a face wins, so the order of the snaps decides which point and uv it
    // keeps.
    for (FaceUnderPoint& f : out)
        if (f.face == face)
            return;
    FaceUnderPoint entry;
    entry.face = face;
    entry.point = point;
    if (uv) {
        entry.u = uv[0];
        entry.v = uv[1];
        entry.hasUV = true;
    }
    out.push_back(entry);
}

// The edge curve behind a snap object (an edge's segment or the edge curve itself).
Curve* EdgeCurveOf(GeomObjectBase* object) {
    // A segment is swapped for its parent curve; a curve without an owner B-rep gives null and so
    // adds no faces.
    if (CurveSegment* segment = AsKind<CurveSegment>(object))
        object = segment->GetParent();
    Curve* curve = AsKind<Curve>(object);
    return curve && curve->GetOwnerBRep() ? curve : nullptr;
}

void AddAdjacentFaces(std::vector<FaceUnderPoint>& out, GeomObjectBase* object, const Point3d& point) {
    if (Face* face = AsKind<Face>(object)) {
        AddFace(out, face, point, nullptr);
    } else if (Curve* edge = EdgeCurveOf(object)) {
        AddFace(out, AsKind<Face>(edge->GetFace1()), point, nullptr);
        AddFace(out, AsKind<Face>(edge->GetFace2()), point, nullptr);
    }
}

} // namespace

std::vector<FaceUnderPoint> CollectFacesUnderPoint(const std::vector<ObjectSnapInfo>& snaps) {
    std::vector<FaceUnderPoint> out;
    for (const ObjectSnapInfo& snap : snaps) {
        GeomObjectBase* object = GetGeomObjectBaseOf(snap.object.Get());
        if (snap.type == ObjectSnap_OnSrf) {
            const double uv[2] = {snap.parameter, snap.otherParameter};
            AddFace(out, AsKind<Face>(object), snap.point, uv);
            continue;
        }
        if (Face* face = AsKind<Face>(object)) {
            const double uv[2] = {snap.parameter, snap.otherParameter};
            // The sentinel means the snap carries no surface parameters, so the face is added
            // without uv.
            AddFace(out, face, snap.point, snap.parameter != kSnapParameterNotComputed ? uv : nullptr);
            continue;
        }
        Curve* edge = EdgeCurveOf(object);
        // A centre lies away from its edge, so only the face extending towards it is wanted. On a
        // cylinder's rim the cap's binormal points at the centre while the wall's is perpendicular
        // (dot 0), so the cap wins.
        if (snap.type == ObjectSnap_Cen && edge) {
            Point3d toSnap = snap.point - edge->GetStartPoint();
            if (VectorLengthSquared(toSnap) >= kZeroLengthSquared)
                toSnap.Normalize();
            Face* bestFace = nullptr;
            // Below -1, the least dot product of two unit vectors, so the first usable face is
            // accepted even when it points away.
            double bestDot = -2;
            for (GeomObjectBase* candidate : {edge->GetFace1(), edge->GetFace2()}) {
                Face* face = AsKind<Face>(candidate);
                Point3d b;
                if (!face || !EdgeBinormalIntoFace(edge, face, &b))
                    continue;
                const double d = b.Dot(toSnap);
                if (d > bestDot) {
                    bestDot = d;
                    bestFace = face;
                }
            }
            double uv[2];
            if (bestFace &&
                IsPointOnFaceSurface(bestFace, snap.point, 2 * GetGeometryTolerance(), &uv[0], &uv[1]))
                AddFace(out, bestFace, snap.point, uv);
            continue;
        }
        AddAdjacentFaces(out, object, snap.point);
        AddAdjacentFaces(out, GetGeomObjectBaseOf(snap.otherObject.Get()), snap.point);
    }
    return out;
}

bool SurfaceNormalUnderPoint(const std::vector<ObjectSnapInfo>& snaps, const Point3d& point,
                             Point3d* normal) {
    const std::vector<FaceUnderPoint> faces = CollectFacesUnderPoint(snaps);
    const Face* face = nullptr;
    if (faces.size() == 1) {
        face = faces[0].face;
    } else {
        // Among several faces exactly one must be selected, itself or through its owner. A
        // selected owner with two listed faces counts 2 and fails, as does an empty list with 0.
        int selected = 0;
        for (const FaceUnderPoint& f : faces) {
            const GeomObjectBase* owner = f.face->GetOwnerObject();
            if (f.face->IsSelected() || (owner && owner->IsSelected())) {
                face = f.face;
                ++selected;
            }
        }
        if (selected != 1)
            return false;
    }
    IwPoint2d uv;
    if (!face || !face->IsPointOnFace(point, 2 * GetGeometryTolerance(), &uv))
        return false;
    *normal = face->GetNormalAt(uv.x, uv.y);
    return true;
}
