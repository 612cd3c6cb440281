/*
 * Runs the construction-plane command as a nested event loop around an orientation picker. The
 * first stage waits for a pick or for "done", the second lets the axes be edited until "done"
 * commits the picker's frame; "Reset" in either stage restores the world plane. Around the loop,
 * the command pushes and pops its page and removes the construction lines added meanwhile. The
 * command panel is reached only through hooks filled in at installation, and a running flag in the
 * shared plane state keeps a second start from nesting another loop.
 */
#include "ui/controls/CPlaneCommand.h"

#include <functional>

#include "document/GeometryDatabase.h"
#include "factory/EventWaitManager.h"
#include "input/OrientationPicker.h"
#include "objectmodel/UIObject.h"
#include "objectmodel/ViewObject.h"
#include "ui/CommandPanel.h"
#include "ui/controls/ConstructionPlane.h"

namespace {

constexpr const char16_t* kPage = u"vyn://ui/CPlane.htm";

// Returns the fallback itself when the reader is absent or fails, so anything a failed reader
// wrote to value is ignored.
bool ReadOption(platform::WStringView id, bool fallback) {
    bool value = fallback;
    const auto& read = GetCPlaneCommandHooks().readOption;
    if (!read || !read(id, &value))
        return fallback;
    return value;
}

// The text counts only while the last result is an event; after a pick, eventText is not
// considered.
bool IsEvent(OrientationPicker& picker, platform::WStringView text) {
    PointPickerObject* inner = picker.InnerPicker();
    return inner && inner->result == WaitResult_Event && inner->eventText == text;
}

bool WaitFor(OrientationPicker& picker) {
    VARIANT_BOOL ended = VARIANT_FALSE;
    return picker.waitForEvent(&ended) == S_OK && ended != VARIANT_FALSE;
}

// When a wait returns false in either stage, the loop ends without changing the plane.
void RunInteraction() {
    ComPtr<OrientationPicker> picker = CreateOrientationPicker();
    if (!picker)
        return;
    // Starting from the current plane means that "done" without any pick carries that plane into
    // the second stage.
    picker->SetFrame(GetConstructionPlane());
    for (;;) {
        if (!WaitFor(*picker))
            break;
        PointPickerObject* inner = picker->InnerPicker();
        const bool picked = inner && inner->result == WaitResult_Finished;
        if (picked || IsEvent(*picker, u"done")) {
            // The prompts and controls are swapped within one UI update.
            BeginUIUpdate();
            for (const char16_t* id : {u"OrientationPickerAlignToObjects", u"FlipAlignedZAxis",
                                       u"AlignSeparatorLine", u"FirstPrompt"})
                HideUI(id);
            ShowUI(u"SecondPrompt");
            EndUIUpdate();
            picker->initEditAxisStage();
            while (WaitFor(*picker)) {
                if (IsEvent(*picker, u"Reset")) {
                    ResetConstructionPlane();
                    break;
                }
                // Other events do not end the stage; the picker simply waits again.
                if (!IsEvent(*picker, u"done"))
                    continue;
                const bool all = ReadOption(u"ApplyToAll", true);
                // OrientOrthoViews is read only when the plane applies to all views. With
                // ApplyToAll off, the call becomes SetConstructionPlane(frame, false, true).
                const bool orient = all ? ReadOption(u"OrientOrthoViews", true) : true;
                SetConstructionPlane(picker->Frame(), all, orient);
                break;
            }
            break;
        }
        if (IsEvent(*picker, u"Reset")) {
            ResetConstructionPlane();
            break;
        }
    }
    picker->reset();
}

} // namespace

CPlaneCommandHooks& GetCPlaneCommandHooks() {
    static CPlaneCommandHooks hooks;
    return hooks;
}

bool IsCPlaneCommandRunning() {
    return GetConstructionPlaneState().commandRunning;
}

// A second start only posts "Reset"; the loop already waiting picks it up, resets the plane and
// ends, and the first call does the cleaning up.
void RunCPlaneCommand() {
    ConstructionPlaneState& state = GetConstructionPlaneState();
    if (state.commandRunning) {
        PostCommandEvent(u"Reset");
        return;
    }
    // Set before the loop starts, because the command can be started again from inside it.
    state.commandRunning = true;
    const CPlaneCommandHooks& hooks = GetCPlaneCommandHooks();
    const bool pushed = hooks.pushPage && hooks.pushPage(kPage);
    // Taken before the interaction, so construction lines that existed earlier are kept.
    const std::uint64_t revision = GetDatabaseRevision();
    RunInteraction();
    // The document is looked up only now, after the nested loop, and may be null.
    if (GeometryDatabase* document = GetGeometryDatabase())
        document->RemoveConstructionLinesNewerThan(revision);
    // Pops only a page this run has pushed; otherwise another page would be taken off the panel.
    if (pushed && hooks.popPage)
        hooks.popPage();
    GetConstructionPlaneState().commandRunning = false;
}

void InstallCPlaneCommand() {
    GetViewObjectHooks().runCPlaneCommand = [] { RunCPlaneCommand(); };
    // Detach hands the picker's reference to the caller, who must release it.
    GetUIObjectHooks().createOrientationPicker = [](IDispatch** out) -> HRESULT {
        ComPtr<OrientationPicker> picker = CreateOrientationPicker();
        if (!picker)
            return E_OUTOFMEMORY;
        *out = static_cast<IVynOrientationPicker*>(picker.Detach());
        return S_OK;
    };
    // Check boxes carry their state in "checked"; other controls in "value".
    const auto readOption = [](platform::WStringView id, bool* value) {
        return GetCommandUIOption(id, u"checked", *value) == S_OK ||
               GetCommandUIOption(id, u"value", *value) == S_OK;
    };
    SetCommandPageOptionReader(readOption);
    CPlaneCommandHooks& hooks = GetCPlaneCommandHooks();
    hooks.readOption = readOption;
    // Without a command container this reports false, and the command then runs without a page.
    hooks.pushPage = [](platform::WStringView url) {
        return GetCommandUIContainer(CommandUIKind::Command) && SUCCEEDED(RunCommandUI(url));
    };
    hooks.popPage = [] { PopCommandUI(); };
}
