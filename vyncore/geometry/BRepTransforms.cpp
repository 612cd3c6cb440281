/*
 * Maps B-reps by 4x4 matrices, and edits, refits, renormalizes and splits the B-spline surfaces
 * under their faces. TransformIwBrep picks a route by the kind of matrix: rigid and projective
 * maps move the geometry in place, mirrors and uniform scales go through OpenCASCADE, and other
 * affine maps move control points where they can. The OpenCASCADE routes build a new B-rep from
 * the image and swap its topology into the caller's object, so the IwBrep pointer stays the same.
 * The B-spline forms of images are shared through one mutex-guarded cache. PrepareTransformSource
 * belongs before the source is copied, TransformIwBrep after it, on the copy.
 */
#include "geometry/BRepTransforms.h"

#include "core/KernelContext.h"
#include "core/Tolerances.h"
#include "geometry/BRepCleanup.h"
#include "geometry/RationalFaceForms.h"
#include "kernel/geom/IwBSplineCurve.h"
#include "kernel/geom/IwBSplineSurface.h"
#include "kernel/geom/IwCurve.h"
#include "kernel/geom/IwPlane.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

#include <Adaptor3d_CurveOnSurface.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools_History.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomLib.hxx>
#include <ShapeBuild_ReShape.hxx>
#include <ShapeExtend_Status.hxx>
#include <ShapeUpgrade_ShapeDivideContinuity.hxx>
#include <Standard_Failure.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <set>

namespace {

// Replaces the B-rep's topology by the shape the builder made from its image; attributes follow the
// builder's history.
template <class Builder>
bool ReplaceByBuilderResult(IwBrep* brep, const IwOcctImage& image, Builder& builder) {
    if (!builder.IsDone())
        return false;
    // The history is asked for the argument shape's descendants, so the list must hold the very
    // shape the builder was given.
    TopTools_ListOfShape arguments;
    arguments.Append(image.m_sShape);
    IwOcctHistory history;
    history.hHistory = new BRepTools_History(arguments, builder);
    history.inputs.push_back(&image);
    std::unique_ptr<IwBrep> result(
        FromTopoDS(brep->GetBrepContext(), builder.Shape(), &history, brep->GetTolerance()));
    if (!result)
        return false;
    // The result is only lent to ReplaceTopology: the unique_ptr still holds it and deletes it on
    // return, whether the swap succeeded or not.
    return brep->ReplaceTopology(result.get()) == IW_SUCCESS;
}

// The mirror in the world's x = 0 plane, done by OpenCASCADE so that faces keep facing out.
bool MirrorInX(IwBrep* brep) {
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        gp_Trsf mirror;
        // SetMirror with a gp_Ax2 reflects in the plane normal to its main direction, here x, so
        // (2, 3, 4) goes to (-2, 3, 4).
        mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)));
        BRepBuilderAPI_Transform builder(image.m_sShape, mirror, true);
        return ReplaceByBuilderResult(brep, image, builder);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// A similarity with a scale: OpenCASCADE carries the parameter spaces of analytic faces along.
