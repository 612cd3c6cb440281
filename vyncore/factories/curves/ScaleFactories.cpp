/*
 * Computes the matrices that scale objects uniformly, in a plane, along one direction or by three
 * separate factors. The first three take a typed factor or else the ratio of two reference
 * distances, while the last needs its three factors typed. Each CalculateTransform resets both
 * matrices to identity, reads the inputs and then fills the transform and a companion with the
 * reciprocal factors. The script member "scale" reports the reference ratio on its own, without
 * looking at a typed factor.
 */
#include "factories/curves/ScaleFactories.h"

#include <cmath>

#include "geometry/CurveEvaluation.h"

namespace {

// The shared readers use indexes 2 to 5 for the factor, the reference points and the copy option,
// so this table and the 2D one must keep that layout. The non-uniform table holds its factors at 2
// to 4 and can't be used with those readers.
constexpr InputDescriptor kScaleInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},  {FactoryInput_Point, u"Origin"},
    {FactoryInput_Double, u"Scale factor"}, {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},         {FactoryInput_Bool, u"Make copies"},
};

constexpr double kFactorZero = 1e-12;

// The centre of the reference ratio: "Origin", a point or the origin of a frame.
bool ReadScaleCentre(GeometryFactoryBase* factory, Point3d& centre) {
    // The 2D factory declares input 1 as a frame, so its centre must be read as one.
    if (dynamic_cast<Scale2DFactory*>(factory)) {
        ParamPlane frame;
        if (!factory->GetCoordinateFrameInput(1, frame))
            return false;
        centre = frame.origin;
        return true;
    }
    return factory->GetPointInput(1, centre);
}

HRESULT GetScaleRatio(GeometryFactoryBase* factory, Variant* result) {
    const bool oneDimensional = dynamic_cast<Scale1DFactory*>(factory) != nullptr;
    double ratio = 1;
    bool computed = false;
    Point3d centre, a, b;
    const bool complete =
        ReadScaleCentre(factory, centre) && factory->GetPointInput(3, a) && factory->GetPointInput(4, b);
    ReferenceScaleRatio(factory, centre, ratio, computed);
    // Incomplete inputs report 1. If a reference point lies on the centre, the result is 0 for the
    // one-dimensional factory and 1 for the others.
    if (!complete)
        ratio = 1;
    else if (!computed)
        ratio = oneDimensional ? 0 : 1;
    else if (oneDimensional && ratio < kFactorZero)
        ratio = 0;
    *result = Variant::Double(ratio);
    return S_OK;
}

const FactoryPropertyEntry kScaleMembersEntries[] = {
    {u"scale", &GetScaleRatio, nullptr},
};
const FactoryPropertyTable kScaleMembers = MakePropertyTable(kScaleMembersEntries);

constexpr InputDescriptor kScale2DInputs[] = {
    {FactoryInput_ObjectList, u"Objects"},  {FactoryInput_CoordinateFrame, u"Origin"},
    {FactoryInput_Double, u"Scale factor"}, {FactoryInput_Point, u"Ref A"},
    {FactoryInput_Point, u"Ref B"},         {FactoryInput_Bool, u"Make copies"},
};

constexpr InputDescriptor kScalenonuniformInputs[] = {
    {FactoryInput_ObjectList, u"Objects"}, {FactoryInput_CoordinateFrame, u"OriginFrame"},
    {FactoryInput_Double, u"XScale"},      {FactoryInput_Double, u"YScale"},
    {FactoryInput_Double, u"ZScale"},
};

bool ReadMakeCopiesInput(GeometryFactoryBase* factory) {
    bool copies = false;
    return factory->GetBoolInput(5, copies) && copies;
}

// "Scale factor", else the reference ratio; false when neither gives a factor.
bool ReadScaleFactor(GeometryFactoryBase* factory, const Point3d& centre, double& factor) {
    // A typed factor is returned unchecked, even when zero or negative, so each caller has to
    // handle those values.
    if (factory->GetDoubleInput(2, factor))
        return true;
    bool computed = false;
    return ReferenceScaleRatio(factory, centre, factor, computed);
}

void SetScale(MatrixTransformFactoryBase* factory, const ParamPlane& frame, double sx, double sy, double sz) {
    // Mapping 0 to 0 avoids a division by zero, but the companion is then no true inverse, since
    // flattening can't be undone. Factors 2, 2, 1 give 0.5, 0.5, 1.
    const auto inverse = [](double f) { return f == 0 ? 0 : 1 / f; };
    factory->transformMatrix = ScaleInFrame(frame, sx, sy, sz);
    factory->companionMatrix = ScaleInFrame(frame, inverse(sx), inverse(sy), inverse(sz));
}

} // namespace

