/*
 * Checks the registry that turns a name into a geometry factory against a hand-written table of
 * names, input counts and switches. The main test walks the program's table and this one side by
 * side, creates a factory for each row and compares what it reports. Further tests cover name
 * matching, the one-time fill of the name map, inputs handed in at creation, member lookup through
 * IDispatch, factories that share a class, and the list of live factories. A factory that is
 * added, renamed or moved, or whose switches change, needs the same edit in the table here.
 */
#include <set>
#include <sstream>

#include "FactoryTestSupport.h"
#include "com/ExternalConnection.h"
#include "core/Log.h"
#include "factories/curves/LineFactories.h"
#include "factories/curves/RectangleFactories.h"
#include "factories/solids/BoxFactories.h"

namespace {

using FactoryRegistryTest = FactoryTest;

// One expected registry entry. The rows are compared with the program's table by index, so their
// order is part of the expectation.
struct RegistryRow {
    const char16_t* name;
    // Inputs the factory has right after creation. It is 0 for kinds such as polyline, where the
    // script test adds the inputs one at a time.
    std::uint32_t numInputs;
    // Changed switches: pickable, nocache, select, flash, async, th (history computed in process),
    // nohist, refresh.
    const char* flags;
};

// Every registry name in the registry's order, with its input count and switches.
const RegistryRow kRegistry[] = {
    {u"line", 3, ""},
    {u"polyline", 0, ""},
    {u"circle", 5, ""},
    {u"circlediameter", 3, ""},
    {u"circle3pt", 3, ""},
    {u"circletangent", 5, ""},
    {u"curve", 0, ""},
    {u"interpcurve", 0, ""},
    {u"sketchcurve", 0, ""},
    {u"rectangle", 7, ""},
    {u"rectcenter", 7, ""},
    {u"rect3pts", 8, ""},
    {u"ellipse", 5, ""},
    {u"ellipsediameter", 3, ""},
    {u"ellipsecorner", 4, ""},
    {u"polygon", 4, ""},
    {u"polygonedge", 4, ""},
    {u"polygonstar", 4, ""},
    {u"arccenter", 5, ""},
    {u"arc3pt", 4, ""},
    {u"arctangent", 6, ""},
    {u"arccontinue", 3, ""},
    {u"conic", 5, ""},
    {u"point", 1, ""},
    {u"label", 2, ""},
    {u"plane", 4, ""},
    {u"planecenter", 4, ""},
    {u"plane3pts", 5, ""},
    {u"box", 6, ""},
    {u"boxcenter", 6, ""},
    {u"box3pts", 7, ""},
    {u"boundingbox", 1, ""},
    {u"boundingboxcenter", 1, ""},
    {u"sphere", 4, ""},
    {u"cylinder", 6, ""},
    {u"cone", 6, ""},
    {u"extrude", 9, ""},
    {u"revolve", 5, "async"},
    {u"railrevolve", 5, "async"},
    {u"loft", 7, "async"},
    {u"move", 6, "th"},
    {u"drag", 6, "th"},
    {u"copy", 6, "th"},
    {u"rotate", 6, "th"},
    {u"rotateaxis", 7, "th"},
    {u"scale", 6, "th"},
    {u"scale2d", 6, "th"},
    {u"scale1d", 6, "th"},
    {u"scalenonuniform", 5, "th"},
    {u"mirror", 4, "th refresh"},
    {u"explodemove", 3, "th"},
    {u"booleandifference", 3, "async"},
    {u"booleanunion", 1, "async"},
    {u"booleanintersection", 2, "async"},
    {u"booleanmerge", 1, "async"},
    {u"fillet", 6, "pickable nocache async"},
    {u"chamfer", 5, "pickable nocache async"},
    {u"offset", 8, "async"},
    {u"shell", 3, "async"},
    {u"inset", 8, "async"},
    {u"planarsrf", 1, ""},
    {u"join", 1, "select flash async nohist"},
    {u"separate", 1, "select flash nohist"},
    {u"trim", 7, ""},
    {u"extend", 2, ""},
    {u"blend", 4, "async"},
    {u"sweep", 13, "async"},
    {u"addpoint", 1, "pickable nocache"},
    {u"delete", 1, ""},
    {u"arraygrid", 10, "nohist"},
    {u"arraydir", 6, "nohist"},
    {u"arraycircular", 7, "nohist"},
    {u"arraycurve", 8, "nohist"},
    {u"arraygem", 3, "async nohist"},
    {u"align", 3, "th"},
    {u"objectframescale", 11, "th"},
    {u"objectframerotate", 11, "th"},
    {u"objectframerotatewheel", 3, "th"},
    {u"orient", 4, "th"},
    {u"orientlinetoline", 8, "th"},
    {u"backgroundimage", 3, ""},
    {u"alignbackgroundimage", 4, ""},
    {u"shrinktrimmedsrf", 1, "nohist"},
    {u"merge", 1, "nohist"},
    {u"network", 4, "async"},
    {u"intersect", 1, "select async"},
    {u"project", 5, "select async"},
    {u"silhouette", 5, "select async"},
    {u"rebuildcurve", 6, "select"},
    {u"text", 9, "async"},
    {u"helix", 10, ""},
    {u"flip", 1, "select flash"},
};

// Splits a row's switches at white space into a set, so the order of the words does not matter:
// "th refresh" gives {refresh, th}. An empty text gives an empty set, which stands for a factory
// with no changed switch.
std::set<std::string> Flags(const char* text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.insert(word);
    return out;
}

// Builds the same kind of set from a real factory, so that one comparison finds both missing and
// unexpected switches. The words must be spelled as in kRegistry.
std::set<std::string> FlagsOf(const GeometryFactoryBase& f) {
    std::set<std::string> out;
    // This test and the next are inverted: the word stands for the field being false, while the
    // later words stand for a field being true.
    if (!f.createdNotPickableWhilePreviewing)
        out.insert("pickable");
    if (!f.preserveCachedCalculations)
        out.insert("nocache");
    if (f.selectCreatedAfterUpdate)
        out.insert("select");
    if (f.pauseBeforeSelecting)
        out.insert("flash");
    if (f.asyncAllowed)
        out.insert("async");
    if (f.historyComputedInProcess)
        out.insert("th");
    if (f.noHistory)
        out.insert("nohist");
    if (f.refreshOriginalsOnEveryUpdate)
        out.insert("refresh");
    return out;
}

// Creates each registered factory without inputs and compares its name, input count and switches
// with the row. It then checks that the inputs exist but are unset, and that an update in that
// state succeeds and leaves the document empty.
TEST_F(FactoryRegistryTest, EveryNameMakesItsFactoryWithItsInputsAndSwitches) {
    std::size_t count = 0;
    const FactoryRegistryEntry* table = GetFactoryRegistryTable(&count);
    // This has to stop the test on a mismatch, because the loop below indexes both tables with the
    // same i.
    ASSERT_EQ(count, std::size(kRegistry));
    int async = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const RegistryRow& row = kRegistry[i];
        SCOPED_TRACE(platform::ToUtf8(row.name));
        EXPECT_EQ(platform::WStringView(table[i].name()), row.name) << "registry order";
        auto factory = Create(row.name);
        ASSERT_TRUE(factory);
        EXPECT_EQ(NameOf(factory.Get()), row.name);
        std::uint32_t inputs = 0;
        EXPECT_EQ(factory->get_numInputs(&inputs), S_OK);
        EXPECT_EQ(inputs, row.numInputs);
        auto* base = As<GeometryFactoryBase>(factory);
        ASSERT_TRUE(base);
        EXPECT_EQ(FlagsOf(*base), Flags(row.flags));
        EXPECT_TRUE(base->IsLive());
        // Adds 1 for a factory that allows async and 0 for the others; the sum is checked after
        // the loop.
        async += base->asyncAllowed;
        for (std::uint32_t slot = 0; slot < inputs; ++slot) {
            ComPtr<IVynGeometryFactoryInput> input;
            ASSERT_EQ(factory->getInput(slot, &input), S_OK);
            Variant value;
            // An unset input answers with a failure code and not with an empty value, so callers
            // can tell "not given" from a value.
            EXPECT_EQ(input->getValue(&value), E_FAIL) << "inputs start unset";
        }
        EXPECT_EQ(factory->update(), S_OK) << "a factory without inputs makes nothing and fails nothing";
        EXPECT_EQ(Db()->GetObjectCount(), 0u);
        // Ends this factory before the next row is tried, so that nothing of it carries over into
        // the next count of document objects.
        factory->cancel();
    }
    // A second check on the table itself: 21 rows carry the word async. Changing that switch on a
    // factory means changing its row and this total.
    EXPECT_EQ(async, 21);
}

