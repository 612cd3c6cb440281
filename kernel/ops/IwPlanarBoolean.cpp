// Booleans of coplanar faces, the imprint of curves on faces and the classification of points against a
// face, all through OpenCASCADE under our B-reps.
#include <algorithm>
#include <memory>

#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepTools_History.hxx>
#include <BRep_Builder.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Wire.hxx>

#include "kernel/geom/IwCurve.h"
#include "kernel/occt/IwOcctConvert.h"
#include "kernel/ops/IwOcctBooleanAlgo.h"
#include "kernel/ops/IwPrimitiveCreation.h"
#include "kernel/topo/IwBrep.h"

namespace {

// The other two orientations, internal and external, mark sub-shapes that lie in or on a face
// without bounding it.
bool IsBoundaryOrientation(TopAbs_Orientation e) {
    return e == TopAbs_FORWARD || e == TopAbs_REVERSED;
}

// Looks at the face's direct children and at their children, since either a whole wire or single
// edges within a boundary wire may be marked as not bounding.
bool HasInnerEdges(const TopoDS_Face& crFace) {
    for (TopoDS_Iterator w(crFace); w.More(); w.Next()) {
        if (!IsBoundaryOrientation(w.Value().Orientation()))
            return true;
        for (TopoDS_Iterator e(w.Value()); e.More(); e.Next())
            if (!IsBoundaryOrientation(e.Value().Orientation()))
                return true;
    }
    return false;
}

// Every face with edges inside it that bound nothing (left where a curve ended within the face) rebuilt
// from its boundary edges only; the rebuilt faces are recorded as modified in rHistory.
TopoDS_Shape DropInnerEdges(const TopoDS_Shape& crShape, BRepTools_History& rHistory) {
    bool any = false;
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More() && !any; f.Next())
        any = HasInnerEdges(TopoDS::Face(f.Current()));
    // Without inner edges the shape goes back untouched, with its own structure and nothing added
    // to the history.
    if (!any)
        return crShape;
    BRep_Builder builder;
    TopoDS_Compound all;
    // Once one face needs rebuilding, the result is a flat compound of faces. Untouched faces go
    // in as they are, and kept edges are reused rather than copied, so neighbouring faces still
    // share them.
    builder.MakeCompound(all);
    for (TopExp_Explorer f(crShape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face& face = TopoDS::Face(f.Current());
        if (!HasInnerEdges(face)) {
            builder.Add(all, face);
            continue;
        }
        // EmptyCopied keeps the surface, location, tolerance and orientation but no wires, so the
        // boundary is put back wire by wire.
        TopoDS_Face rebuilt = TopoDS::Face(face.EmptyCopied());
        for (TopoDS_Iterator w(face); w.More(); w.Next()) {
            if (!IsBoundaryOrientation(w.Value().Orientation()))
                continue;
            TopoDS_Wire wire;
            builder.MakeWire(wire);
            int count = 0;
            for (TopoDS_Iterator e(w.Value()); e.More(); e.Next())
                if (IsBoundaryOrientation(e.Value().Orientation()))
                    builder.Add(wire, e.Value()), ++count;
            // A wire made up of inner edges alone would come out empty, so it is not added.
            if (count == 0)
                continue;
            wire.Orientation(w.Value().Orientation());
            wire.Closed(Standard_True);
            builder.Add(rebuilt, wire);
        }
        // Without this record the trail from an input face would end at the split face that has
        // just been replaced.
        rHistory.AddModified(face, rebuilt);
        builder.Add(all, rebuilt);
    }
    return all;
}

// The image's faces as loose faces (a lone face as itself), as they lie in it: OpenCASCADE's booleans of
// coplanar faces go wrong on the shells ToTopoDS makes of sheets.
TopoDS_Shape LooseFaces(const TopoDS_Shape& crShape) {
    // The explorer hands out faces with the location and orientation they have within the whole
    // shape, so taking them out of their shell does not move or flip them.
    TopExp_Explorer f(crShape, TopAbs_FACE);
    if (!f.More())
        return crShape;
    // Held by value, because the explorer moves on before the face is returned.
    const TopoDS_Shape first = f.Current();
    f.Next();
    if (!f.More())
        return first;
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (TopExp_Explorer x(crShape, TopAbs_FACE); x.More(); x.Next())
        builder.Add(all, x.Current());
    return all;
}

// The edges of the curves over their natural intervals.
void EdgesOfCurves(const IwTArray<IwCurve*>& crCurves, TopTools_ListOfShape& rEdges) {
    // Null curves and those OpenCASCADE refuses are skipped, so the list can end up shorter than
    // the input or empty; the caller tests for that.
    for (size_t i = 0; i < crCurves.GetSize(); ++i) {
        TopoDS_Edge edge;
        if (MakeEdgeOfCurve(crCurves[i], edge))
            rEdges.Append(edge);
    }
}

} // namespace

