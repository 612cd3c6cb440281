/*
 * Keeps the list of live geometry factories and ties it to the document, the undo manager and the
 * crash report. Adding the first factory creates the list and installs the hooks; until then a
 * missing list counts as an empty one. Updates and cancels run over a copy, because a factory may
 * add or remove entries while it is being called.
 */
#include "factory/ActiveFactories.h"

#include <algorithm>

#include "com/BStr.h"
#include "core/CrashReport.h"
#include "core/Log.h"
#include "core/Singletons.h"
#include "document/DocumentServices.h"
#include "document/UndoManager.h"
#include "factory/FactoryStateText.h"

namespace {

std::vector<ComPtr<IVynGeometryFactory>>* g_activeFactories = nullptr;

// Resetting the pointer lets calls that come after the destruction see an absent list instead of a
// dangling one.
void DestroyActiveFactories() {
    delete g_activeFactories;
    g_activeFactories = nullptr;
}

std::vector<ComPtr<IVynGeometryFactory>>& ActiveList() {
    if (!g_activeFactories) {
        g_activeFactories = new std::vector<ComPtr<IVynGeometryFactory>>();
        core::SingletonObjectRegistry::RegisterObject(DestroyActiveFactories);
        InstallFactoryEngineHooks();
    }
    return *g_activeFactories;
}

// Identity comparison, so that any interface pointer of a factory finds its entry.
bool SameObject(IUnknown* a, IUnknown* b) {
    return IdentityOf(a).Get() == IdentityOf(b).Get();
}

} // namespace

void AddActiveFactory(IVynGeometryFactory* factory) {
    if (!factory)
        return;
    auto& list = ActiveList();
    for (const ComPtr<IVynGeometryFactory>& entry : list)
        if (SameObject(entry.Get(), factory))
            return;
    list.emplace_back(factory);
}

void RemoveActiveFactory(IVynGeometryFactory* factory) {
    if (!g_activeFactories || !factory)
        return;
    auto& list = *g_activeFactories;
    auto it = std::find_if(list.begin(), list.end(), [factory](const ComPtr<IVynGeometryFactory>& e) {
        return SameObject(e.Get(), factory);
    });
    if (it == list.end())
        return;
    // The reference is moved out and dropped on return, after the erase. If it is the last one,
    // the factory's destruction then meets a list that no longer holds the entry.
    ComPtr<IVynGeometryFactory> released = std::move(*it);
    list.erase(it);
}

void UpdateActiveFactories() {
    for (const ComPtr<IVynGeometryFactory>& factory : GetActiveFactories())
        factory->update();
}

void CancelActiveFactories() {
    if (!g_activeFactories)
        return;
    // cancel takes each factory out of the list itself, so walk a copy.
    for (const ComPtr<IVynGeometryFactory>& factory : GetActiveFactories())
        factory->cancel();
    // The pointer is tested again because the cancels ran factory code in between. The clear drops
    // entries whose cancel did not take them out.
    if (g_activeFactories)
        g_activeFactories->clear();
}

bool HasActiveFactories() {
    return g_activeFactories && !g_activeFactories->empty();
}

std::vector<ComPtr<IVynGeometryFactory>> GetActiveFactories() {
    return g_activeFactories ? *g_activeFactories : std::vector<ComPtr<IVynGeometryFactory>>();
}

void LogActiveFactoryStates() {
    if (!g_activeFactories)
        return;
    for (const ComPtr<IVynGeometryFactory>& factory : *g_activeFactories)
        core::cdbg << "Live factory:\n" << platform::ToUtf8(FactoryStateText(factory.Get())) << std::endl;
}

FactoryEngineServices& GetFactoryEngineServices() {
    static FactoryEngineServices services;
    return services;
}

void InstallFactoryEngineHooks() {
    DocumentServices& document = GetDocumentServices();
    document.factoriesHoldChangeNotice = [] {
        // Without live factories the notice is not held. With some, it is held unless
        // changeNoticeMayRun is set and answers true.
        if (!HasActiveFactories())
            return false;
        const auto& mayRun = GetFactoryEngineServices().changeNoticeMayRun;
        return !(mayRun && mayRun());
    };
    document.updateActiveFactories = [] { UpdateActiveFactories(); };
    GetUndoManager().GetCommandServices().hasActiveFactories = [] { return HasActiveFactories(); };
    // The sources are read, changed and written back so that entries installed by others, such as
    // the current command, stay in place.
    core::CrashReportSources sources = core::GetCrashReportSources();
    sources.logActiveFactories = &LogActiveFactoryStates;
    core::SetCrashReportSources(sources);
}