// Upper and lower case do not matter in a lookup, but the factory reports the registry's own
// spelling. Otherwise the name has to match exactly: "line " with its trailing blank is refused,
// as is the empty name.
TEST_F(FactoryRegistryTest, NamesAreMatchedWithoutCaseAndBadNamesRefused) {
    for (const char16_t* name : {u"line", u"Line", u"LINE"}) {
        auto factory = Create(name);
        EXPECT_TRUE(As<LineFactory>(factory)) << platform::ToUtf8(name);
        EXPECT_EQ(NameOf(factory.Get()), u"line");
    }
    for (const char16_t* name :
         {u"", u"lines", u"dragpointoncurve", u"backgroundimagerotatewheel", u"line "}) {
        // Starts from a non-null dummy pointer, so the null check below proves that a failed call
        // clears the out parameter. The dummy is never dereferenced.
        IVynGeometryFactory* out = reinterpret_cast<IVynGeometryFactory*>(1);
        EXPECT_EQ(CreateFactory(name, nullptr, &out), E_INVALIDARG) << platform::ToUtf8(name);
        EXPECT_EQ(out, nullptr);
    }
    // A missing out parameter gives its own error code, even though the name is a valid one.
    EXPECT_EQ(CreateFactory(u"line", nullptr, nullptr), E_POINTER);
}