bool ScaleByOcct(IwBrep* brep, const IwTransform& t) {
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        gp_Trsf trsf;
        // SetValues takes the rows of a 3x4 matrix with the translation last, and derives the
        // scale as the cube root of the determinant: a scale by 2 has determinant 8. It throws on
        // a singular matrix, which ends here as false.
        trsf.SetValues(t(0, 0), t(0, 1), t(0, 2), t(0, 3), t(1, 0), t(1, 1), t(1, 2), t(1, 3), t(2, 0),
                       t(2, 1), t(2, 2), t(2, 3));
        BRepBuilderAPI_Transform builder(image.m_sShape, trsf, true);
        return ReplaceByBuilderResult(brep, image, builder);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The B-spline form of a B-rep's image (OpenCASCADE's conversion, the one its general transform starts
// with): every curve and surface a B-spline, its trim curves made for them, so that an affine map of it is
// a map of control points. Made once for each image and kept while a B-rep still has that image: every
// preview pass of a scale, and each copy of an unedited B-rep (which shares its image), map the same form.
struct NurbsForm {
    TopoDS_Shape source; // held, so that no later image can have its TShape
    TopoDS_Shape nurbs;
    Handle(BRepTools_History) history;
    // The weight of this form in the cache's face budget. It must stay as it was on insertion,
    // because the same number is subtracted when the form leaves.
    std::size_t faces = 0;
};

// The list runs from the most to the least recently used form, and m_faces is the sum of the faces
// of its entries; each insertion and removal has to keep both in step, under the mutex. The
// conversion itself runs outside the lock, so a slow one doesn't hold up lookups from other
// threads.
class NurbsFormCache {
public:
    // The form of the image, made when there is none; false when the conversion fails.
    bool Find(const TopoDS_Shape& image, std::size_t faces, NurbsForm& out) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Forms are matched by the identity of the TShape, not by geometry: two equal solids
            // built separately have separate entries.
            for (auto it = m_forms.begin(); it != m_forms.end(); ++it)
                if (it->source.TShape() == image.TShape()) {
                    // Splicing relinks the node at the front without copying it, which is what
                    // keeps the back of the list the least recently used.
                    m_forms.splice(m_forms.begin(), m_forms, it);
                    out = m_forms.front();
                    return true;
                }
        }
        NurbsForm made;
        // Taking the source here adds a reference to the image's TShape, so it stays alive through
        // the conversion and for as long as the form is kept.
        made.source = image;
        made.faces = faces;
        try {
            BRepBuilderAPI_NurbsConvert convert(image, true);
            if (!convert.IsDone())
                return false;
            TopTools_ListOfShape arguments;
            arguments.Append(image);
            made.history = new BRepTools_History(arguments, convert);
            made.nurbs = convert.Shape();
        } catch (const Standard_Failure&) {
            return false;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Forms of images that only this cache still holds are of B-reps edited or gone since.
        m_forms.remove_if([this](const NurbsForm& form) {
            // A count of one means that the form's own source is the last handle to that TShape,
            // so no later lookup can come with it. The new form isn't in the list yet and can't be
            // dropped by this pass.
            const bool gone = form.source.TShape()->GetRefCount() == 1;
            m_faces -= gone ? form.faces : 0;
            return gone;
        });
        m_forms.push_front(made);
        m_faces += made.faces;
        // The least recently used go first past the budget; the one just made stays.
        while (m_forms.size() > 1 && (m_forms.size() > kMaxForms || m_faces > kMaxFaces)) {
            m_faces -= m_forms.back().faces;
            m_forms.pop_back();
        }
        // The caller gets its own handles to the shape and history, so the form stays valid for it
        // even if another thread evicts the entry right after the lock is released.
        out = std::move(made);
        return true;
    }

private:
    static constexpr std::size_t kMaxForms = 1024;
    static constexpr std::size_t kMaxFaces = 20000;
    std::mutex m_mutex;
    std::list<NurbsForm> m_forms;
    std::size_t m_faces = 0;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// every caller shares the same list and budget.
NurbsFormCache& GetNurbsFormCache() {
    static NurbsFormCache cache;
    return cache;
}

// Whether an affine map moves the B-rep exactly by its control points, without changing any parameter:
// every edge curve and every face a B-spline.
bool IsMovedByControlPoints(IwBrep* brep) {
    // An edge without a curve passes, since there is nothing to move; a face without a surface
    // fails the test.
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (IwEdge* edge : edges)
        if (edge->GetCurve() && !edge->GetCurve()->IsKindOf(IW_BSPLINE_CURVE))
            return false;
    IwTArray<IwFace*> faces;
    brep->GetFaces(faces);
    for (IwFace* face : faces) {
        const IwSurface* surface = face->GetSurface();
        if (!surface || !surface->IsKindOf(IW_BSPLINE_SURFACE))
            return false;
    }
    return true;
}

// Declared ahead because both control-point routes below end in it.
bool TransformInPlace(IwBrep* brep, const IwTransform& t, bool toNurbs);

// The plane as a bilinear B-spline over the face's own domain (the plane's reaches far beyond it), with the
// plane's parameters.
IwBSplineSurface* BilinearFormOnFace(const IwFace* face, const IwPlane* plane) {
    // An empty or flat face domain can't carry a bilinear patch, so the plane's natural domain
    // stands in for it. The surface returned is a new object that the caller must hand on or
    // delete; null means that a corner or the surface couldn't be made.
    IwExtent2d domain = face->GetUVDomain();
    if (domain.IsEmpty() || !(domain.GetUInterval().GetLength() > 0 && domain.GetVInterval().GetLength() > 0))
        domain = plane->GetNaturalUVDomain();
    const IwExtent1d& u = domain.GetUInterval();
    const IwExtent1d& v = domain.GetVInterval();
    double net[12];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            IwPoint3d p;
            if (plane->EvaluatePoint({i ? u.GetMax() : u.GetMin(), j ? v.GetMax() : v.GetMin()}, p) !=
                IW_SUCCESS)
                return nullptr;
            // One step in u is 3 doubles and one in v is 6, so the corner i = 1, j = 1 starts at 6
            // + 3 = 9 and fills the last three of the twelve. The same 3 and 6 are passed to
            // SetExpert.
            double* o = net + 6 * j + 3 * i;
            o[0] = p.x, o[1] = p.y, o[2] = p.z;
        }
    // Doubled end knots clamp the degree 1 patch to its corners. For u from 2 to 5 the knots are
    // 2, 2, 5, 5, so the point at u = 3 is the one the plane had there and the trim curves remain
    // valid.
    double uk[4] = {u.GetMin(), u.GetMin(), u.GetMax(), u.GetMax()};
    double vk[4] = {v.GetMin(), v.GetMin(), v.GetMax(), v.GetMax()};
    auto* surface = new IwBSplineSurface(plane->GetContext());
    if (surface->SetExpert(1, 1, 9, 0, 4, uk, 4, vk, false, 3, 6, net) != IW_SUCCESS) {
        delete surface;
        return nullptr;
    }
    return surface;
}

// A general affine map of a B-rep of lines, planes and B-splines, in place: the planes become bilinear
// B-splines with their parameters, then every control point and vertex moves; the trims stay as they are.
bool AffineOfControlPoints(IwBrep* brep, const IwTransform& t) {
    // Expects MakeRationalFaceForms to have succeeded first, and a surface on each face, as the
    // pointer is used without a test. If a plane has no bilinear form, the faces already replaced
    // keep theirs, which have the same shape and parameters.
    IwTArray<IwFace*> faces;
    brep->GetFaces(faces);
    for (IwFace* face : faces)
        if (face->GetSurface()->IsKindOf(IW_PLANE)) {
            IwBSplineSurface* nurbs =
                BilinearFormOnFace(face, static_cast<const IwPlane*>(face->GetSurface()));
            if (!nurbs)
                return false;
            ReplaceFaceSurface(face, nurbs);
        }
    // No NURBS replacement is asked for: the planes have been converted above, and replacing the
    // edge curves isn't needed for an affine map.
    return TransformInPlace(brep, t, false);
}

