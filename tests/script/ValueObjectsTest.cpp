/*
 * Tests the script value objects, lists, dispatch layer and type libraries through their C++ and
 * COM interfaces, without a script engine, and then the plain geometry values. Calling directly
 * shows what a script cannot see: shared storage, reference counts, null pointers and exact return
 * codes. DynamicRoot adds late-bound members to the test interface, to check the order in which
 * the hooks and the type library are asked. The connection test works on a process-wide set of
 * objects, so its steps build on each other.
 */
#include <gtest/gtest.h>

#include <set>

#include "TestRoot.h"
#include "factory/DispatchGlue.h"
#include "factory/MarshalMonitor.h"
#include "geometry/BaseLine3D.h"
#include "geometry/BaseMatrix.h"
#include "geometry/BaseParamPlane.h"
#include "geometry/PlaneEquation.h"

namespace {

TEST(CoordinateFrameTest, AxisPointsWriteThroughAndKeepTheFrame) {
    ComPtr<IVynCoordinateFrame> frame;
    ASSERT_EQ(CreateScriptCoordinateFrame(ParamPlane(), &frame), S_OK);
    ComPtr<IVynPoint> x;
    ASSERT_EQ(frame->get_xaxis(&x), S_OK);
    ComPtr<IVynPoint> y;
    frame->get_yaxis(&y);
    // x is a view into the frame, not a copy: the write must show in the plane read back below.
    x->put_x(2);
    ParamPlane p;
    ASSERT_EQ(ScriptFrameToParamPlane(frame.Get(), &p), S_OK);
    EXPECT_EQ(p.xAxis, Point3d(2, 0, 0));
    // A put of a new x axis leaves z alone until z is read.
    ComPtr<IVynPoint> newX;
    CreateScriptPoint({0, 0, 3}, &newX);
    frame->put_xaxis(newX.Get());
    ComPtr<IVynPoint> z;
    frame->get_zaxis(&z);
    double zx, zy, zz;
    z->get(&zx, &zy, &zz);
    // The cross product is not normalized: (0,0,3) x (0,1,0) = (-3,0,0), so z takes on the length
    // of the new x axis.
    EXPECT_EQ(Point3d(zx, zy, zz), CrossProduct(Point3d(0, 0, 3), Point3d(0, 1, 0)));
    frame.Reset();
    x->put_y(1); // the reference keeps the frame's storage alive
    double v = 0;
    x->get_y(&v);
    EXPECT_EQ(v, 1);
}

TEST(BoundingBoxTest, EmptyBoxFailsAndGrowsByPoints) {
    ScriptBoundingBox box;
    ComPtr<IVynPoint> corner;
    double len = 0, a, b, c, d, e, f;
    // An empty box has no corners or lengths to give, so the getters fail instead of returning
    // zeros.
    EXPECT_EQ(box.get_min(&corner), E_FAIL);
    EXPECT_EQ(box.get_xLength(&len), E_FAIL);
    EXPECT_EQ(box.get(&a, &b, &c, &d, &e, &f), E_FAIL);
    // The out pointer is checked before the emptiness: the box is still empty, yet the answer is
    // E_POINTER.
    EXPECT_EQ(box.get_min(nullptr), E_POINTER);
    ComPtr<IVynPoint> p;
    CreateScriptPoint({1, 2, 3}, &p);
    EXPECT_EQ(box.addPoint(p.Get()), S_OK);
    // A null point is accepted and changes nothing; the box still holds one point, so its diagonal
    // is 0.
    EXPECT_EQ(box.addPoint(nullptr), S_OK);
    EXPECT_EQ(box.get_diagonalLength(&len), S_OK);
    EXPECT_EQ(len, 0);
    // Each coordinate grows by itself: (1,2,3) and (-1,5,3) give min (-1,2,3) and max (1,5,3).
    CreateScriptPoint({-1, 5, 3}, &p);
    box.addPoint(p.Get());
    EXPECT_EQ(box.Box().min, Point3d(-1, 2, 3));
    EXPECT_EQ(box.Box().max, Point3d(1, 5, 3));
    // Unlike addPoint, setting a corner refuses null.
    EXPECT_EQ(box.put_min(nullptr), E_INVALIDARG);
    box.clear();
    EXPECT_FALSE(box.Box().valid);
}

TEST(ListTest, ItemsAndReferences) {
    ComPtr<List> list = CreateScriptList();
    // Starts with a value, so that VT_EMPTY below proves a failed item call clears its output.
    Variant out = Variant::Int(9);
    EXPECT_EQ(list->item(0, &out), E_INVALIDARG);
    EXPECT_EQ(out.vt, VT_EMPTY);
    ComPtr<ScriptPoint> point = NewScriptPoint({1, 2, 3});
    // Only differences from this count are compared, so the test does not depend on how many
    // references a new point has.
    ULONG before = point->RefCount();
    list->add(Variant::String(u"s"));
    list->add(Variant::Double(2.5));
    list->add(Variant::Dispatch(point.Get()));
    // The temporary Variant is gone by now; the one extra reference is the list's own.
    EXPECT_EQ(point->RefCount(), before + 1);
    // With three items the valid indexes are 0 to 2, and the failed call must leave the length at
    // 3.
    EXPECT_EQ(list->remove(3), E_INVALIDARG);
    std::int32_t n = 0;
    list->get_length(&n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(list->item(0, &out), S_OK);
    EXPECT_EQ(out.StringView(), u"s");
    EXPECT_EQ(list->remove(2), S_OK);
    // Removing the item gives its reference back.
    EXPECT_EQ(point->RefCount(), before);

    ComPtr<List> bools = CreateScriptList();
    bools->add(Variant::Bool(true));
    bools->add(Variant::Int(3));
    bools->add(Variant::Bool(false));
    std::vector<bool> values;
    // Items of other types are skipped, not converted: true, 3, false gives two values.
    GetBoolListFromList(bools.Get(), values);
    EXPECT_EQ(values, (std::vector<bool>{true, false}));
    GetBoolListFromList(nullptr, values);
    // A null list leaves the vector as it was; it is not cleared.
    EXPECT_EQ(values.size(), 2u);
}

TEST(MarshalMonitorTest, StrongConnectionsJoinAndLeaveTheSet) {
    ComPtr<List> list = CreateScriptList();
    IExternalConnection* conn = list.Get();
    // The return value counts strong connections only, so a weak one gives 0 and does not join the
    // set.
    EXPECT_EQ(conn->AddConnection(EXTCONN_WEAK, 0), 0u);
    EXPECT_FALSE(IsInConnectedObjectSet(conn));
    EXPECT_EQ(conn->AddConnection(EXTCONN_STRONG, 0), 1u);
    EXPECT_TRUE(IsInConnectedObjectSet(conn));
    EXPECT_EQ(conn->ReleaseConnection(EXTCONN_STRONG, 0, 0), 0u);
    EXPECT_TRUE(IsInConnectedObjectSet(conn)); // last release does not close: disconnected at shutdown
    DisconnectMarshalledObjects();
    EXPECT_FALSE(IsInConnectedObjectSet(conn));

    // Exporting takes one strong connection for the handle. Releasing the handle also takes the
    // object out of the set, unlike the plain ReleaseConnection above.
    ObjectHandle h = ExportedObjects::Instance().Export(conn);
    EXPECT_TRUE(IsInConnectedObjectSet(conn));
    EXPECT_EQ(list->StrongConnections(), 1u);
    EXPECT_TRUE(ExportedObjects::Instance().Release(h));
    EXPECT_FALSE(IsInConnectedObjectSet(conn));
    // A handle is good for one release; the second finds nothing.
    EXPECT_FALSE(ExportedObjects::Instance().Release(h));
}

// A class with one late-bound member "extra" at the first dynamic dispid.
class DynamicRoot final : public VynIDispatchImpl<ITestRoot> {
public:
    // Asked before the type library. With handled false the code returned here is not the final
    // answer: "ADD" still resolves to dispid 4.
    HRESULT GetIDsOfNamesHook(bool* handled, REFIID, const OLECHAR* const* names, std::uint32_t, LCID,
                              DISPID* dispids) override {
        *handled = platform::EqualsNoCase(names[0], u"extra");
        if (*handled)
            dispids[0] = kFirstDynamicDispId;
        return *handled ? S_OK : DISP_E_UNKNOWNNAME;
    }
    // Answers the first dynamic dispid with 77. The one after it throws, to show that Invoke turns
    // an exception into an error code and does not let it out.
    HRESULT InvokeHook(bool* handled, DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, Variant* result,
                       EXCEPINFO*, std::uint32_t*) override {
        *handled = dispid == kFirstDynamicDispId;
        if (*handled && result)
            *result = Variant::Int(77);
        if (dispid == kFirstDynamicDispId + 1)
            throw std::bad_alloc();
        return *handled ? S_OK : S_FALSE;
    }
    // These bodies only make the class concrete: the dispatch test looks names up and invokes just
    // the dynamic dispids.
    HRESULT get_vectorMath(IVynVectorMath**) override { return E_NOTIMPL; }
    HRESULT createList(IVynList**) override { return E_NOTIMPL; }
    HRESULT createPoint2D(double, double, IVynPoint2D**) override { return E_NOTIMPL; }
    HRESULT add(double a, double b, double* sum) override {
        *sum = a + b;
        return S_OK;
    }
    HRESULT fail(std::int32_t code) override { return code; }
    HRESULT get_geometryDatabase(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_counter(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT put_counter(std::int32_t) override { return E_NOTIMPL; }
};

TEST(DispatchTest, HookFirstThenTypeLibrary) {
    ComPtr<DynamicRoot> d = MakeCom<DynamicRoot>();
    // Names match in any case. A name that neither the hook nor the type library knows sets the
    // dispid to -1.
    struct Case {
        const char16_t* name;
        HRESULT hr;
        DISPID dispid;
    } cases[] = {{u"EXTRA", S_OK, kFirstDynamicDispId}, {u"ADD", S_OK, 4}, {u"none", DISP_E_UNKNOWNNAME, -1}};
    for (const auto& c : cases) {
        DISPID id = 0;
        EXPECT_EQ(GetDispId(d.Get(), c.name, &id), c.hr);
        EXPECT_EQ(id, c.dispid);
    }
    Variant result;
    DISPPARAMS none;
    EXPECT_EQ(d->Invoke(kFirstDynamicDispId, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.lVal, 77);
    // Out of memory inside a call is an error, not the last result.
    EXPECT_EQ(
        d->Invoke(kFirstDynamicDispId + 1, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
        E_OUTOFMEMORY);
    // An object without dynamic members sends 10000 to the type library, which rejects it.
    ComPtr<TestRoot> plain = MakeCom<TestRoot>();
    EXPECT_EQ(
        plain->Invoke(kFirstDynamicDispId, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
        DISP_E_MEMBERNOTFOUND);
    // The mark for a running call is taken back even though one of the calls ended in an
    // exception.
    EXPECT_FALSE(d->InInvoke());
}

TEST(DispatchTest, CallbackPassesArgumentsAndInteger) {
    int seenArg = 0;
    // Starts at 99, so the 0 seen later must come from the callback.
    std::uint32_t seenCount = 99;
    ComPtr<FunctionDispatch> cb = MakeCom<FunctionDispatch>(
        [&](std::int32_t a, const Variant*, std::uint32_t n) {
            seenArg = a;
            seenCount = n;
        },
        5);
    // The dispid names no member, yet the function runs. It gets the 5 given at construction and,
    // as there are no parameters, a count of 0.
    EXPECT_EQ(cb->Invoke(123, GUID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(seenArg, 5);
    EXPECT_EQ(seenCount, 0u);
    DISPID id;
    EXPECT_EQ(GetDispId(cb.Get(), u"x", &id), E_NOTIMPL);
}

TEST(TypeLibraryTest, InterfacesAndEnumerations) {
    TypeLib& lib = GetVynTypeLibrary();
    // The counts are exact, so adding an interface or enumeration means changing them here.
    EXPECT_EQ(lib.Interfaces().size(), 63u);
    EXPECT_EQ(lib.Enums().size(), 5u);
    EXPECT_EQ(FormatGuid(IID_IVyn), "{fa4181ac-e408-442e-8921-39b5a82c53ca}");
    std::int32_t v = 0;
    EXPECT_TRUE(lib.FindConstant(u"objectsnap_div", &v));
    EXPECT_EQ(v, 19);
    // A derived interface continues its base's dispids.
    TypeInfo* point = lib.GetTypeInfoOfGuid(IID_IVynPoint);
    TypeInfo* picked = lib.GetTypeInfoOfGuid(IID_IVynPickedPoint);
    ASSERT_TRUE(point && picked);
    EXPECT_EQ(picked->GetBase(), point);
    EXPECT_EQ(point->FindMember(u"TOSTRING")->dispid, 8);
    // toString is found through the base with the same dispid, so a caller may use 8 on either
    // interface.
    EXPECT_EQ(picked->FindMember(u"toString")->dispid, 8);
    ITypeInfo* root = nullptr;
    EXPECT_EQ(GetVynTypeInfo(&root), S_OK);
    EXPECT_EQ(root->GetName(), u"IVyn");
    std::set<IID> ids;
    for (const auto& e : lib.Interfaces())
        ids.insert(e.iid);
    // A set drops duplicates: an id used for two interfaces would make it smaller than 63.
    EXPECT_EQ(ids.size(), 63u);
}

TEST(GeometryValueTest, LinesAndPlanes) {
    Line3d line({0.1, 0.2, 0.3}, {0.7, 1.9, -2.3});
    // The end must come out exactly; start + (end - start) can miss it by rounding with decimals
    // like these.
    EXPECT_EQ(line.PointAt(1), line.end);
    EXPECT_EQ(line.PointAt(0), line.start);
    Line3d dot({1, 1, 1}, {1, 1, 1});
    // A line of no length has no direction to project on, so ClosestPoint fails. The squared
    // distance is then 0, not the 48 to its point, so callers cannot read 0 as touching.
    EXPECT_FALSE(dot.ClosestPoint({0, 0, 0}, nullptr));
    EXPECT_EQ(dot.DistanceSquaredTo({5, 5, 5}), 0);
    Point3d q;
    // The line counts as endless here: the foot at x = 3 lies beyond its end at x = 1.
    ASSERT_TRUE(Line3d({0, 0, 0}, {1, 0, 0}).ClosestPoint({3, 1, 0}, &q));
    EXPECT_EQ(q, Point3d(3, 0, 0));
    double t = 0;
    // Parallel lines have no single closest pair, so no parameters are given.
    EXPECT_FALSE(Line3d({0, 0, 0}, {1, 0, 0}).ClosestParameters(Line3d({0, 1, 0}, {2, 1, 0}), &t));
    Point3d hit;
    EXPECT_TRUE(Line3d({0, 0, 0}, {2, 0, 0}).Intersect(Line3d({1, -1, 0}, {1, 1, 0}), 1e-9, &hit));
    EXPECT_EQ(hit, Point3d(1, 0, 0));
    PlaneEquation plane({0, 0, 0}, {0, 0, -1});
    // With normal (0,0,-1) and d = 5 the plane is -z + 5 = 0, so z snaps from 3 to 5; the normal's
    // sign counts.
    plane.d = 5;
    Point3d p(1, 2, 3);
    plane.SnapToAxisPlane(p);
    EXPECT_EQ(p.z, 5);
}

TEST(GeometryValueTest, FramesAndMatrices) {
    ParamPlane world;
    EXPECT_EQ(world.AlignRotationToWorld(), world);
    ParamPlane side({0, 0, 0}, {0, 1, 0}, {0, 0, 1}); // z along world X
    ParamPlane aligned = side.AlignRotationToWorld();
    EXPECT_EQ(aligned.yAxis, Point3d(0, 0, 1));
    ParamPlane flipped = side;
    flipped.Flip();
    flipped.Flip();
    EXPECT_EQ(flipped, side);
    ParamPlane negZero = world;
    // Equality compares numbers, not bits: -0.0 equals 0.0.
    negZero.origin.x = -0.0;
    EXPECT_EQ(negZero, world);
    // ToBytes is given no length, so the array must have room for all it writes.
    unsigned char bytes[96];
    ParamPlane f({1, 2, 3}, {0, 1, 0}, {-1, 0, 0});
    f.ToBytes(bytes);
    EXPECT_EQ(ParamPlane::FromBytes(bytes), f);
    // One zero scale factor is enough to flatten; moving, turning or uneven scaling is not.
    struct Case {
        Matrix4d m;
        bool flattening;
    } cases[] = {
        {Matrix4d::Identity(), false},     {Matrix4d::Translation({5, 6, 7}), false},
        {Matrix4d::Scale(2, 3, 4), false}, {f.ToMatrix(), false},
        {Matrix4d::Scale(1, 0, 1), true},  {Matrix4d::UniformScale(0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.m.IsFlattening(), c.flattening);
    Matrix4d m = Matrix4d::Translation({1, 0, 0});
    m *= Matrix4d::Scale(2, 2, 2); // translate first, then scale
    // The origin goes to (1,0,0) and then to (2,0,0); in the other order it would end at (1,0,0).
    EXPECT_EQ(m.TransformPoint({0, 0, 0}), Point3d(2, 0, 0));
    EXPECT_EQ(Matrix4d::ScaleAboutPoint({1, 1, 1}, 2, 2, 2).TransformPoint({1, 1, 1}), Point3d(1, 1, 1));
    EXPECT_DOUBLE_EQ(Matrix4d::Scale(2, 3, 4).Determinant(), 24);
}

} // namespace
