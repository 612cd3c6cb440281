// The trim factory: objects cut into fragments the user picks to keep or remove.
#pragma once

#include <cstdint>
#include <vector>

#include "factory/GeometryFactoryBase.h"
#include "geometry/BaseParamPlane.h"

class BRep;
class Curve;
class Face;
class PointObject;

class TrimFactory final : public GeometryFactoryBase {
    VYN_FACTORY_CLASS(u"trim")
    TrimFactory();
    const FactoryPropertyTable* GetPropertyTable() const override;
    // Runs only once the user has finished picking fragments.
    HRESULT update() override;
    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;

    // Splits every object by the cutters into fragments, shown in the document as the only pickable
    // objects; true when the fragments map is not empty. Out of memory drops the fragments made by this
    // call, logs it and answers false.
    bool GenerateFragments();

    // The cutting objects of one run, read from "Cutters".
    struct Cutters {
        std::vector<PointObject*> points;
        std::vector<Curve*> curves;
        std::vector<Face*> faces;
        std::vector<BRep*> breps;
    };
    // Where the curve is cut: by itself (when it is its own only cutter, or nothing cuts it), by the
    // other cutters, at the extra parameters and at cutter points lying on it.
    static void CurveSplitParameters(const Curve* curve, const Cutters& cutters,
                                     const std::vector<double>& extra, bool extendLines, bool projections,
                                     const ParamPlane& constructionPlane, std::vector<double>& out);

    struct FragmentEntry {
        CComClassPtr<GeomObjectBase> source;
        std::vector<CComClassPtr<GeomObjectBase>> pieces; // in split order
    };
    std::vector<FragmentEntry> fragments;
    std::vector<std::pair<CComClassPtr<Curve>, std::vector<double>>> edgeSplitParameters;
    bool pickingFinished = false;

private:
    bool SplitCurveIntoFragments(Curve* curve, const Cutters& cutters, const std::vector<double>& extra,
                                 bool extendLines, bool projections, const ParamPlane& plane,
                                 GeomObjectVector& shown, GeomObjectVector& hidden);
    // The B-rep cut where its listed faces cross the cutter faces and B-reps, and along the cutter curves
    // lying on those faces (or, for curves off them, projected onto them); the pieces its cuts separate
    // become its fragments.
    bool SplitFacesIntoFragments(BRep* brep, const std::vector<Face*>& faces, const Cutters& cutters,
                                 GeomObjectVector& shown, GeomObjectVector& hidden);
    void TrimBRepsByFragments(const std::vector<GeomObjectBase*>& picked, bool keep,
                              GeomObjectVector& originals, GeomObjectVector& created);
    void SplitBRepEdgesAtParameters(GeomObjectVector& originals, GeomObjectVector& created);
    void TrimCurvesByFragments(const std::vector<GeomObjectBase*>& picked, bool keep,
                               GeomObjectVector& originals, GeomObjectVector& created);
};