// A general affine map by the control points of the image's B-spline form; the geometry becomes NURBS.
bool AffineByNurbsForm(IwBrep* brep, const IwTransform& t) {
    try {
        // The work is done on a separate B-rep and reaches the caller's one only in the final
        // ReplaceTopology. A failure before that leaves the B-rep as it was, so AffineByOcct can
        // start again from it.
        const IwOcctImage& image = ToTopoDS(*brep);
        NurbsForm form;
        if (!GetNurbsFormCache().Find(image.m_sShape, brep->GetFaceCount(), form))
            return false;
        IwOcctHistory history;
        history.hHistory = form.history;
        history.inputs.push_back(&image);
        std::unique_ptr<IwBrep> result(
            FromTopoDS(brep->GetBrepContext(), form.nurbs, &history, brep->GetTolerance()));
        // The converted shape is read back by FromTopoDS, so its geometry types are checked again
        // before the map: moving control points keeps the trims right only if no curve or surface
        // changes its parameters.
        if (!result || !IsMovedByControlPoints(result.get()) || !TransformInPlace(result.get(), t, false))
            return false;
        return brep->ReplaceTopology(result.get()) == IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return false;
    }
}

// A general affine map; the geometry becomes NURBS.
bool AffineByOcct(IwBrep* brep, const IwTransform& t) {
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        // gp_GTrsf counts rows and columns from 1, hence the shifted indices, and its fourth
        // column is the translation.
        gp_GTrsf g;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                g.SetValue(r + 1, c + 1, t(r, c));
            g.SetValue(r + 1, 4, t(r, 3));
        }
        BRepBuilderAPI_GTransform builder(image.m_sShape, g, true);
        return ReplaceByBuilderResult(brep, image, builder);
    } catch (const Standard_Failure&) {
        return false;
    }
}

// The B-spline form of a curve over the interval, keeping the parameters of its ends.
IwCurve* BSplineFormOf(IwContext& context, const IwCurve* curve, const IwExtent1d& interval) {
    // Either way the result is a new curve owned by the caller, or null on failure. Keeping the
    // end parameters lets the edge keep its interval and its trims.
    if (curve->IsKindOf(IW_BSPLINE_CURVE)) {
        IwCurve* copy = nullptr;
        return curve->Copy(context, copy) == IW_SUCCESS ? copy : nullptr;
    }
    return IwCurve::CreateFromGeom(context, curve->GetGeomCurve(), interval.GetMin(), interval.GetMax());
}

// Moves every vertex, edge curve and surface by the transform, in place. With toNurbs, the curves and
// surfaces are first replaced by their NURBS forms.
bool TransformInPlace(IwBrep* brep, const IwTransform& t, bool toNurbs) {
    // A failure on one curve or surface is recorded and the loop goes on, so false means that the
    // B-rep has been moved in part, not that it is unchanged. Trim curves aren't touched, so this
    // suits only maps and replacement forms that keep surface parameters.
    bool ok = true;
    IwContext& context = brep->GetBrepContext();
    brep->Notify(IW_NOTIFY_BEFORE_CHANGE);
    IwTArray<IwVertex*> vertices;
    brep->GetVertices(vertices);
    for (IwVertex* vertex : vertices) {
        vertex->Notify(IW_NOTIFY_BEFORE_CHANGE);
        vertex->SetPoint(t.TransformPoint(vertex->GetPoint()));
        vertex->Notify(IW_NOTIFY_AFTER_CHANGE);
    }
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (IwEdge* edge : edges) {
        IwCurve* curve = edge->GetCurve();
        if (!curve)
            continue;
        if (toNurbs && !curve->IsKindOf(IW_BSPLINE_CURVE)) {
            IwCurve* nurbs = BSplineFormOf(context, curve, edge->GetInterval());
            if (!nurbs) {
                ok = false;
                continue;
            }
            // SetCurve gives back the curve it displaces, and deleting that is the caller's job.
            // The local pointer must then follow the new curve, as Transform is called on it next.
            delete edge->SetCurve(nurbs);
            curve = nurbs;
        }
        if (curve->Transform(t) != IW_SUCCESS)
            ok = false;
    }
    IwTArray<IwFace*> faces;
    brep->GetFaces(faces);
    for (IwFace* face : faces) {
        IwSurface* surface = face->GetSurface();
        if (!surface)
            continue;
        face->Notify(IW_NOTIFY_BEFORE_CHANGE);
        if (toNurbs && !surface->IsKindOf(IW_BSPLINE_SURFACE)) {
            IwBSplineSurface* nurbs = surface->CreateNurbsForm(context);
            if (!nurbs) {
                ok = false;
                // The face was already told of a coming change, so this early exit has to close
                // the pair before moving on.
                face->Notify(IW_NOTIFY_AFTER_CHANGE);
                continue;
            }
            delete face->SetSurface(nurbs);
            surface = nurbs;
        }
        if (surface->Transform(t) != IW_SUCCESS) {
            // An analytic surface that refuses the map is replaced by its transformed NURBS form.
            IwBSplineSurface* nurbs =
                surface->IsKindOf(IW_BSPLINE_SURFACE) ? nullptr : surface->CreateNurbsForm(context);
            if (nurbs && nurbs->Transform(t) == IW_SUCCESS)
                delete face->SetSurface(nurbs);
            else {
                delete nurbs;
                ok = false;
            }
        }
        face->Notify(IW_NOTIFY_AFTER_CHANGE);
    }
    brep->Notify(IW_NOTIFY_AFTER_CHANGE);
    return ok;
}

// The largest distance between the edge's curve and its trims on their faces, at the same parameters.
double SameParameterDeviation(const IwEdge* edge) {
    constexpr int kSamples = 64;
    const IwCurve* curve = edge->GetCurve();
    const IwExtent1d interval = edge->GetInterval();
    double worst = 0;
    for (size_t k = 0; curve && k < edge->GetEdgeuseCount(); ++k) {
        const IwEdgeuse* use = edge->GetEdgeuse(k);
        const IwCurve* trim = use->GetUVTrimCurve();
        const IwFace* face = use->GetFace();
        const IwSurface* surface = face ? face->GetSurface() : nullptr;
        if (!trim || !surface)
            continue;
        // Both ends are included, so there are 65 samples; on an interval from 0 to 2, i = 16 is
        // at t = 0.5.
        for (int i = 0; i <= kSamples; ++i) {
            const double t = interval.Evaluate(double(i) / kSamples);
            IwPoint3d p, uv, q;
            if (curve->EvaluatePoint(t, p) == IW_SUCCESS && trim->EvaluatePoint(t, uv) == IW_SUCCESS &&
                surface->EvaluatePoint({uv.x, uv.y}, q) == IW_SUCCESS)
                worst = std::max(worst, p.DistanceBetween(q));
        }
    }
    return worst;
}

