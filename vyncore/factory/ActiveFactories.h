// The program-wide list of live factories (made on first use, destroyed with the other singletons), and
// the seams of the factory engine to the command machinery.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "com/Unknown.h"
#include "objectmodel/FactoryInterfaces.h"

// Appends the factory with a reference unless it is already listed.
void AddActiveFactory(IVynGeometryFactory* factory);
// Takes the factory out (its reference is released).
void RemoveActiveFactory(IVynGeometryFactory* factory);
// update on each live factory, in list order.
void UpdateActiveFactories();
// cancel on each live factory, then empties the list.
void CancelActiveFactories();
bool HasActiveFactories();
// The live factories, in list order.
std::vector<ComPtr<IVynGeometryFactory>> GetActiveFactories();
// Writes each live factory's state text to the log (part of the crash report).
void LogActiveFactoryStates();

// What the factory engine asks of the command machinery; entries left empty answer the stated default.
struct FactoryEngineServices {
    // The selection stamp when the running command started: selections made since are not restored with
    // an original object. Empty: every saved selection is restored.
    std::function<std::uint32_t()> selectionStampAtStart;
    // True while the wait manager's current object does not let the document's change notice run.
    // Empty: the notice waits while any factory is live.
    std::function<bool()> changeNoticeMayRun;
};
FactoryEngineServices& GetFactoryEngineServices();

// Installs the engine's entries in the document, the undo manager and the crash report (done whenever a
// factory is created by name and when the live list is made).
void InstallFactoryEngineHooks();