IwStatus IwPrimitiveCreation::Boolean2D(IwContext& crContext, IwBrep* pA, IwBrep* pB,
                                        Iw2DBooleanOperationType eOperation, double dTolerance,
                                        IwBrep*& rpResult) {
    rpResult = nullptr;
    // Both operands must be distinct B-reps with at least one face each.
    if (!pA || !pB || pA == pB || pA->GetFaceCount() == 0 || pB->GetFaceCount() == 0)
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& a = ToTopoDS(*pA);
        const IwOcctImage& b = ToTopoDS(*pB);
        // The operation's value is passed on as the number MakeOcctBooleanAlgo expects, so the two
        // numberings must stay in step. The loose faces are the same shapes as in the images,
        // which lets the history be matched to a and b further down.
        std::unique_ptr<BRepAlgoAPI_BuilderAlgo> pAlgo = MakeOcctBooleanAlgo(
            eOperation, LooseFaces(a.m_sShape), LooseFaces(b.m_sShape), dTolerance, false);
        if (!pAlgo)
            return IW_ERR_BAD_ARGUMENT;
        pAlgo->Build();
        if (!pAlgo->IsDone() || pAlgo->HasErrors() || pAlgo->Shape().IsNull())
            return IW_ERR_OPERATION_FAILED;
        TopoDS_Shape shape = pAlgo->Shape();
        Handle(BRepTools_History) hHistory = pAlgo->History();
        if (eOperation == IW_2D_UNION) {
            // The union's pieces (each input's own part and the shared part) become one face per area; the
            // edges are left as they are, so each piece of an input edge keeps its source.
            // The faces go into one shell: the merge works on faces that share edges within a shell.
            BRep_Builder builder;
            TopoDS_Shell shell;
            // For squares spanning 0 to 2 and 1 to 3 along x, the boolean gives three pieces, 0 to
            // 1, 1 to 2 and 2 to 3, and the merge turns them into one face.
            builder.MakeShell(shell);
            for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next())
                builder.Add(shell, f.Current());
            // The flags after the shape are, in order: merge edges, merge faces, join splines.
            ShapeUpgrade_UnifySameDomain unify(shell, Standard_False, Standard_True, Standard_False);
            unify.Build();
            shape = unify.Shape();
            // Merging chains the two steps, inputs to pieces and pieces to merged faces, so the
            // history leads from the operands straight to the final shape. The boolean's history
            // has to be the one merged into.
            hHistory->Merge(unify.History());
        }
        // A boolean can succeed with a compound that holds nothing, as when two faces that lie
        // apart are intersected; that is reported as an empty result and not as a failure.
        TopExp_Explorer anyFace(shape, TopAbs_FACE);
        if (!anyFace.More())
            return IW_ERR_EMPTY_OBJECT;
        IwOcctHistory history{hHistory, {&a, &b}};
        // The looser of the two operands' tolerances is handed on for the result.
        rpResult = FromTopoDS(crContext, shape, &history, std::max(pA->GetTolerance(), pB->GetTolerance()));
        return rpResult ? IW_SUCCESS : IW_ERR_EMPTY_OBJECT;
    } catch (const Standard_Failure&) {
        delete rpResult;
        rpResult = nullptr;
        return IW_ERR_OPERATION_FAILED;
    }
}