// Edge tolerances grow to twice their trims' deviations where these are larger; vertices cover their edges.
void CoverTrimDeviations(IwBrep* brep) {
    // With a deviation of 0.003, an edge of tolerance 0.001 is raised to 0.006, and an end vertex
    // of 0.002 then follows to 0.006. The factor of two leaves room for deviations between the
    // samples. Tolerances are only raised here.
    for (size_t i = 0; i < brep->GetEdgeCount(); ++i) {
        IwEdge* edge = brep->GetEdge(i);
        const double needed = 2 * SameParameterDeviation(edge);
        if (needed > edge->GetTolerance())
            edge->SetTolerance(needed, 0);
        // The edge's tolerance must be final before this step, because the vertices are compared
        // with it. On a closed edge both entries may be the same vertex, and the second pass then
        // changes nothing.
        for (IwVertex* vertex : {edge->GetStartVertex(), edge->GetEndVertex()})
            if (vertex && vertex->GetTolerance() < edge->GetTolerance())
                vertex->SetTolerance(edge->GetTolerance(), 0);
    }
}

// The tolerance is absolute, which suits values expected near 1. It also serves for single axis
// components in the identity test of TransformIwBrep.
bool IsUnitLength(double l) {
    return std::abs(l - 1) <= 1e-12;
}

} // namespace

// The matrix is stored column by column: row r, column c is at 4 * c + r, so the x translation
// t(0, 3) comes from matrix[12] and the bottom row from 3, 7, 11 and 15.
IwTransform ToIwTransform(const Matrix4d& matrix) {
    IwTransform t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t(r, c) = matrix[4 * c + r];
    return t;
}

void PrepareTransformSource(IwBrep* source, const Matrix4d& matrix) {
    if (!source)
        return;
    // A bottom row other than 0, 0, 0, 1 makes the map projective. A last element of 2 alone
    // counts as well, although it only scales.
    const bool projective = matrix[3] != 0 || matrix[7] != 0 || matrix[11] != 0 || matrix[15] != 1;
    const IwTransform t = ToIwTransform(matrix);
    const IwPoint3d o = t.TransformPoint({0, 0, 0});
    const IwVector3d a = t.TransformPoint({1, 0, 0}) - o, b = t.TransformPoint({0, 1, 0}) - o,
                     c = t.TransformPoint({0, 0, 1}) - o;
    const double tol = 1e-12;
    // Projective maps and rigid ones that keep handedness are done in place and need no image.
    // Mirrors, scales and shears all start from ToTopoDS or may fall back on it, so they go on to
    // the conversion.
    const bool rigid = t.Determinant3() > 0 && IsUnitLength(a.Length()) && IsUnitLength(b.Length()) &&
                       IsUnitLength(c.Length()) && std::abs(a.Dot(b)) < tol && std::abs(b.Dot(c)) < tol &&
                       std::abs(a.Dot(c)) < tol;
    if (projective || rigid)
        return;
    try {
        // Called for its side effect: the image is then made on the source, and copies taken
        // afterwards share it instead of converting once each.
        ToTopoDS(*source);
    } catch (const Standard_Failure&) {
        // The copy is converted by itself then.
    }
}

// The order of the cases matters: projective maps leave first, a mirror is split off next, and the
// similarity test then sees a map that keeps handedness. False doesn't promise an untouched B-rep,
// since the mirror or part of an in-place map may already have been applied.
bool TransformIwBrep(IwBrep* brep, const Matrix4d& matrix) {
    if (!brep)
        return false;
    IwTransform t = ToIwTransform(matrix);
    const bool projective = matrix[3] != 0 || matrix[7] != 0 || matrix[11] != 0 || matrix[15] != 1;
    if (projective) {
        bool ok = TransformInPlace(brep, t, true);
        SetBRepTolerance(brep, 0, false);
        return ok;
    }
    bool ok = true;
    if (t.Determinant3() < 0) {
        // p' = T p = (T R) (R p) with R the mirror in x = 0: mirror first, then a map that keeps handedness.
        if (!MirrorInX(brep))
            return false;
        // Multiplying by R on the right negates the first column and undoes the mirror already
        // applied. For T = diag(1, -1, 1) the rest is diag(-1, -1, 1), a half turn about z.
        IwTransform r;
        r(0, 0) = -1;
        t = t * r;
    }
    // The images of the unit axes relative to the image of the origin are the columns of the
    // linear part; their lengths are the scales along x, y and z.
    IwPoint3d o = t.TransformPoint({0, 0, 0});
    IwVector3d a = t.TransformPoint({1, 0, 0}) - o, b = t.TransformPoint({0, 1, 0}) - o,
               c = t.TransformPoint({0, 0, 1}) - o;
    double lx = a.Length(), ly = b.Length(), lz = c.Length();
    // The tolerance grows with the scale: at lx = 1000 lengths may differ by 1e-9, while below 1
    // it stays at 1e-12.
    const double same = 1e-12 * std::max(1.0, lx);
    // The tests for positive lengths stand before the Unit() calls, so a map that flattens an axis
    // stops there and no zero vector is normalized.
    bool similar = std::abs(lx - ly) <= same && std::abs(ly - lz) <= same && std::abs(lx - lz) <= same &&
                   lx > 0 && ly > 0 && lz > 0 && std::abs(a.Unit().Dot(b.Unit())) < 1e-12 &&
                   std::abs(b.Unit().Dot(c.Unit())) < 1e-12 && std::abs(a.Unit().Dot(c.Unit())) < 1e-12;
    if (similar) {
        // A uniform scale can't be done in place in general, because a plane's parameters are
        // lengths: scaled by 2, a span of 10 becomes 20 and the trims have to follow.
        if (!IsUnitLength(lx)) {
            ok = ScaleByOcct(brep, t);
            // Orthogonal unit axes whose diagonal components are all 1 are the identity, which
            // needs no work. This is the case after a plain mirror: T = diag(-1, 1, 1) leaves T R
            // = identity, and the mirror alone was the whole map.
            SetBRepTolerance(brep, 0, false);
        } else if (o.LengthSquared() > 0 || !IsUnitLength(a.x) || !IsUnitLength(b.y) || !IsUnitLength(c.z)) {
            ok = TransformInPlace(brep, t, false);
        }
        return ok;
    }
    // Curved analytic faces take their exact rational forms in place when their trims allow it; only
    // what has none goes through OpenCASCADE's conversion.
    if (MakeRationalFaceForms(brep)) {
        ok = AffineOfControlPoints(brep, t);
        SetBRepTolerance(brep, 0, false);
    } else {
        // AffineByOcct runs only if the cached B-spline form couldn't be used; it converts from
        // the image afresh.
        ok = AffineByNurbsForm(brep, t) || AffineByOcct(brep, t);
        SetBRepTolerance(brep, 0, false);
        // The converted trims are approximations, which the map may carry farther from their edges.
        CoverTrimDeviations(brep);
    }
    return ok;
}

