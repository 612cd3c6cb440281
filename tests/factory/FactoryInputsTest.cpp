/*
 * Checks how a geometry factory keeps its inputs: fixed slots described by a table, followed by
 * extra slots appended at run time. Most tests take a probe factory with nine fixed slots, put
 * values in by index and read them back through the input object or the factory's typed getters.
 * An input is created when its slot is first asked for or set, and it converts or refuses each
 * value it is given. Accepted values raise the input's revision, and comparing that with the
 * revision noted at the last update decides which values PopulateInputs keeps.
 */
#include "FactoryTestSupport.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/List.h"

namespace {

using FactoryInputsTest = FactoryTest;

// Changes the factory when the slot is empty, because getInput creates the input there. Use
// PeekInput to look at a slot without filling it.
ComPtr<IVynGeometryFactoryInput> InputOf(GeometryFactoryBase& factory, std::uint32_t index) {
    ComPtr<IVynGeometryFactoryInput> input;
    EXPECT_EQ(factory.getInput(index, &input), S_OK);
    return input;
}

std::uint32_t NumInputs(GeometryFactoryBase& factory) {
    std::uint32_t count = 0;
    EXPECT_EQ(factory.get_numInputs(&count), S_OK);
    return count;
}

TEST_F(FactoryInputsTest, DescriptorSlotsGiveOneUnsetInputOfTheirTypeAndName) {
    auto probe = MakeProbe();
    const InputDescriptor* table = nullptr;
    std::uint32_t count = 0;
    probe->GetInputDescriptions(&table, &count);
    // The loop uses the table's count for both the table and the slots, so the two must agree
    // before it starts.
    ASSERT_EQ(NumInputs(*probe), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(platform::ToUtf8(table[i].name));
        // Has to come before InputOf, which fills the slot.
        EXPECT_EQ(probe->PeekInput(i), nullptr) << "slots start empty";
        auto input = InputOf(*probe, i);
        ASSERT_TRUE(input);
        std::int32_t type = 0;
        EXPECT_EQ(input->get_Type(&type), S_OK);
        EXPECT_EQ(type, table[i].type);
        EXPECT_EQ(NameOf(input.Get()), table[i].name);
        // Filled with 7 beforehand, so the check for VT_EMPTY proves that a failing getValue
        // resets the caller's variant and does not just leave it alone.
        Variant value = Variant::Int(7);
        EXPECT_EQ(input->getValue(&value), E_FAIL);
        EXPECT_EQ(value.vt, VT_EMPTY);
        FactoryInputBase* base = GetFactoryInputBase(input.Get());
        // A new input starts at revision 1 with update revision 0, so the two differ before any
        // value has been set.
        EXPECT_EQ(base->GetRevision(), 1u);
        EXPECT_EQ(base->GetUpdateRevision(), 0u);
        EXPECT_EQ(InputOf(*probe, i).Get(), input.Get()) << "the same object the second time";
    }
}

TEST_F(FactoryInputsTest, ClearInputLeavesTheSlotToAFreshInput) {
    auto probe = MakeProbe();
    ASSERT_EQ(probe->setInput(3, Variant::Double(2.5)), S_OK);
    // Holding this reference keeps the old input alive, so the new one cannot be given the same
    // address and the pointer comparison below means something.
    auto before = InputOf(*probe, 3);
    EXPECT_EQ(probe->clearInput(3), S_OK);
    // Clearing empties the slot but does not remove it, so the later slots keep their indexes.
    EXPECT_EQ(NumInputs(*probe), 9u);
    auto after = InputOf(*probe, 3);
    EXPECT_NE(after.Get(), before.Get());
    Variant value;
    EXPECT_EQ(after->getValue(&value), E_FAIL);
    // With nine slots the last valid index is 8, so 9 is the first one refused.
    EXPECT_EQ(probe->clearInput(9), E_INVALIDARG);
}

TEST_F(FactoryInputsTest, CreatingAndRemovingExtraInputs) {
    auto probe = MakeProbe();
    // The mixed case shows that type names are matched without regard to case. Both ways of
    // creating an input append, so the new ones land at 9 and 10.
    EXPECT_EQ(probe->createInput(BStr(u"pOiNt")), S_OK);
    EXPECT_EQ(probe->createInputType(FactoryInput_Point), S_OK);
    ASSERT_EQ(NumInputs(*probe), 11u);
    for (std::uint32_t i : {9u, 10u}) {
        std::int32_t type = 0;
        InputOf(*probe, i)->get_Type(&type);
        EXPECT_EQ(type, FactoryInput_Point);
        EXPECT_EQ(NameOf(InputOf(*probe, i).Get()), u"") << "extra inputs have no name";
    }
    struct Bad {
        const char16_t* name;
        HRESULT expected;
    };
    // The name must match as a whole, so "points" is refused although it begins with a valid name,
    // and "unknown" cannot be used to create an input.
    for (const Bad& bad :
         {Bad{u"", E_INVALIDARG}, Bad{u"points", E_INVALIDARG}, Bad{u"unknown", E_INVALIDARG}}) {
        EXPECT_EQ(probe->createInput(BStr(bad.name)), bad.expected) << platform::ToUtf8(bad.name);
    }
    EXPECT_EQ(probe->createInput(nullptr), E_INVALIDARG);
    // The two error codes differ on purpose in these checks: the unknown type is an invalid
    // argument, while values outside the range of types, such as the end marker or -3, give
    // E_FAIL.
    EXPECT_EQ(probe->createInputType(FactoryInput_Unknown), E_INVALIDARG);
    EXPECT_EQ(probe->createInputType(FactoryInput_Last), E_FAIL);
    EXPECT_EQ(probe->createInputType(-3), E_FAIL);
    EXPECT_EQ(NumInputs(*probe), 11u) << "failed creations add no slot";

    EXPECT_EQ(probe->removeLastInput(), S_OK);
    EXPECT_EQ(probe->removeLastInput(), S_OK);
    EXPECT_EQ(NumInputs(*probe), 9u);
    // The third call finds no extra input left. It still returns S_OK, so a caller learns only
    // from the count that nothing was removed.
    EXPECT_EQ(probe->removeLastInput(), S_OK);
    EXPECT_EQ(NumInputs(*probe), 9u) << "descriptor slots are never removed";
}

// Walks the types from FactoryInput_Point up to, but not including, FactoryInput_Last. A type
// added before the end marker is covered without a change here, provided the values stay
// contiguous.
TEST_F(FactoryInputsTest, EveryTypeNameMakesItsType) {
    for (std::int32_t type = FactoryInput_Point; type < FactoryInput_Last; ++type) {
        platform::WString name(FactoryInputTypeName(type));
        ASSERT_FALSE(name.empty());
        // The name is put in upper case so that the way back from name to type also has to ignore
        // case.
        for (char16_t& c : name)
            c = static_cast<char16_t>(std::towupper(c));
        EXPECT_EQ(FactoryInputTypeFromName(name), type) << platform::ToUtf8(name);
        ComPtr<IVynGeometryFactoryInput> input;
        ASSERT_EQ(CreateInput(type, &input), S_OK);
        std::int32_t made = 0;
        input->get_Type(&made);
        EXPECT_EQ(made, type);
    }
    ComPtr<IVynGeometryFactoryInput> input;
    EXPECT_EQ(CreateInput(FactoryInput_Unknown, &input), E_FAIL);
    EXPECT_FALSE(input);
    EXPECT_EQ(CreateInput(FactoryInput_Point, nullptr), E_POINTER);
}

// The cases share one probe and run in order, so a later case meets what an earlier one left in
// its slot. "bool from nonsense" must leave the true set just before it, and "double from
// nonsense" must leave 2.5.
TEST_F(FactoryInputsTest, SetValueConvertsOrRefusesWithoutChange) {
    auto probe = MakeProbe();
    // One list serves two cases: the object slot refuses it and the object list slot takes it.
    ComPtr<ObjectList> list = CreateObjectList();
    struct Case {
        const char* what;
        std::uint32_t slot;
        Variant value;
        HRESULT expected;
        Variant stored; // VT_EMPTY: the held value is not checked
    };
    const Case cases[] = {
        {"bool from non-zero", 2, Variant::Int(5), S_OK, Variant::Bool(true)},
        {"bool from zero", 2, Variant::Double(0), S_OK, Variant::Bool(false)},
        {"bool from a word", 2, Variant::String(u"true"), S_OK, Variant::Bool(true)},
        {"bool from nonsense", 2, Variant::String(u"maybe"), E_INVALIDARG, {}},
        {"double from text", 3, Variant::String(u"2.5"), S_OK, Variant::Double(2.5)},
        {"double from nonsense", 3, Variant::String(u"abc"), E_INVALIDARG, {}},
        {"int from double", 4, Variant::Double(7), S_OK, Variant::Int(7)},
        {"string from number", 5, Variant::Int(42), S_OK, Variant::String(u"42")},
        {"object from integer", 6, Variant::Int(1), E_INVALIDARG, {}},
        {"object from a list",
         6,
         Variant::Dispatch(static_cast<IVynObjectList*>(list.Get())),
         E_INVALIDARG,
         {}},
        {"object list from a list", 7, Variant::Dispatch(static_cast<IVynObjectList*>(list.Get())), S_OK, {}},
        {"point from text", 0, Variant::String(u"1,2,3"), E_INVALIDARG, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto input = InputOf(*probe, c.slot);
        FactoryInputBase* base = GetFactoryInputBase(input.Get());
        Variant before;
        // The result is kept along with the value because some slots have never been set. For
        // those a refused value must leave getValue failing as before, not turn the slot into one
        // that holds something.
        const HRESULT hadValue = input->getValue(&before);
        const std::uint32_t revision = base->GetRevision();
        EXPECT_EQ(input->setValue(c.value), c.expected);
        Variant after;
        if (c.expected == S_OK) {
            EXPECT_EQ(base->GetRevision(), revision + 1);
            EXPECT_EQ(input->getValue(&after), S_OK);
            // Among the accepted cases only the object list has no expected value, so there the
            // check stops at getValue succeeding.
            if (c.stored.vt != VT_EMPTY) {
                EXPECT_TRUE(VariantEquals(after, c.stored));
            }
        } else {
            EXPECT_EQ(base->GetRevision(), revision) << "a refused value changes nothing";
            EXPECT_EQ(input->getValue(&after), hadValue);
            EXPECT_TRUE(VariantEquals(after, before));
        }
    }
}

TEST_F(FactoryInputsTest, EmptyValuesClearObjectInputs) {
    auto probe = MakeProbe();
    auto point = NewPoint(1);
    for (const Variant& clearing : {Variant(), Variant::Null(), Variant::Dispatch(nullptr)}) {
        // Sets an object again in each pass, so that every form of empty value has something to
        // clear.
        ASSERT_EQ(probe->setInput(6, ObjectValue(point.Get())), S_OK);
        ComPtr<IVynGeomObject> held;
        ASSERT_TRUE(probe->GetObjectInput(6, held));
        EXPECT_EQ(probe->setInput(6, clearing), S_OK);
        Variant value;
        // A cleared object input still has a value, a null object, so getValue succeeds. An input
        // that was never set gives E_FAIL instead. GetObjectInput below returns false for the null
        // object.
        EXPECT_EQ(InputOf(*probe, 6)->getValue(&value), S_OK);
        EXPECT_EQ(value.vt, VT_DISPATCH);
        EXPECT_EQ(value.pdispVal, nullptr);
        EXPECT_FALSE(probe->GetObjectInput(6, held));
    }
}

TEST_F(FactoryInputsTest, SetInputReportsTheInputsRefusal) {
    auto probe = MakeProbe();
    ASSERT_EQ(probe->setInput(4, Variant::Int(3)), S_OK);
    EXPECT_EQ(probe->setInput(4, Variant::String(u"three")), E_INVALIDARG);
    std::int32_t count = 0;
    // The refused text must leave the 3 that was set before it.
    EXPECT_TRUE(probe->GetIntInput(4, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(probe->setInput(9, Variant::Int(1)), E_INVALIDARG);
    ComPtr<IVynGeometryFactoryInput> input;
    EXPECT_EQ(probe->getInput(9, &input), E_INVALIDARG);
    EXPECT_FALSE(input);
    EXPECT_EQ(probe->getInput(0, nullptr), E_POINTER);
}

TEST_F(FactoryInputsTest, TypedGettersReadOnlyTheirKindAndCreateNothing) {
    auto probe = MakeProbe();
    // The value -1 shows whether a getter that fails writes to its output. It is checked again
    // after the second failure below.
    double size = -1;
    EXPECT_FALSE(probe->GetDoubleInput(3, size));
    EXPECT_EQ(probe->PeekInput(3), nullptr) << "getters make no input";

    ASSERT_EQ(probe->setInput(5, Variant::String(u"")), S_OK);
    platform::WString text = u"old";
    EXPECT_FALSE(probe->GetStringInput(5, text));
    EXPECT_TRUE(text.empty());
    // The blanks around the letter must come back, so strings are stored and read without
    // trimming.
    ASSERT_EQ(probe->setInput(5, Variant::String(u" a ")), S_OK);
    EXPECT_TRUE(probe->GetStringInput(5, text));
    EXPECT_EQ(text, u" a ");

    ASSERT_EQ(probe->setInput(4, Variant::Int(2)), S_OK);
    // Conversion happens only when a value is set. The getter asks for a double input, and slot 4
    // is an int input, so it returns false even though 2 would convert.
    EXPECT_FALSE(probe->GetDoubleInput(4, size)) << "no conversion across input kinds";
    EXPECT_EQ(size, -1);
    bool flag = true;
    EXPECT_FALSE(probe->GetBoolInput(4, flag));

    probe->SetPointInput(0, {1, 2, 3});
    Point3d point;
    ASSERT_TRUE(probe->GetPointInput(0, point));
    EXPECT_EQ(point, Point3d(1, 2, 3));
    ParamPlane frame;
    EXPECT_FALSE(probe->GetCoordinateFrameInput(0, frame));
    // An index past the end makes a typed getter return false, where getInput and setInput return
    // an error code.
    EXPECT_FALSE(probe->GetPointInput(42, point));
}

TEST_F(FactoryInputsTest, AddToListInputMakesTheListOnce) {
    auto probe = MakeProbe();
    // The slot is empty, so this first call also makes the list. The two that follow append to it.
    EXPECT_EQ(probe->addToListInput(8, Variant::Bool(true)), S_OK);
    EXPECT_EQ(probe->addToListInput(8, Variant::Int(3)), S_OK);
    EXPECT_EQ(probe->addToListInput(8, Variant::Bool(false)), S_OK);
    CComClassPtr<List> list;
    ASSERT_TRUE(probe->GetListInput(8, list));
    EXPECT_EQ(list->Items().size(), 3u);
    std::vector<bool> flags;
    // Items of another type are skipped and do not make the call fail. The list holds true, 3,
    // false, and the flags read are true, false in that order.
    EXPECT_TRUE(probe->GetBoolListInput(8, flags));
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(probe->addToListInput(99, Variant::Int(1)), E_INVALIDARG);
}

TEST_F(FactoryInputsTest, OrientationListOfAnotherLengthIsReplaced) {
    auto probe = MakeProbe();
    // The seam values 0.25, 0.5 and later 0.75 are exact in binary, so the test can compare them
    // with == after the round trip.
    std::vector<CurveOrientationData> records{{true, 0.25}, {false, 0.5}};
    probe->SetOrientationListInput(8, records);
    CComClassPtr<List> first;
    ASSERT_TRUE(probe->GetListInput(8, first));

    records[0].flipped = false;
    probe->SetOrientationListInput(8, records);
    CComClassPtr<List> same;
    ASSERT_TRUE(probe->GetListInput(8, same));
    EXPECT_EQ(same.Get(), first.Get()) << "a list of the same length is written in place";

    records.push_back({true, 0.75});
    probe->SetOrientationListInput(8, records);
    std::vector<CurveOrientationData> read;
    ASSERT_TRUE(probe->GetOrientationListInput(8, read));
    ASSERT_EQ(read.size(), 3u) << "a curve was added: the stale list is replaced";
    // Compares each record, not just the new third one, since a replaced list has to be written in
    // full.
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].flipped, records[i].flipped);
        EXPECT_EQ(read[i].seam, records[i].seam);
    }
}

TEST_F(FactoryInputsTest, PopulateInputsKeepsWhatTheUserChanged) {
    auto probe = MakeProbe();
    probe->SetDoubleInput(3, 1.0); // changed since the last update: kept
    probe->SetIntInput(4, 1);
    probe->SetInputUpdateRevision(); // input 4 unchanged since: overwritten
    // This second change is what protects the slot. SetInputUpdateRevision has just marked the 1.0
    // as seen, so without a later change the given 9 would replace it. Slot 4 gets no such change
    // and does take its 9.
    probe->SetDoubleInput(3, 2.0);
    ASSERT_EQ(probe->createInputType(FactoryInput_Bool), S_OK); // an old extra slot: dropped

    // Builds an input outside any factory and gives it a name, because PopulateInputs pairs named
    // inputs with the slots by name.
    auto named = [](std::int32_t type, const char16_t* name, const Variant& value) {
        ComPtr<IVynGeometryFactoryInput> input;
        EXPECT_EQ(CreateInput(type, &input), S_OK);
        GetFactoryInputBase(input.Get())->SetName(name);
        EXPECT_EQ(input->setValue(value), S_OK);
        return input;
    };
    FactoryInputList given{named(FactoryInput_Double, u"Size", Variant::Double(9)),
                           named(FactoryInput_Int, u"Count", Variant::Int(9)),
                           named(FactoryInput_String, u"Text", Variant::String(u"given")),
                           named(FactoryInput_Int, u"Nothing like it", Variant::Int(5)),
                           named(FactoryInput_Point, u"", PointValue(4, 5, 6))};
    // Takes a reference to the third given input first, because PopulateInputs empties the list.
    // The pointer check below then shows that the slot holds that very object and not a copy of
    // its value.
    auto givenText = *std::next(given.begin(), 2);
    probe->PopulateInputs(given);
    EXPECT_TRUE(given.empty());

    double size = 0;
    std::int32_t count = 0;
    platform::WString text;
    Point3d point;
    EXPECT_TRUE(probe->GetDoubleInput(3, size));
    EXPECT_EQ(size, 2.0);
    EXPECT_TRUE(probe->GetIntInput(4, count));
    EXPECT_EQ(count, 9);
    EXPECT_EQ(probe->PeekInput(5), givenText.Get()) << "an empty slot takes the given input";
    // Nine fixed slots plus the appended point make ten. The input called "Nothing like it"
    // matches no slot and is dropped, otherwise there would be eleven.
    ASSERT_EQ(NumInputs(*probe), 10u) << "the old extra went, the unnamed input was appended";
    EXPECT_TRUE(probe->GetPointInput(9, point));
    EXPECT_EQ(point, Point3d(4, 5, 6));
}

} // namespace
