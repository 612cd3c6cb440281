// The document's undo history: an UndoStack that tracks which objects a command adds, removes and
// replaces, and turns the net change into one snapshot record when the command ends.
//
// An undoable command (the command manager does this for every command script; other multi-step edits
// bracket themselves the same way):
//     UndoManager& undo = GetUndoManager();
//     undo.BeginCommandRecord();
//     ... GetGeometryDatabase()->AddObject / RemoveObject, undo.RecordReplacement(sources, results) ...
//     undo.EndCommandRecord(u"Command name");
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "document/UndoStack.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeomObjectBase;

// Counted objects ordered by address.
struct ObjectAddressLess {
    bool operator()(const CComClassPtr<GeomObjectBase>& a, const CComClassPtr<GeomObjectBase>& b) const {
        return a.Get() < b.Get();
    }
};
using UndoObjectSet = std::set<CComClassPtr<GeomObjectBase>, ObjectAddressLess>;

// What the user's undo and redo ask of the command manager, the dialogs and the selection. Entries left
// empty: no dialog is open, no command runs, the selection never needs restoring, and StartCommand runs
// the action between BeginCommandRecord and EndCommandRecord itself.
struct UndoCommandServices {
    std::function<bool()> isModalDialogEnabled;
    // Sends "undo" or "redo" to the running command.
    std::function<void(platform::WStringView event)> postCommandEvent;
    // True when the selection changed since the document last changed; undo then restores the previous
    // selection instead.
    std::function<bool()> selectionChangedSinceDocumentChange;
    std::function<void()> restorePreviousSelection;
    std::function<bool()> hasActiveFactories;
    // Cancels the running command (reason 6).
    std::function<void()> cancelCommand;
    // Starts the built-in command of the name running the action.
    std::function<void(platform::WStringView name, std::function<void()> action)> startCommand;
};

class UndoManager final : public UndoStack {
public:
    UndoManager();
    ~UndoManager() override;

    // While a command records, the first record pushed opens an unnamed group that the command's end
    // closes, so one command makes one step.
    void AddRecord(std::unique_ptr<UndoRecord> record) override;

    void BeginCommandRecord();
    // Builds the command's snapshot record from the net change (named by the pending name when one is
    // set), closes any group the command opened and ends recording.
    void EndCommandRecord(platform::WStringView name);
    bool IsRecording() const { return m_recording; }
    void SetCommandSpecificUndo(bool on) { m_commandSpecificUndo = on; }
    bool IsCommandSpecificUndo() const { return m_commandSpecificUndo; }
    void SetPendingName(platform::WStringView name) { m_pendingName = name; }

    // Called by the document for every added or removed top-level object (ignored while not recording).
    void RecordAdded(GeomObjectBase* object);
    void RecordRemoved(GeomObjectBase* object);
    // The results were made from the sources (a factory's replacement relation).
    void RecordReplacement(const std::vector<GeomObjectBase*>& sources,
                           const std::vector<GeomObjectBase*>& results);
    void ClearTracking();

    // The user's undo and redo.
    void UndoCommand();
    void RedoCommand();

    UndoCommandServices& GetCommandServices() { return m_services; }

    // The tracking, for tests.
    const UndoObjectSet& GetAddedSet() const { return m_added; }
    const UndoObjectSet& GetRemovedSet() const { return m_removed; }

private:
    struct ChangeEntry {
        UndoObjectSet sources;
        UndoObjectSet results;
    };

    bool m_commandSpecificUndo = false;
    bool m_recording = false;
    bool m_ending = false;
    platform::WString m_pendingName;
    UndoObjectSet m_added;
    UndoObjectSet m_removed;
    UndoObjectSet m_involved;
    std::list<ChangeEntry> m_changes;
    std::map<GeomObjectBase*, std::list<ChangeEntry>::iterator> m_resultMap;
    UndoCommandServices m_services;
};

// The document's undo manager (made on first use; reads the "Undo" section of vyn.ini, writes it back
// when destroyed at shutdown).
UndoManager& GetUndoManager();

// Records that push onto the undo manager.
// One property record with the history record of each object (with sub-objects); nothing for none.
void RecordObjectStates(const std::vector<GeomObjectBase*>& objects);
// Every selected object of the document, sub-objects included.
void RecordSelectedObjectStates();
// Every object of the document except curve segments.
void RecordAllObjectStates();
// The style table; nothing when it cannot be saved (no styles).
void RecordStyleSnapshot();
void RecordStylesAndObjectStates();