bool TransformSurfaceByMatrix(IwBSplineSurface* surface, const Matrix4d& matrix) {
    return surface && surface->Transform(ToIwTransform(matrix)) == IW_SUCCESS;
}

// The face takes over the new surface and the old one is deleted, so pointers or references into
// the old surface are dead after this call. Trims aren't changed: the new surface must have the
// same parameters, or the caller must map the trims, as NormalizeFaceParameterization does.
void ReplaceFaceSurface(IwFace* face, IwSurface* surface) {
    if (!face || !surface)
        return;
    if (IwBrep* brep = face->GetBrep())
        brep->Notify(IW_NOTIFY_BEFORE_CHANGE);
    face->Notify(IW_NOTIFY_BEFORE_CHANGE);
    IwSurface* old = face->SetSurface(surface);
    face->Notify(IW_NOTIFY_AFTER_CHANGE);
    // Setting the surface the face already has must not delete it.
    if (old != surface)
        delete old;
}

void RefitVerticesToSurfaces(IwBrep* brep) {
    if (!brep)
        return;
    IwTArray<IwVertex*> vertices;
    brep->GetVertices(vertices);
    for (IwVertex* vertex : vertices) {
        // Only the face of the primary use decides the position. The start of that edgeuse is
        // evaluated in the face's parameters and lifted through its surface; a vertex without such
        // a chain, such as one with no edgeuse, keeps its point.
        IwVertexuse* use = vertex->GetPrimaryVertexuse();
        IwEdgeuse* edgeuse = use ? use->GetEdgeuse() : nullptr;
        IwFace* face = edgeuse ? edgeuse->GetFace() : nullptr;
        if (!face || !face->GetSurface())
            continue;
        IwPoint2d uv;
        IwPoint3d p;
        if (edgeuse->NormalizedEvaluate(0, 1, uv) != IW_SUCCESS ||
            face->GetSurface()->EvaluatePoint(uv, p) != IW_SUCCESS)
            continue;
        vertex->Notify(IW_NOTIFY_BEFORE_CHANGE);
        vertex->SetPoint(p);
        vertex->Notify(IW_NOTIFY_AFTER_CHANGE);
    }
}

void RefitEdgeCurvesToSurfaces(IwBrep* brep) {
    if (!brep)
        return;
    IwTArray<IwEdge*> edges;
    brep->GetEdges(edges);
    for (IwEdge* edge : edges) {
        IwEdgeuse* use = edge->GetPrimaryEdgeuse();
        IwFace* face = use ? use->GetFace() : nullptr;
        IwSurface* surface = face ? face->GetSurface() : nullptr;
        IwCurve* trim = use ? use->GetUVTrimCurve() : nullptr;
        // A degenerate edge has no length in space, so lifting its trim would give no usable
        // curve.
        if (!surface || !trim || edge->IsDegenerate())
            continue;
        const IwExtent1d interval = edge->GetInterval();
        // The try is inside the loop so that an exception from OpenCASCADE skips one edge, which
        // keeps its old curve, and the others are still refitted.
        try {
            Handle(Geom2d_Curve) uv = trim->GetGeom2dCurve();
            Handle(Geom_Surface) geom = surface->GetGeomSurface();
            if (uv.IsNull() || geom.IsNull() || !(interval.GetMin() < interval.GetMax()))
                continue;
            Handle(Adaptor3d_CurveOnSurface) onSurface = new Adaptor3d_CurveOnSurface(
                new Geom2dAdaptor_Curve(uv, interval.GetMin(), interval.GetMax()),
                new GeomAdaptor_Surface(geom));
            Handle(Geom_Curve) lifted;
            double maxDeviation = 0, meanDeviation = 0;
            // Approximates the lifted trim with C1 continuity, degree at most 14 and at most 30
            // segments. The tolerance is the edge's but not below 1e-7. The trim's parameter range
            // is kept, so the edge's interval still fits the new curve.
            GeomLib::BuildCurve3d(std::max(edge->GetTolerance(), 1e-7), *onSurface, interval.GetMin(),
                                  interval.GetMax(), lifted, maxDeviation, meanDeviation, GeomAbs_C1, 14, 30);
            if (lifted.IsNull())
                continue;
            IwCurve* curve =
                IwCurve::CreateFromGeom(brep->GetBrepContext(), lifted, interval.GetMin(), interval.GetMax());
            if (!curve)
                continue;
            edge->Notify(IW_NOTIFY_BEFORE_CHANGE);
            delete edge->SetCurve(curve);
            edge->Notify(IW_NOTIFY_AFTER_CHANGE);
        } catch (const Standard_Failure&) {
        }
    }
}