// With A at distance 2 from the centre and B at 5, the ratio is 2.5. Distances carry no sign, so
// it can't be negative. A ratio below the limit returns false with computed still set, while a
// point too close to the centre leaves computed false and ratio unwritten.
bool ReferenceScaleRatio(GeometryFactoryBase* factory, const Point3d& centre, double& ratio, bool& computed) {
    computed = false;
    Point3d a, b;
    if (!factory->GetPointInput(3, a) || !factory->GetPointInput(4, b))
        return false;
    const double da = PointDistance(a, centre), db = PointDistance(b, centre);
    if (da < kFactorZero || db < kFactorZero)
        return false;
    computed = true;
    ratio = db / da;
    return ratio >= kFactorZero;
}

ScaleFactory::ScaleFactory() {
    historyComputedInProcess = true;
}

void ScaleFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScaleInputs, table, count);
}

const FactoryPropertyTable* ScaleFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

Scale2DFactory::Scale2DFactory() {
    historyComputedInProcess = true;
}

void Scale2DFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScale2DInputs, table, count);
}

const FactoryPropertyTable* Scale2DFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

Scale1DFactory::Scale1DFactory() {
    historyComputedInProcess = true;
}

void Scale1DFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScaleInputs, table, count);
}

const FactoryPropertyTable* Scale1DFactory::GetPropertyTable() const {
    return &kScaleMembers;
}

ScaleNonUniformFactory::ScaleNonUniformFactory() {
    historyComputedInProcess = true;
}

void ScaleNonUniformFactory::GetInputDescriptions(const InputDescriptor** table, std::uint32_t* count) const {
    ReturnInputDescriptors(kScalenonuniformInputs, table, count);
}

bool ScaleFactory::IsMakeCopies() {
    return ReadMakeCopiesInput(this);
}

bool ScaleFactory::CalculateTransform() {
    // Resetting first means that an early return can't leave matrices from an earlier calculation.
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    Point3d origin;
    double factor = 0;
    if (!GetPointInput(1, origin) || !ReadScaleFactor(this, origin, factor))
        return false;
    // A factor near zero counts as valid but leaves the identity in place, which also protects the
    // reciprocal below.
    if (std::abs(factor) <= kFactorZero)
        return true;
    transformMatrix = Matrix4d::UniformScaleAboutPoint(origin, factor);
    companionMatrix = Matrix4d::UniformScaleAboutPoint(origin, 1 / factor);
    return true;
}

bool Scale2DFactory::IsMakeCopies() {
    return ReadMakeCopiesInput(this);
}

bool Scale2DFactory::CalculateTransform() {
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    ParamPlane frame;
    double factor = 0;
    if (!GetCoordinateFrameInput(1, frame) || !ReadScaleFactor(this, frame.origin, factor))
        return false;
    if (std::abs(factor) <= kFactorZero)
        return true;
    // The third factor of 1 leaves distances from the frame's plane unchanged.
    SetScale(this, frame, factor, factor, 1);
    return true;
}

bool Scale1DFactory::IsMakeCopies() {
    return ReadMakeCopiesInput(this);
}

bool Scale1DFactory::CalculateTransform() {
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    Point3d origin, a;
    // Ref A is needed even with a typed factor, because it sets the direction of scaling.
    if (!GetPointInput(1, origin) || !GetPointInput(3, a))
        return false;
    double factor = 0;
    if (!GetDoubleInput(2, factor)) {
        bool computed = false;
        if (!ReferenceScaleRatio(this, origin, factor, computed))
            factor = 0;
    }
    Point3d v = a - origin;
    // Negative factors leave the identity, but 0 passes and flattens the objects onto the plane
    // through the origin square to the direction.
    if (factor < 0 || IsZeroVector(v))
        return true;
    v.Normalize();
    ParamPlane frame;
    // The direction becomes the frame's z axis, so only the third factor does the scaling. With
    // the origin at 0, A at (2, 0, 0) and B at (5, 0, 0), the factor is 2.5 and the point (1, 1,
    // 0) goes to (2.5, 1, 0).
    frame.SetOriginAndNormal(origin, v);
    SetScale(this, frame, 1, 1, factor);
    return true;
}

bool ScaleNonUniformFactory::CalculateTransform() {
    transformMatrix = Matrix4d::Identity();
    companionMatrix = Matrix4d::Identity();
    ParamPlane frame;
    double x = 0, y = 0, z = 0;
    if (!GetCoordinateFrameInput(1, frame) || !GetDoubleInput(2, x) || !GetDoubleInput(3, y) ||
        !GetDoubleInput(4, z))
        return false;
    // Refused only when all three factors are near zero; one or two zeros flatten the objects onto
    // a plane or a line.
    if (std::abs(x) < kFactorZero && std::abs(y) < kFactorZero && std::abs(z) < kFactorZero)
        return false;
    SetScale(this, frame, x, y, z);
    return true;
}
