/*
 * Derives the preferred sizes from Measure and passes content changes to the layouts around a
 * panel.
 */
#include "ui/PanelWindowBase.h"

#include "ui/ElementBindings.h"
#include "ui/LayoutPanelObject.h"
#include "ui/TopLevelWindow.h"

PanelWindowBase::~PanelWindowBase() {
    if (scriptObject) {
        // Scripts may hold the object beyond this release, so it is detached first.
        scriptObject->Detach();
        scriptObject->Release();
    }
}

int PanelWindowBase::PreferredWidth(bool withScrollBars) {
    int width = 0, height = 0;
    Measure(width, height, withScrollBars);
    return width;
}

int PanelWindowBase::PreferredHeight(bool withScrollBars) {
    int width = 0, height = 0;
    Measure(width, height, withScrollBars);
    return height;
}

void PanelWindowBase::NotifyContentChanged() {
    // Keeps the panel alive while the handlers run; a shared_ptr must already own it.
    auto keep = shared_from_this();
    if (parent)
        parent->OnChildContentChanged(this);
    // A handler may change the list, so the loop walks a copy.
    std::vector<PanelWindowBase*> copy = listeners;
    for (PanelWindowBase* listener : copy)
        listener->OnChildContentChanged(this);
}