void RefitBRepToSurfaces(IwBrep* brep) {
    // Both steps take the surfaces and trims as the reference, so this belongs after the surfaces
    // have been changed. Each returns at once on null.
    RefitVerticesToSurfaces(brep);
    RefitEdgeCurvesToSurfaces(brep);
}

void NormalizeFaceParameterization(IwFace* face) {
    if (!face || !face->GetSurface())
        return;
    IwSurface* surface = face->GetSurface();
    const bool plane = surface->IsKindOf(IW_PLANE);
    // A kernel plane's natural domain is only a bound (the unbounded planes of primitives reach ±1e5):
    // the face's own domain is what its trims span. Rebuilding the plane over the whole bound would make
    // every parameter stand for 1e5 units and ruin the accuracy of closest points and meshes.
    IwExtent2d old = surface->GetNaturalUVDomain();
    const IwExtent2d& own = face->GetUVDomain();
    if (plane && !own.IsEmpty() && own.GetUInterval().GetLength() > 0 && own.GetVInterval().GetLength() > 0)
        old = own;
    const double u0 = old.GetUInterval().GetMin(), v0 = old.GetVInterval().GetMin();
    const double du = old.GetUInterval().GetLength(), dv = old.GetVInterval().GetLength();
    // Written as a negated test so that NaN lengths return here too; it also keeps the divisions
    // by du and dv below away from zero.
    if (!(std::abs(du) >= 1e-12 && std::abs(dv) >= 1e-12))
        return;
    if (!plane && !surface->IsKindOf(IW_BSPLINE_SURFACE))
        return;
    // Only large or far-off domains are rebuilt. A plane face with u from 2000 to 2010 qualifies
    // by its start, though its length is just 10; one from 0 to 100 in both directions is left
    // alone.
    if (!(std::abs(du) > 5000 || std::abs(dv) > 5000 || std::abs(u0) > 1000 || std::abs(v0) > 1000))
        return;
    const IwExtent2d unit(0, 0, 1, 1);
    if (plane) {
        IwPoint3d p00, p01, p10;
        const IwExtent1d& u = old.GetUInterval();
        const IwExtent1d& v = old.GetVInterval();
        // Three corners are enough: their distances give the sides in model units, whatever scale
        // the plane's parameters have.
        if (surface->EvaluatePoint({u.GetMin(), v.GetMin()}, p00) != IW_SUCCESS ||
            surface->EvaluatePoint({u.GetMin(), v.GetMax()}, p01) != IW_SUCCESS ||
            surface->EvaluatePoint({u.GetMax(), v.GetMin()}, p10) != IW_SUCCESS)
            return;
        const IwAxis2Placement& frame = static_cast<IwPlane*>(surface)->GetPlacement();
        // The axes are copied because frame refers into the old plane, which ReplaceFaceSurface
        // deletes.
        IwVector3d x = frame.GetXAxis(), y = frame.GetYAxis();
        IwBSplineSurface* replacement =
            NewPlaneSurface(surface->GetContext(), {p00.x, p00.y, p00.z}, {x.x, x.y, x.z}, {y.x, y.y, y.z},
                            p10.DistanceBetween(p00), p01.DistanceBetween(p00), unit);
        if (!replacement)
            return;
        ReplaceFaceSurface(face, replacement);
        // The old pointer is dead now, and surface is used again below for its context.
        surface = replacement;
    } else {
        // Map the knots linearly onto [0, 1].
        IwBSplineSurface* nurbs = static_cast<IwBSplineSurface*>(surface);
        gw_surface* record = nurbs->GetGwNurbPointer();
        if (!record)
            return;
        face->Notify(IW_NOTIFY_BEFORE_CHANGE);
        nurbs->Notify(IW_NOTIFY_BEFORE_CHANGE);
        // Control points stay, so the shape is unchanged: with u0 = 0 and du = 10000, knots 0, 0,
        // 5000, 10000, 10000 become 0, 0, 0.5, 1, 1.
        for (int32_t i = 0; i < record->uknots.Count(); ++i)
            record->uknots.values[i] = (record->uknots.values[i] - u0) / du;
        for (int32_t i = 0; i < record->vknots.Count(); ++i)
            record->vknots.values[i] = (record->vknots.values[i] - v0) / dv;
        nurbs->Notify(IW_NOTIFY_AFTER_CHANGE);
        if (!(nurbs->GetNaturalUVDomain() == unit))
            nurbs->SetNaturalUVDomain(unit);
    }
    // Trim curves follow: (u, v) -> ((u - u0) / du, (v - v0) / dv). A use and its mate share one curve,
    // which moves once.
    IwTransform map;
    // With u0 = 2000 and du = 10, the scale is 0.1 and the offset -200, so u = 2005 goes to 200.5
    // - 200 = 0.5, as the surface's own parameters did.
    map(0, 0) = 1 / du;
    map(1, 1) = 1 / dv;
    map(0, 3) = -u0 / du;
    map(1, 3) = -v0 / dv;
    std::set<IwCurve*> moved;
    IwTArray<IwLoop*> loops;
    face->GetLoops(loops);
    for (IwLoop* loop : loops)
        for (int k = 0; k < 2; ++k) {
            IwLoopuse* loopuse = loop->GetLoopuse(k);
            if (!loopuse)
                continue;
            IwTArray<IwEdgeuse*> uses;
            loopuse->GetEdgeuses(uses);
            for (IwEdgeuse* use : uses) {
                IwCurve* trim = use->GetUVTrimCurve();
                // The insert must come before the Transform: a curve met again through the mate
                // stops the test there and isn't mapped twice.
                if (!trim || !moved.insert(trim).second || trim->Transform(map) == IW_SUCCESS)
                    continue;
                // A trim kept in an exact form that refuses a non-uniform map is replaced by its B-spline
                // form.
                const IwExtent1d interval = use->GetEdge()->GetInterval();
                IwCurve* nurbs = IwCurve::CreateFromGeom2d(surface->GetContext(), trim->GetGeom2dCurve(),
                                                           interval.GetMin(), interval.GetMax());
                if (nurbs && nurbs->Transform(map) == IW_SUCCESS) {
                    // The replacement is recorded as well, since it is already mapped and must not
                    // be mapped again if another use turns out to hold it.
                    moved.insert(nurbs);
                    use->SetUVTrimCurve(nurbs);
                } else {
                    delete nurbs;
                }
            }
        }
    // The unit square is the fallback; the tighter box of the trims replaces it below if every
    // upward loopuse gives one. The trims must already be mapped, or the box would be in the old
    // parameters.
    face->SetUVDomain(unit);
    IwExtent2d fromTrims;
    IwTArray<IwLoopuse*> upward;
    face->GetUpwardLoopuses(upward);
    bool haveBox = !upward.IsEmpty();
    for (IwLoopuse* loopuse : upward) {
        IwExtent2d box;
        if (loopuse->CalculateUVBoundingBox(box) != IW_SUCCESS || box.IsEmpty()) {
            // One missing box discards the others: a union of only some loops could cut off part
            // of the face.
            haveBox = false;
            break;
        }
        fromTrims.Union(box.GetMin());
        fromTrims.Union(box.GetMax());
    }
    if (haveBox)
        face->SetUVDomain(fromTrims);
    face->Notify(IW_NOTIFY_AFTER_CHANGE);
}