// Creating a factory makes sure the map is filled before the count is read. Looking up all the
// names afterwards, and one bad name, must not fill it again.
TEST_F(FactoryRegistryTest, TheNameMapIsFilledOnce) {
    Create(u"circle");
    const std::size_t fills = GetFactoryRegistryFillCount();
    EXPECT_EQ(fills, 1u);
    for (const RegistryRow& row : kRegistry)
        EXPECT_TRUE(LookupFactoryCreator(row.name, nullptr)) << platform::ToUtf8(row.name);
    EXPECT_FALSE(LookupFactoryCreator(u"", nullptr));
    EXPECT_EQ(GetFactoryRegistryFillCount(), fills);
}

// Inputs given at creation are matched by name and not by position: the list holds one entry, at
// index 0, and its value is read back from slot 1 of the line because it is named End.
TEST_F(FactoryRegistryTest, GivenInputsArePopulated) {
    ComPtr<IVynGeometryFactoryInput> start;
    ASSERT_EQ(CreateInput(FactoryInput_Point, &start), S_OK);
    GetFactoryInputBase(start.Get())->SetName(u"End");
    ASSERT_EQ(start->setValue(PointValue(1, 2, 3)), S_OK);
    FactoryInputList inputs{start};
    ComPtr<IVynGeometryFactory> factory;
    ASSERT_EQ(CreateFactory(u"line", &inputs, &factory), S_OK);
    Point3d end;
    ASSERT_TRUE(As<GeometryFactoryBase>(factory)->GetPointInput(1, end));
    EXPECT_EQ(end, Point3d(1, 2, 3));
}

// The dispid of a member name, through the factory's IDispatch.
HRESULT DispIdOf(IVynGeometryFactory* factory, const char16_t* name, DISPID* id) {
    // GetIDsOfNames takes an array of names, so the single name is wrapped in an array of one.
    const OLECHAR* names[] = {name};
    return factory->GetIDsOfNames(GUID_NULL, names, 1, 0x409, id);
}

