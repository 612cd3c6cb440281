// The bases of the transform factories: TransformFactoryBase for every factory that moves copies of its
// objects, MatrixTransformFactoryBase for those whose transform is one matrix worked out from the inputs.
//
// The common pass gathers input 0 ("Objects"), drops sub-objects unless copies are made, stands in
// transform proxies for big selections while previewing, and lets the concrete factory transform the rest.
// While the preview lasts the originals are hidden, ghosted or left shown, as originalsMode says; moved
// objects take over their originals' selection, copies come unselected.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "factory/GeometryFactoryBase.h"

enum OriginalsMode_Type : std::int32_t {
    OriginalsHidden = 0,
    OriginalsGhosted = 1,
    OriginalsShown = 2,
    OriginalsUntouched = 3,
};

// More curves than this are drawn through proxies while previewing.
inline constexpr std::size_t kCurveProxyThreshold = 1000;

class TransformFactoryBase : public GeometryFactoryBase {
public:
    std::int32_t originalsMode = OriginalsGhosted;
    bool makeCopiesDefault = false;
    std::map<ComPtr<IVynGeomObject>, ComPtr<IVynGeomObject>, ComPtrAddressLess> createdToOriginal;

    // The transform of the current inputs; the base has no single matrix.
    virtual bool GetTransform(Matrix4d& matrix, Matrix4d& companion);
    // True when the originals are kept and copies are made.
    virtual bool IsMakeCopies();
    // Transforms the objects and appends the results; the base transforms nothing and fails.
    virtual bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created);

    void ProcessObjects(GeomObjectVector& originals, GeomObjectVector& created) override;
    void AddCreatedObjectsToDatabase(const GeomObjectVector& objects) override;
    void HideOriginalObjects(const GeomObjectVector& objects) override;
    void RestoreOriginalObjects(const GeomObjectVector& objects) override;
    void EraseOriginalObjects(const GeomObjectVector& objects) override;

    // False when input 0 has no object list. Without copies only top-level objects are taken.
    bool GetTransformInputObjects(GeomObjectVector& out);
    // Whether B-rep and curve proxies stand in for the objects; GetTransform is asked only when both
    // matrices are given (and proxies are then refused when it fails).
    void DecideTransformProxies(const GeomObjectVector& objects, bool& brepProxies, bool& curveProxies,
                                Matrix4d* matrix, Matrix4d* companion);
    // The per-object step of the factories that derive from this base directly.
    void TransformOneObject(IVynGeomObject* object, const Matrix4d& matrix, const Matrix4d& companion,
                            bool brepProxies, bool curveProxies, GeomObjectVector& created);

protected:
    // The object's transformed copy appended, mapped to the object and related to it (copies 4, else 3);
    // nothing for an object that makes no copy.
    void AppendTransformedCopy(IVynGeomObject* object, const Matrix4d& matrix, const Matrix4d& companion,
                               GeomObjectVector& created);

private:
    bool RunTransformPass(const GeomObjectVector& objects, GeomObjectVector& created);
};

class MatrixTransformFactoryBase : public TransformFactoryBase {
public:
    Matrix4d transformMatrix;
    // Its 3x3 block is the inverse of transformMatrix's; objects carry mesh normals by its transpose.
    Matrix4d companionMatrix;

    // Reads the inputs and sets both matrices; the base has no transform to read and fails.
    virtual bool CalculateTransform();
    bool GetTransform(Matrix4d& matrix, Matrix4d& companion) override;
    bool TransformObjects(const std::vector<IVynGeomObject*>& objects, GeomObjectVector& created) override;
};

// An object whose control points are shown and one of them selected.
bool HasSelectedControlPoint(const GeomObjectBase* object);