bool SetSurfaceControlPoints(IwBSplineSurface* surface, const Point3d* points, size_t count) {
    gw_surface* record = surface ? surface->GetGwNurbPointer() : nullptr;
    // The count is checked before any notification, so a refused call changes nothing and leaves
    // no open change.
    if (!record || !points || count != size_t(record->nu) * size_t(record->nv))
        return false;
    surface->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (int32_t iv = 0; iv < record->nv; ++iv)
        for (int32_t iu = 0; iu < record->nu; ++iu) {
            // The input runs along u first: with nu = 4, the point iu = 1, iv = 2 is points[9].
            // The record is laid out the other way, in columns of constant u with four doubles for
            // each point.
            const Point3d& p = points[size_t(iv) * record->nu + iu];
            double* q = record->Column(iu) + 4 * iv;
            double w = record->rational ? q[3] : 1.0;
            // Rational surfaces store coordinates multiplied by the weight: the point (1, 2, 3)
            // with weight 2 is stored as (2, 4, 6), and the weight itself is kept.
            q[0] = p.x * w, q[1] = p.y * w, q[2] = p.z * w;
        }
    surface->Notify(IW_NOTIFY_AFTER_CHANGE);
    return true;
}

bool SetSurfaceControlPointsFromList(IwBSplineSurface* surface, const std::vector<Point3d>& points) {
    return SetSurfaceControlPoints(surface, points.data(), points.size());
}

bool SetSurfaceControlPointsHomogeneous(IwBSplineSurface* surface, const double* points, size_t count) {
    gw_surface* record = surface ? surface->GetGwNurbPointer() : nullptr;
    if (!record || !points || count != size_t(record->nu) * size_t(record->nv))
        return false;
    surface->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (int32_t iv = 0; iv < record->nv; ++iv)
        for (int32_t iu = 0; iu < record->nu; ++iu) {
            const double* p = points + 4 * (size_t(iv) * record->nu + iu);
            double* q = record->Column(iu) + 4 * iv;
            // The values are stored as they come, so for a rational surface the caller must pass
            // coordinates already multiplied by their weights. Without a rational record the
            // fourth value is ignored.
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
            if (record->rational)
                q[3] = p[3];
        }
    surface->Notify(IW_NOTIFY_AFTER_CHANGE);
    return true;
}

bool SetSurfaceKnots(IwBSplineSurface* surface, bool vDirection, const std::vector<double>& knots) {
    gw_surface* record = surface ? surface->GetGwNurbPointer() : nullptr;
    if (!record)
        return false;
    gw_knots& target = vDirection ? record->vknots : record->uknots;
    // The number of knots is fixed by the degree and control points, so only an equal count is
    // accepted. The values are stored as given; the caller must pass them in nondecreasing order.
    if (knots.size() != size_t(target.Count()))
        return false;
    surface->Notify(IW_NOTIFY_BEFORE_CHANGE);
    for (size_t i = 0; i < knots.size(); ++i)
        target.values[i] = knots[i];
    surface->Notify(IW_NOTIFY_AFTER_CHANGE);
    return true;
}

// Sides 0 and 1 are the first and last u index and walk along v; side 2 and the remaining values
// walk along u at the first or last v index. Side 1 reversed with nu = 4, nv = 3 holds u at 3 and
// takes v through 2, 1, 0, with the exclusive end at -1.
void GetSideWalk(int side, bool reversed, int nu, int nv, int& uStart, int& uEnd, int& uStep, int& vStart,
                 int& vEnd, int& vStep) {
    auto walk = [reversed](int n, int& start, int& end, int& step) {
        if (reversed)
            start = n - 1, end = -1, step = -1;
        else
            start = 0, end = n, step = 1;
    };
    // Start equals end and the step is 0, so a caller's loop must be bounded by the walking
    // direction; a loop over this one would not run.
    auto fixed = [](int index, int& start, int& end, int& step) { start = index, end = index, step = 0; };
    if (side == 0 || side == 1) {
        walk(nv, vStart, vEnd, vStep);
        fixed(side == 0 ? 0 : nu - 1, uStart, uEnd, uStep);
    } else {
        walk(nu, uStart, uEnd, uStep);
        fixed(side == 2 ? 0 : nv - 1, vStart, vEnd, vStep);
    }
}

