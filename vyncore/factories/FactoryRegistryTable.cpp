// The registry's table: every factory that scripts create by name, in the registry's fixed order.
#include "factory/FactoryRegistry.h"

#include "factories/curves/AddPointFactory.h"
#include "factories/curves/ArcFactories.h"
#include "factories/curves/ArrayFactories.h"
#include "factories/curves/BackgroundImageFactories.h"
#include "factories/curves/CircleFactories.h"
#include "factories/curves/CurveFactories.h"
#include "factories/curves/EllipseFactories.h"
#include "factories/curves/ExtendFactory.h"
#include "factories/curves/HelixFactory.h"
#include "factories/curves/IntersectionFactories.h"
#include "factories/curves/LineFactories.h"
#include "factories/curves/MirrorFactories.h"
#include "factories/curves/MoveFactories.h"
#include "factories/curves/ObjectFrameFactories.h"
#include "factories/curves/PointFactories.h"
#include "factories/curves/PolygonFactories.h"
#include "factories/curves/RebuildCurveFactory.h"
#include "factories/curves/RectangleFactories.h"
#include "factories/curves/ScaleFactories.h"
#include "factories/curves/TextFactory.h"
#include "factories/solids/ArrayGridFactory.h"
#include "factories/solids/BlendFactory.h"
#include "factories/solids/BooleanFactories.h"
#include "factories/solids/BoxFactories.h"
#include "factories/solids/DeleteFactory.h"
#include "factories/solids/ExtrudeFactory.h"
#include "factories/solids/FilletFactories.h"
#include "factories/solids/FlipFactory.h"
#include "factories/solids/InsetFactory.h"
#include "factories/solids/JoinFactories.h"
#include "factories/solids/LoftFactory.h"
#include "factories/solids/NetworkFactory.h"
#include "factories/solids/OffsetFactories.h"
#include "factories/solids/PlaneFactories.h"
#include "factories/solids/PrimitiveFactories.h"
#include "factories/solids/RevolveFactories.h"
#include "factories/solids/SweepFactory.h"
#include "factories/solids/TrimFactory.h"