// A factory class can add members of its own, numbered from kFirstDynamicDispId in table order.
// The helix serves as the example: getStartPlane gets the first id and getStartRadius the id two
// above it. Names found there are tried before those of the type library.
TEST_F(FactoryRegistryTest, ExtraMembersAreFoundWithoutCaseBeforeTheTypeLibrary) {
    auto helix = Create(u"helix");
    DISPID id = 0;
    ASSERT_EQ(DispIdOf(helix.Get(), u"getStartPlane", &id), S_OK);
    EXPECT_EQ(id, kFirstDynamicDispId) << "the first member";
    ASSERT_EQ(DispIdOf(helix.Get(), u"GETSTARTRADIUS", &id), S_OK);
    EXPECT_EQ(id, kFirstDynamicDispId + 2);

    Variant result;
    DISPPARAMS none{};
    // The member is reached (without inputs to work from, the radius is 0).
    EXPECT_EQ(helix->Invoke(id, GUID_NULL, 0x409, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    EXPECT_EQ(result.dblVal, 0.0);
    // A method read as a property goes on to the type library, which has no such member.
    EXPECT_EQ(helix->Invoke(id, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // The type library's members are still there, and names nobody has are unknown.
    ASSERT_EQ(DispIdOf(helix.Get(), u"numInputs", &id), S_OK);
    // The type library's ids are fixed numbers of their own, apart from the range that starts at
    // kFirstDynamicDispId.
    EXPECT_EQ(id, 2);
    EXPECT_EQ(DispIdOf(helix.Get(), u"noSuchMember", &id), DISP_E_UNKNOWNNAME);
    auto line = Create(u"line");
    // Extra members belong to the class that declares them, so a line does not know the helix's
    // getStartRadius.
    EXPECT_EQ(DispIdOf(line.Get(), u"getStartRadius", &id), DISP_E_UNKNOWNNAME);

    auto ellipse = Create(u"ellipse");
    ASSERT_EQ(DispIdOf(ellipse.Get(), u"lastCalculatedHeight", &id), S_OK);
    // The opposite case to the helix method: this member is a property, so reading it with
    // DISPATCH_PROPERTYGET works. Without inputs the number says little, so only the type of the
    // result is checked.
    EXPECT_EQ(ellipse->Invoke(id, GUID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_R8);
}

// Pairs of names served by the same implementation must agree in their member table and, with one
// exception, in their input descriptions, while each keeps its own name. Their switches may still
// differ: booleanunion is async and flip is not.
TEST_F(FactoryRegistryTest, SharedConstructorsShareInputsAndMembers) {
    struct Pair {
        const char16_t* first;
        const char16_t* second;
    };
    for (const Pair& p : {Pair{u"rectangle", u"rectcenter"}, Pair{u"box", u"boxcenter"},
                          Pair{u"box", u"arraygrid"}, Pair{u"move", u"copy"}, Pair{u"cylinder", u"cone"},
                          Pair{u"scale", u"scale1d"}, Pair{u"booleanunion", u"flip"}}) {
        SCOPED_TRACE(platform::ToUtf8(p.second));
        auto first = Create(p.first);
        auto second = Create(p.second);
        auto* a = As<GeometryFactoryBase>(first);
        auto* b = As<GeometryFactoryBase>(second);
        EXPECT_NE(NameOf(a), NameOf(b));
        EXPECT_EQ(a->GetPropertyTable(), b->GetPropertyTable());
        // arraygrid is the exception because it has 10 inputs where box has 6, so the two cannot
        // describe their inputs alike.
        if (platform::WStringView(p.second) != u"arraygrid") {
            EXPECT_EQ(a->inputDescriptions, b->inputDescriptions);
        }
    }
    auto rectCenter = Create(u"rectcenter");
    auto rectangle = Create(u"rectangle");
    auto boxCenter = Create(u"boxcenter");
    // The mode is what tells two names of one class apart: 0 for rectangle, 1 for the variants
    // built from the center.
    EXPECT_EQ(As<RectangleFactory>(rectCenter)->GetMode(), 1);
    EXPECT_EQ(As<RectangleFactory>(rectangle)->GetMode(), 0);
    EXPECT_EQ(As<BoxFactory>(boxCenter)->GetMode(), 1);
}

} // namespace

namespace {

// Asks the factory for each interface it has to support, then lists it as live and looks for its
// state text in the log.
TEST_F(FactoryRegistryTest, AFactoryAnswersItsInterfacesAndIsLoggedWhileLive) {
    auto factory = Create(u"point");
    for (const IID& iid :
         {IUnknown::kIid, IDispatch::kIid, IVynGeometryFactory::kIid, IExternalConnection::kIid}) {
        void* object = nullptr;
        EXPECT_EQ(factory->QueryInterface(iid, &object), S_OK);
        ASSERT_TRUE(object);
        // QueryInterface hands out a counted reference, which has to be released here. The cast
        // from void* works because a COM interface begins with the members of IUnknown.
        static_cast<IUnknown*>(object)->Release();
    }
    AddActiveFactory(factory.Get());
    LogActiveFactoryStates();
    // The log carries the factory's state text.
    EXPECT_NE(core::ReadLog().find("Live factory:\n5 point V1\n"), std::string::npos);
    // Cancelling also takes the factory off the live list, so no separate removal is needed.
    factory->cancel();
    EXPECT_FALSE(HasActiveFactories());
}

} // namespace