// The corners of an a by b grid whose first index runs fastest, in order round the grid: for a =
// 4, b = 3 the sides 0 to 3 start at 0, 8, 11 and 3.
int SideStartIndex(int side, int a, int b) {
    switch (side) {
    case 1:
        return a * (b - 1);
    case 2:
        return a * b - 1;
    case 3:
        return a - 1;
    default:
        return 0;
    }
}

IwBrep* CreateRectangleBRep(const BaseParamPlane<double>& frame, double width, double height) {
    BaseParamPlane<double> f = frame;
    // A negative size moves the origin instead of flipping an axis, so the rectangle keeps its
    // normal: at origin x = 5 a width of -3 along world x becomes origin 2, width 3.
    if (width < 0) {
        f.origin = f.origin + f.xAxis * width;
        width = -width;
    }
    if (height < 0) {
        f.origin = f.origin + f.yAxis * height;
        height = -height;
    }
    double tolerance = ToleranceFromBoundingBox(BoundingBox3d({0, 0, 0}, {width, height, 0}));
    return IwPrimitiveCreation::CreateRectangle(GetKernelContext(), tolerance, width, height,
                                                PlaneToAxisPlacement(f));
}

namespace {

// A kink: at an interior knot of multiplicity at least the degree (where the surface may be only C0) the
// tangents across the knot turn by more than a hundredth of a degree somewhere. Rational circles have such
// knots and stay smooth.
bool HasKinkedKnot(const IwBSplineSurface* surface) {
    // Only the direction of the tangents is compared, so a jump in their length alone is no kink.
    // Samples that can't be evaluated or have a vanishing tangent, as at a pole, are skipped.
    const IwExtent2d domain = surface->GetNaturalUVDomain();
    for (IwSurfParamType direction : {IW_SP_U, IW_SP_V}) {
        const bool alongU = direction == IW_SP_U;
        const std::vector<double>& knots = surface->GetKnots(direction);
        const long degree = surface->GetDegree(direction);
        if (knots.size() < 2)
            continue;
        const IwExtent1d along = alongU ? domain.GetUInterval() : domain.GetVInterval();
        const IwExtent1d across = alongU ? domain.GetVInterval() : domain.GetUInterval();
        const double step = 1e-7 * along.GetLength();
        // Each pass takes a whole run of equal knots. For degree 3 and knots 0, 0, 0, 0, 1, 1, 1,
        // 2, 2, 2, 2 the knot 1 has multiplicity 3 and is tested, while the runs at 0 and 2 are
        // domain ends.
        for (size_t i = 0; i < knots.size();) {
            size_t j = i;
            while (j < knots.size() && knots[j] == knots[i])
                ++j;
            const double t = knots[i];
            const long multiplicity = static_cast<long>(j - i);
            i = j;
            if (!(t > along.GetMin() + step && t < along.GetMax() - step) || multiplicity < degree)
                continue;
            for (int k = 1; k <= 9; ++k) {
                const double c = across.Evaluate(k / 10.0);
                IwVector3d before[3], after[3];
                const IwPoint2d a = alongU ? IwPoint2d(t - step, c) : IwPoint2d(c, t - step);
                const IwPoint2d b = alongU ? IwPoint2d(t + step, c) : IwPoint2d(c, t + step);
                if (surface->Evaluate(a, 1, before) != IW_SUCCESS ||
                    surface->Evaluate(b, 1, after) != IW_SUCCESS)
                    continue;
                // Evaluate with one derivative fills the point, then the u and the v derivative;
                // the one that crosses the knot is the one compared.
                const IwVector3d& da = before[alongU ? 1 : 2];
                const IwVector3d& db = after[alongU ? 1 : 2];
                const double la = da.Length(), lb = db.Length();
                if (!(la > 1e-12 && lb > 1e-12))
                    continue;
                // The cosine of a hundredth of a degree is about 1 - 1.5e-8, so the bound is tight
                // but still above double rounding.
                if (da.Dot(db) / (la * lb) < std::cos(0.01 * M_PI / 180))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

bool FixAllFaceDiscontinuities(IwBrep* brep) {
    if (!brep)
        return false;
    // True is returned only if faces were really split; false covers both nothing to do and a
    // failure. This cheap scan spares B-reps without a kink the conversion to OpenCASCADE and
    // back.
    bool candidate = false;
    for (size_t i = 0; i < brep->GetFaceCount() && !candidate; ++i) {
        const IwSurface* surface = brep->GetFace(i)->GetSurface();
        candidate = surface && surface->IsKindOf(IW_BSPLINE_SURFACE) &&
                    HasKinkedKnot(static_cast<const IwBSplineSurface*>(surface));
    }
    if (!candidate)
        return false;
    try {
        const IwOcctImage& image = ToTopoDS(*brep);
        ShapeUpgrade_ShapeDivideContinuity divide(image.m_sShape);
        divide.SetTolerance(brep->GetTolerance());
        // Anything below C1 is a place to divide, for edge curves, trim curves and surfaces alike;
        // the kink scan only decides whether to start, not where to cut.
        divide.SetBoundaryCriterion(GeomAbs_C1);
        divide.SetPCurveCriterion(GeomAbs_C1);
        divide.SetSurfaceCriterion(GeomAbs_C1);
        if (!divide.Perform() || !divide.Status(ShapeExtend_DONE))
            return false;
        IwOcctHistory history{divide.GetContext()->History(), {&image}};
        std::unique_ptr<IwBrep> split(
            FromTopoDS(brep->GetContext(), divide.Result(), &history, brep->GetTolerance()));
        // An unchanged face count means that no face was divided, so the original topology is kept
        // rather than exchanged for an equivalent one.
        if (!split || split->GetFaceCount() == brep->GetFaceCount())
            return false;
        return brep->ReplaceTopology(split.get()) == IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return false;
    }
}