namespace {

// Pairs a factory class with its table row at compile time. The row stores two addresses, that of
// the class's RegistryName and that of the CreateFactoryInstance instantiation for the class, so
// filling the table constructs no factory. A class without an accessible RegistryName, or one that
// CreateFactoryInstance cannot be instantiated for, stops the build here instead of failing when a
// script asks for it.
template <class Class> constexpr FactoryRegistryEntry Entry() {
    return {&Class::RegistryName, &CreateFactoryInstance<Class>};
}

// Position in this array is part of its meaning, because the order is fixed: LineFactory is index
// 0 and FlipFactory is index 91. Inserting, removing or swapping a row shifts the index of the
// rows after it, so treat a reorder as a change of behaviour and not as tidying. Being constexpr,
// the array is ready before any dynamic initialiser runs, so code that runs during static start-up
// can read it too. A new row also needs its class's header among the includes above.
constexpr FactoryRegistryEntry kFactoryRegistry[] = {
    Entry<LineFactory>(),
    Entry<PolylineFactory>(),
    Entry<CircleFactory>(),
    Entry<CircleDiameterFactory>(),
    Entry<Circle3PtFactory>(),
    Entry<CircleTangentFactory>(),
    Entry<CurveFactory>(),
    Entry<InterpCurveFactory>(),
    Entry<SketchCurveFactory>(),
    Entry<RectangleFactory>(),
    Entry<RectCenterFactory>(),
    Entry<Rect3PtsFactory>(),
    Entry<EllipseFactory>(),
    Entry<EllipseDiameterFactory>(),
    Entry<EllipseCornerFactory>(),
    Entry<PolygonFactory>(),
    Entry<PolygonEdgeFactory>(),
    Entry<PolygonStarFactory>(),
    Entry<ArcCenterFactory>(),
    Entry<Arc3PtFactory>(),
    Entry<ArcTangentFactory>(),
    Entry<ArcContinueFactory>(),
    Entry<ConicFactory>(),
    Entry<PointFactory>(),
    Entry<LabelFactory>(),
    Entry<PlaneFactory>(),
    Entry<PlaneCenterFactory>(),
    Entry<Plane3PtsFactory>(),
    Entry<BoxFactory>(),
    Entry<BoxCenterFactory>(),
    Entry<Box3PtsFactory>(),
    Entry<BoundingBoxFactory>(),
    Entry<BoundingBoxCenterFactory>(),
    Entry<SphereFactory>(),
    Entry<CylinderFactory>(),
    Entry<ConeFactory>(),
    Entry<ExtrudeFactory>(),
    Entry<RevolveFactory>(),
    Entry<RailRevolveFactory>(),
    Entry<LoftFactory>(),
    Entry<MoveFactory>(),
    Entry<DragFactory>(),
    Entry<CopyFactory>(),
    Entry<RotateFactory>(),
    Entry<RotateAxisFactory>(),
    Entry<ScaleFactory>(),
    Entry<Scale2DFactory>(),
    Entry<Scale1DFactory>(),
    Entry<ScaleNonUniformFactory>(),
    Entry<MirrorFactory>(),
    Entry<ExplodeMoveFactory>(),
    Entry<BooleanDifferenceFactory>(),
    Entry<BooleanUnionFactory>(),
    Entry<BooleanIntersectionFactory>(),
    Entry<BooleanMergeFactory>(),
    Entry<FilletFactory>(),
    Entry<ChamferFactory>(),
    Entry<OffsetFactory>(),
    Entry<ShellFactory>(),
    Entry<InsetFactory>(),
    Entry<PlanarSrfFactory>(),
    Entry<JoinFactory>(),
    Entry<SeparateFactory>(),
    Entry<TrimFactory>(),
    Entry<ExtendFactory>(),
    Entry<BlendFactory>(),
    Entry<SweepFactory>(),
    Entry<AddPointFactory>(),
    Entry<DeleteFactory>(),
    Entry<ArrayGridFactory>(),
    Entry<ArrayDirFactory>(),
    Entry<ArrayCircularFactory>(),
    Entry<ArrayCurveFactory>(),
    Entry<ArrayGemFactory>(),
    Entry<AlignFactory>(),
    Entry<ObjectFrameScaleFactory>(),
    Entry<ObjectFrameRotateFactory>(),
    Entry<ObjectFrameRotateWheelFactory>(),
    Entry<OrientFactory>(),
    Entry<OrientLineToLineFactory>(),
    Entry<BackgroundImageFactory>(),
    Entry<AlignBackgroundImageFactory>(),
    Entry<ShrinkTrimmedSrfFactory>(),
    Entry<MergeFactory>(),
    Entry<NetworkFactory>(),
    Entry<IntersectFactory>(),
    Entry<ProjectFactory>(),
    Entry<SilhouetteFactory>(),
    Entry<RebuildCurveFactory>(),
    Entry<TextFactory>(),
    Entry<HelixFactory>(),
    Entry<FlipFactory>(),
};

// Catches a row lost or added by accident, for instance in a merge: with 91 or 93 rows the build
// stops. It checks the number alone, so two swapped rows or one class listed twice would still
// pass. Change the number together with the table when a row is added on purpose.
static_assert(std::size(kFactoryRegistry) == 92);

} // namespace

// The way out of the unnamed namespace for the table. It hands back a pointer to the static array
// itself, not a copy, so the result stays valid for the life of the program and the caller must
// not free it.
const FactoryRegistryEntry* GetFactoryRegistryTable(std::size_t* count) {
    // A null count is accepted and just skips the size. A caller that walks the rows needs it,
    // since the array has no terminating row to stop at.
    if (count)
        *count = std::size(kFactoryRegistry);
    // The array decays to a pointer to its first row, so its length is lost to the caller here.
    // Valid indices run from 0 to count - 1.
    return kFactoryRegistry;
}
