// A command script drives a factory end to end: created by name through the root object, fed its inputs,
// previewed, committed and cancelled.
#include "FactoryTestSupport.h"
#include "core/VectorMath.h"
#include "factory/ScriptHost.h"
#include "factory/VynIDispatchImpl.h"
#include "geometry/Curve.h"

namespace {

// The COM interface behind the name vyn in the test scripts. Its members become visible to a
// script through the description further down, not through this declaration alone.
struct IFactoryTestRoot : IDispatch {
    static constexpr IID kIid = MakeGuid("{3b7e1f52-6c0d-4b8e-9a2f-71d5c4e8a903}");
    using InterfaceBase = IDispatch;
    static TypeLib& TypeLibrary();
    virtual HRESULT get_vectorMath(IVynVectorMath** out) = 0;
    virtual HRESULT createFactory(BSTR name, IVynGeometryFactory** out) = 0;
};

// The root a command script sees: vector math and createFactory with the command object's contract.
class FactoryTestRoot final : public VynIDispatchImpl<IFactoryTestRoot> {
public:
    HRESULT get_vectorMath(IVynVectorMath** out) override {
        if (!out)
            return E_POINTER;
        *out = MakeCom<VectorMathObject>().Detach();
        // Each read makes a new object, and Detach passes its reference to the caller, who has to
        // release it.
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Creates the named factory and puts it on the live list, as a command would. The out pointer
    // is cleared first, so an early return leaves null, and a success code without a factory is
    // turned into E_FAIL.
    HRESULT createFactory(BSTR name, IVynGeometryFactory** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (BStrView(name).empty())
            return E_INVALIDARG;
        HRESULT hr = CreateFactory(BStrView(name), nullptr, out);
        if (FAILED(hr))
            return hr;
        if (!*out)
            return E_FAIL;
        // Listing comes last, so a failed creation leaves no entry on the live list.
        AddActiveFactory(*out);
        return S_OK;
    }
};

// The library is a function static: it is built on the first call and the returned reference stays
// valid until the program ends.
TypeLib& IFactoryTestRoot::TypeLibrary() {
    static TypeLib lib(TypeLibAttributes{u"FactoryTestLib", GUID_NULL, 1, 0, 0x409, u"test"},
                       {{u"IFactoryTestRoot", IFactoryTestRoot::kIid, nullptr, true}}, {});
    return lib;
}

// Gives the members the names that scripts use. vectorMath is a property and is read without
// parentheses; createFactory is called.
VYN_DESCRIBE_INTERFACE(IFactoryTestRoot) {
    b.PropertyGet<&IFactoryTestRoot::get_vectorMath>(u"vectorMath")
        .Method<&IFactoryTestRoot::createFactory>(u"createFactory");
}

class FactoryScriptTest : public FactoryTest {
protected:
    // The base setup runs first, so the host starts with an empty document and no live factories.
    void SetUp() override {
        FactoryTest::SetUp();
        root = MakeCom<FactoryTestRoot>();
        host.SetShowErrors(false);
        host.SetObjectModel(root.Get(), nullptr);
    }
    // Runs a script, checks its result code and returns its last value as text, which lets a test
    // compare several values in one string. Variables survive from one call to the next, so a
    // later script can go on using f. A value that cannot be converted gives "undefined" if it is
    // empty, otherwise "?".
    std::u16string Run(const std::u16string& text, HRESULT expected = S_OK) {
        Variant result;
        HRESULT hr = host.ExecScript(text, &result, true, u"command.js");
        EXPECT_EQ(hr, expected) << FormatHResult(hr) << " " << platform::ToUtf8(host.LastError().description);
        Variant text16;
        if (VariantChangeType(&text16, &result, VT_BSTR) == S_OK)
            return std::u16string(text16.StringView());
        return result.vt == VT_EMPTY ? u"undefined" : u"?";
    }
    // Returns null unless the document holds exactly one object and that object is a curve, so the
    // callers check the object count as well. The pointer is borrowed.
    static Curve* OnlyCurve() {
        const auto objects = GetGeometryDatabase()->GetObjects();
        return objects.size() == 1 ? AsKind<Curve>(objects[0].Get()) : nullptr;
    }

    ComPtr<FactoryTestRoot> root;
    // Declared after root, so it is destroyed before it.
    ScriptHost host;
};

TEST_F(FactoryScriptTest, ALineIsPreviewedCommittedAndThenLeftAlone) {
    EXPECT_EQ(Run(u"var m = vyn.vectorMath; var f = vyn.createFactory('line');"
                  u"f.setInput(0, m.createPoint(0, 0, 0)); f.setInput(1, m.createPoint(3, 4, 0));"
                  u"f.update(); [f.name, f.numInputs, f.getCreatedObjects().length].join(' ')"),
              u"line 3 1");
    Curve* preview = OnlyCurve();
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->IsHitTestOn()) << "the preview cannot be picked";
    EXPECT_TRUE(HasActiveFactories());

    Run(u"f.commit()");
    // Commit keeps the very object that was previewed and makes it pickable; it does not create a
    // second one.
    ASSERT_EQ(OnlyCurve(), preview);
    EXPECT_TRUE(preview->IsHitTestOn());
    EXPECT_FALSE(HasActiveFactories());
    EXPECT_EQ(preview->GetEndPoint(), Point3d(3, 4, 0));

    Run(u"f.cancel(); f.update();");
    EXPECT_EQ(OnlyCurve(), preview) << "cancel after commit changes nothing";
}

TEST_F(FactoryScriptTest, ScriptsSeeTheInputsAndTheirErrors) {
    EXPECT_EQ(Run(u"var f = vyn.createFactory('LABEL'); var i = f.getInput(1);"
                  u"[i.name, i.Type, f.getInput(0).name].join(',')"),
              u"Label,6,Pt");
    // A value the input refuses reaches the script as an error it can catch, and changes nothing.
    EXPECT_EQ(Run(u"var g = vyn.createFactory('line'); g.setInput(2, true);"
                  u"var caught = false; try { g.setInput(2, 'maybe'); } catch (e) { caught = true; }"
                  u"caught + ' ' + g.getInput(2).getValue()"),
              u"true true");
    // The error code of createFactory comes back as the result of the whole script when the script
    // does not catch it.
    Run(u"vyn.createFactory('lines')", E_INVALIDARG);
}

// A polyline starts with no inputs, so the script creates a slot before it sets each point. The
// points (0,0), (1,1) and (2,4) give two segments.
TEST_F(FactoryScriptTest, PolylinePointsAreAddedByTheScript) {
    Run(u"var m = vyn.vectorMath; var p = vyn.createFactory('polyline');"
        u"for (var i = 0; i < 3; ++i) { p.createInput('point'); p.setInput(i, m.createPoint(i, i * i, 0)); }"
        u"p.update(); p.commit();");
    Curve* curve = OnlyCurve();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetSegmentCount(), 2u);
}

} // namespace
