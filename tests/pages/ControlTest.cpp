// The control base under real mouse input: the press, capture and click rules, the disabled state, the
// tab order, visual states from the style sheet, and bind of an unknown property.
#include "PagesFixture.h"

#include "ui/KeyboardFocusState.h"

namespace {

class ControlFixture : public PagesFixture {
protected:
    void SetUp() override {
        PagesFixture::SetUp();
        if (HasFatalFailure())
            return;
        Open("vyn://ui/control.htm");
        ASSERT_TRUE(WaitForScript("typeof btn.getControl === 'function'"));
    }
    std::string State(const std::string& id) {
        return Eval("(function(b){return [b.mouseState,b.visualState,b.captured,b.pressedInside].join()})"
                    "(VynBehaviors.behaviorOf(" +
                    id + "))");
    }
};

TEST_F(ControlFixture, APressDraggedOutAndReleasedOutsideGivesNoClick) {
    auto [x, y] = Centre("#btn");
    uitest::MoveMouse(x, y);
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(btn).visualState === 2")) << State("btn");
    uitest::PressButton(1, true);
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(btn).captured")) << State("btn");
    EXPECT_EQ(Eval("btn.style.backgroundColor"), "rgb(40, 80, 160)");
    Snapshot("control_pressed");
    // Out of the element with the button held: still pressed, the capture kept.
    uitest::MoveMouse(x + 300, y + 200);
    uitest::Settle();
    EXPECT_EQ(State("btn"), "2,3,true,true");
    uitest::PressButton(1, false);
    ASSERT_TRUE(WaitForScript("!VynBehaviors.behaviorOf(btn).captured")) << State("btn");
    uitest::Settle();
    EXPECT_EQ(Eval("clicks"), "0");
    EXPECT_EQ(State("btn"), "0,0,false,false");
    EXPECT_EQ(Eval("btn.style.backgroundColor"), "");

    // A press and release inside clicks once and leaves the control hovered.
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("clicks === 1")) << State("btn");
    uitest::Settle();

    EXPECT_EQ(Eval("VynBehaviors.behaviorOf(btn).visualState"), "2");
    Snapshot("control_clicked");
}

TEST_F(ControlFixture, DisablingWhileCapturedReleasesTheCaptureAndNotifiesOnce) {
    auto [x, y] = Centre("#cap");
    uitest::MoveMouse(x, y);
    uitest::PressButton(1, true);
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(cap).captured")) << State("cap");
    EXPECT_EQ(Eval("cap.disabled = false, notices"), "0") << "putting the value it has sends no notice";
    EXPECT_EQ(Eval("cap.disabled = true, [notices, cap.hasPointerCapture(1)].join()"), "1,false");
    EXPECT_EQ(Eval("cap.disabled = true, notices"), "1");
    EXPECT_EQ(State("cap"), "0,1,false,false");
    EXPECT_EQ(Eval("cap.style.color"), "gray");
    Snapshot("control_disabled");
    uitest::PressButton(1, false);
    uitest::Click(x, y);
    uitest::Settle();
    EXPECT_EQ(Eval("clicks"), "0") << "a disabled control takes no clicks";
    EXPECT_EQ(Eval("cap.disabled = false, [notices, cap.disabled, cap.style.color].join()"), "2,false,");
    uitest::Click(x, y);
    ASSERT_TRUE(WaitForScript("clicks === 1"));
}

TEST_F(ControlFixture, TabOrderLooksAndBindings) {
    // "notabindex" from a rule and from the element's style attribute.
    EXPECT_EQ(Eval("[btn.tabIndex, notab.tabIndex, notab2.tabIndex].join()"), "0,-1,-1");
    // Becoming ready writes no inline style; a control that takes the focus draws no focus rectangle.
    EXPECT_EQ(Eval("String(notab.getAttribute('style'))"), "null");
    EXPECT_EQ(
        Eval("btn.focus(), [document.activeElement === btn, getComputedStyle(btn).outlineStyle].join()"),
        "true,none");
    EXPECT_EQ(Eval("btn.blur(), document.activeElement === btn"), "false");
    // Two controls of one tag with different style sheets keep their own looks.
    auto [x, y] = Centre("#flat");
    uitest::MoveMouse(x, y);
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(flat).visualState === 2"));
    EXPECT_EQ(Eval("flat.style.backgroundColor"), "rgb(0, 160, 0)");
    auto [bx, by] = Centre("#btn");
    uitest::MoveMouse(bx, by);
    ASSERT_TRUE(WaitForScript("VynBehaviors.behaviorOf(btn).visualState === 2"));
    EXPECT_EQ(Eval("btn.style.backgroundColor"), "rgb(120, 160, 220)");
    Snapshot("control_hover");
    // bind: an unknown property adds nothing and still answers S_OK; a known pair binds at once.
    EXPECT_EQ(Eval("[btn.bind(cap, 'nothing', btn, 'disabled', false), "
                   "VynBehaviors.behaviorOf(btn).bindings.count].join()"),
              "0,0");
    EXPECT_EQ(Eval("btn.disabled = true; btn.bind(cap, 'disabled', btn, 'disabled', false); cap.disabled"),
              "true");
    EXPECT_EQ(Eval("btn.disabled = false; cap.disabled"), "false");
}

TEST_F(ControlFixture, AControlKeepsItsOwnStateAndLeavesItsElementAsItFoundIt) {
    EXPECT_EQ(Eval("[btn instanceof HTMLDivElement, typeof btn.getControl, btn.getControl() === btn].join()"),
              "true,function,true");
    // One control's state is its own: disabling one leaves the others as they were.
    EXPECT_EQ(
        Eval("cap.disabled = true, [cap.disabled, btn.disabled, flat.disabled, "
             "VynBehaviors.behaviorOf(btn).visualState, VynBehaviors.behaviorOf(cap).visualState].join()"),
        "true,false,false,0,1");
    // Taken out of the page, the element loses the control's members and is a plain element again.
    Eval("window.kept = btn, btn.remove(), 0");
    ASSERT_TRUE(WaitForScript("!VynBehaviors.behaviorOf(kept)"));
    EXPECT_EQ(Eval("[typeof kept.getControl, 'disabled' in kept, 'bind' in kept, "
                   "Object.getPrototypeOf(kept) === HTMLDivElement.prototype].join()"),
              "undefined,false,false,true");
    // Put back, it is a new control with all its members.
    Eval("document.body.appendChild(kept), 0");
    ASSERT_TRUE(WaitForScript("!!VynBehaviors.behaviorOf(kept)"));
    EXPECT_EQ(Eval("[typeof kept.getControl, kept.getControl() === kept, kept.disabled, "
                   "VynBehaviors.behaviorOf(kept).visualState].join()"),
              "function,true,false,0");
    EXPECT_EQ(Eval("kept.disabled = true, [kept.disabled, cap.disabled, flat.disabled].join()"),
              "true,true,false");
}

TEST_F(ControlFixture, EnterPressesOnlyAPushButton) {
    ComPtr<IDispatch> ok, plain;
    ASSERT_EQ(panel->FindElement(u"ok", &ok), S_OK);
    ASSERT_EQ(panel->FindElement(u"btn", &plain), S_OK);
    EXPECT_TRUE(ClickIfPushButton(ok.Get()));
    EXPECT_FALSE(ClickIfPushButton(plain.Get())) << "a control of another tag";
    EXPECT_FALSE(ClickIfPushButton(nullptr));
    EXPECT_EQ(Eval("clicks"), "1");
}

} // namespace