// Changes this B-rep in place: its faces are split along the curves and the outcome is written
// back through UpdateFromTopoDS. Curves that cannot be made into edges are passed over as long as
// one remains.
IwStatus IwBrep::MergeCurvesOnSurface(const IwTArray<IwCurve*>& crCurves, double dTolerance) {
    if (GetFaceCount() == 0)
        return IW_ERR_EMPTY_OBJECT;
    try {
        TopTools_ListOfShape tools;
        EdgesOfCurves(crCurves, tools);
        if (tools.IsEmpty())
            return IW_ERR_BAD_ARGUMENT;
        const IwOcctImage& image = ToTopoDS(*this);
        TopTools_ListOfShape args;
        args.Append(image.m_sShape);
        // A splitter returns the pieces of its arguments and leaves out the tools, so curve parts
        // that lie off the faces do not appear in the result.
        BRepAlgoAPI_Splitter splitter;
        splitter.SetArguments(args);
        splitter.SetTools(tools);
        if (dTolerance > 0)
            splitter.SetFuzzyValue(dTolerance);
        splitter.Build();
        if (!splitter.IsDone() || splitter.HasErrors() || splitter.Shape().IsNull())
            return IW_ERR_OPERATION_FAILED;
        Handle(BRepTools_History) hHistory = splitter.History();
        Handle(BRepTools_History) hDropped = new BRepTools_History;
        // A curve crossing a face from side to side divides it, and its edge then bounds both
        // pieces. One that stops inside leaves an edge that bounds nothing, which is removed here.
        TopoDS_Shape shape = DropInnerEdges(splitter.Shape(), *hDropped);
        // The split comes first and the clean-up second, so the clean-up's history is merged into
        // the splitter's. The other way round, the records would not link up.
        hHistory->Merge(hDropped);
        IwOcctHistory history{hHistory, {&image}};
        return UpdateFromTopoDS(*this, shape, history) ? IW_SUCCESS : IW_ERR_OPERATION_FAILED;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}

// Gives 102 for a point inside the face, 103 for one on its boundary within the tolerance, and 101
// otherwise.
IwStatus IwFace::Point3DClassify(const IwPoint3d& crPoint, double dTolerance, int& rlPointClass) const {
    // Failures leave 101 as well, so the class means something only when the status is IW_SUCCESS.
    rlPointClass = 101;
    IwBrep* pBrep = GetBrep();
    if (!pBrep)
        return IW_ERR_BAD_ARGUMENT;
    // The image knows its faces by position, so the face first has to find its own index in its
    // B-rep.
    size_t index = 0;
    while (index < pBrep->GetFaceCount() && pBrep->GetFace(index) != this)
        ++index;
    if (index == pBrep->GetFaceCount())
        return IW_ERR_BAD_ARGUMENT;
    try {
        const IwOcctImage& image = ToTopoDS(*pBrep);
        if (index >= image.m_faces.size())
            return IW_ERR_OPERATION_FAILED;
        // The floor keeps a zero or negative tolerance from reaching the classifier.
        BRepClass_FaceClassifier classifier(image.m_faces[index], crPoint.ToPnt(),
                                            std::max(dTolerance, 1e-9));
        switch (classifier.State()) {
        case TopAbs_IN:
            rlPointClass = 102;
            break;
        case TopAbs_ON:
            rlPointClass = 103;
            break;
        // Covers both the outside state and the unknown one.
        default:
            rlPointClass = 101;
            break;
        }
        return IW_SUCCESS;
    } catch (const Standard_Failure&) {
        return IW_ERR_OPERATION_FAILED;
    }
}
