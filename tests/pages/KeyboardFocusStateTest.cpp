// The keyboard focus state: a page object as the keyboard target, and clearing only the object that is
// still the target.
#include "TestHost.h"

#include "ui/CommandPanel.h"
#include "ui/KeyboardFocusState.h"

#include <gtest/gtest.h>

namespace {

// The page object is driven through a host with only OnKeyDown added, so the adapter's answer for
// a missing method is tested on the same object.
TEST(KeyboardFocusState, APageObjectTakesKeysThroughTheMethodsItHas) {
    ComPtr<TestHost> page = MakeCom<TestHost>();
    std::vector<std::uint32_t> seen;
    page->Add(u"OnKeyDown", DISPATCH_METHOD, [&](std::vector<Variant>& args, Variant* result, WORD) {
        seen.push_back(args.at(0).ulVal);
        *result = Variant::Int(args.at(0).ulVal == 27 ? 3 : 0); // Escape: handled and consumed
        return S_OK;
    });
    ComPtr<KeyboardTarget> target = MakePageKeyboardTarget(page.Get());
    ASSERT_TRUE(target);
    SetKeyboardTarget(target.Get());
    ASSERT_EQ(GetKeyboardFocusState().keyboardTarget.Get(), target.Get());
    EXPECT_EQ(GetPageKeyboardTargetObject(target.Get()), page.Get());

    struct Case {
        std::uint32_t key;
        bool handled, consumed;
    } cases[] = {{27, true, true}, {65, false, false}};
    // For 27 the host answers 3 and both flags must come back true; for 65 it answers 0 and both
    // must stay false.
    for (const Case& c : cases) {
        bool handled = false, consumed = false;
        GetKeyboardFocusState().keyboardTarget->OnKeyDown(c.key, 0, handled, consumed);
        EXPECT_EQ(handled, c.handled) << c.key;
        EXPECT_EQ(consumed, c.consumed) << c.key;
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{27, 65}));
    // What the page object lacks does nothing and leaves the flags as they were.
    bool handled = true, consumed = false;
    // The flags start out different, true and false, so an adapter that reset or set both would be
    // noticed.
    target->OnChar('a', 0, handled, consumed);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(target->IsTextEditing());

    // Only the target itself clears it.
    ComPtr<TestHost> other = MakeCom<TestHost>();
    ClearKeyboardTargetIf(static_cast<IDispatch*>(other.Get()));
    EXPECT_TRUE(GetKeyboardFocusState().keyboardTarget);
    ClearKeyboardTargetIf(target.Get());
    EXPECT_FALSE(GetKeyboardFocusState().keyboardTarget);
    // The target is set again because the call before has already cleared it; otherwise the
    // unconditional clear would have nothing to prove.
    SetKeyboardTarget(target.Get());
    ClearKeyboardTarget();
    EXPECT_FALSE(GetKeyboardFocusState().keyboardTarget);
}

// The whole text must be a number: a unit or a blank at either end refuses it, and so does empty
// text. A true boolean becomes -1, the value a Variant stores for true.
TEST(CommandPanelValues, APersistedTextIsARealOnlyAsAWholeNumber) {
    struct Case {
        Variant in;
        bool ok;
        double out;
    } cases[] = {
        {Variant::String(u"2.5"), true, 2.5}, {Variant::String(u"-1e3"), true, -1000},
        {Variant::String(u""), false, 0},     {Variant::String(u"2.5mm"), false, 0},
        {Variant::String(u" 2"), false, 0},   {Variant::String(u"2 "), false, 0},
        {Variant::Int(3), true, 3},           {Variant::Bool(true), true, -1},
    };
    for (Case& c : cases) {
        // The conversion works in place, so it gets a copy and c.in stays available for comparing
        // the type afterwards.
        Variant value = c.in;
        EXPECT_EQ(VariantToReal(value), c.ok) << platform::ToUtf8(c.in.StringView());
        if (c.ok) {
            // This has to stop the test on failure, since dblVal means nothing while the type is
            // not VT_R8.
            ASSERT_EQ(value.vt, VT_R8);
            EXPECT_EQ(value.dblVal, c.out);
        } else {
            EXPECT_EQ(value.vt, c.in.vt) << "a failed conversion leaves the value";
        }
    }
}

} // namespace
