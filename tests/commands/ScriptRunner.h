// Runs the command scripts the program ships (the commands folder beside the test program) against a
// test object model: the real command object, factories and geometry database ("gd"), and the real point
// pickers of the program, each fed by the test once its wait runs (a typed point, a click at a model
// point in the top viewport of a headless view panel, Done, or a cancel). The page's controls are values
// the test sets.
#pragma once

#include "CommandTestSupport.h"

#include "display/ViewPanel.h"
#include "document/GeometryDatabase.h"
#include "factory/ScriptHost.h"
#include "geometry/CComClassPtr.h"
#include "geometry/GeomObjectBase.h"
#include "objectmodel/DrawingAidsObject.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

// What the user does at a picker's wait.
struct ScriptPick {
    // Hover moves the mouse over the point in the top view and goes on to the next pick in the same wait.
    enum Kind { Typed, Click, Hover, Done, Escape } kind = Typed;
    double x = 0, y = 0, z = 0;
    bool front = false; // a click or hover in the front view
};

class ScriptRunnerTest : public CommandTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a shipped command script, or the script text, as a command; false when it failed.
    bool RunShipped(const char16_t* name);
    bool RunScript(platform::WStringView text, platform::WStringView name);

    static ScriptPick At(double x, double y, double z = 0) { return {ScriptPick::Typed, x, y, z}; }
    static ScriptPick ClickAt(double x, double y, double z = 0) { return {ScriptPick::Click, x, y, z}; }
    static ScriptPick FrontClickAt(double x, double y, double z) {
        return {ScriptPick::Click, x, y, z, true};
    }
    static ScriptPick HoverAt(double x, double y, double z = 0) { return {ScriptPick::Hover, x, y, z}; }
    static ScriptPick Done() { return {ScriptPick::Done}; }
    static ScriptPick Escape() { return {ScriptPick::Escape}; }
    void SetPicks(std::vector<ScriptPick> picks);
    // The page control's value that bindUIToInput hands to the bound input.
    void SetPageValue(const char16_t* id, Variant value);
    int Waits() const;

    std::vector<CComClassPtr<GeomObjectBase>> Objects() { return GetGeometryDatabase()->GetObjects(); }
    // Adds the object to the document, selected when asked (in the order of the calls).
    template <class T> T* Add(T* object, bool select = false) {
        AddObject(object, select);
        return object;
    }
    void AddObject(GeomObjectBase* object, bool select);
    void NewDocument();

    ScriptHost host;
    std::unique_ptr<ViewPanel> panel;
    Viewport* top = nullptr;
    DrawingAidsSettings aids;

private:
    ComPtr<IDispatch> m_root;
    std::vector<CComClassPtr<GeomObjectBase>> m_held;
};
