// The generic undo history: an undo and a redo list of owned records, nested named groups and a memory
// budget that always keeps a minimum number of steps. The document's UndoManager builds on it; editors
// with their own history use one alone.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "document/UndoRecord.h"
#include "platform/Text.h"

enum UndoState_Type : std::int32_t {
    UndoState_Idle = 0,
    UndoState_Undoing = 1,
    UndoState_Redoing = 2,
};

class UndoStack {
public:
    UndoStack() = default;
    virtual ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Into the open group; while undoing onto the redo list; else onto the undo list, trimmed to the
    // budget (oldest first, never below MinNumberOfUndos records), and a new action clears the redo list.
    virtual void AddRecord(std::unique_ptr<UndoRecord> record);
    // Nested calls keep the outermost name; the group is pushed when the outermost EndGroup closes it.
    void BeginGroup(platform::WStringView name);
    void EndGroup();
    void CloseAllGroups();
    void Undo();
    void Redo();
    void ClearUndo();
    void ClearRedo();
    // Both lists, the open group and its depth.
    void Clear();

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    std::size_t GetUndoCount() const { return m_undo.size(); }
    std::size_t GetRedoCount() const { return m_redo.size(); }
    const std::deque<std::unique_ptr<UndoRecord>>& GetUndoRecords() const { return m_undo; }
    const std::deque<std::unique_ptr<UndoRecord>>& GetRedoRecords() const { return m_redo; }
    std::uint64_t GetMemoryInUse() const { return m_memoryInUse; }
    std::int32_t GetGroupDepth() const { return m_groupDepth; }
    bool HasOpenGroup() const { return m_openGroup != nullptr; }
    UndoGroupRecord* GetOpenGroup() const { return m_openGroup.get(); }
    UndoState_Type GetState() const { return m_state; }

    std::int32_t GetMaxMemorySizeMB() const { return m_maxMemorySizeMB; }
    void SetMaxMemorySizeMB(std::int32_t megabytes) { m_maxMemorySizeMB = megabytes; }
    std::uint32_t GetMinNumberOfUndos() const { return m_minNumberOfUndos; }
    void SetMinNumberOfUndos(std::uint32_t count) { m_minNumberOfUndos = count; }
    // MaxMemorySizeMB in bytes; a negative setting counts as 0.
    std::uint64_t GetMemoryBudget() const;

private:
    void Trim();

    std::int32_t m_maxMemorySizeMB = 20;
    std::uint32_t m_minNumberOfUndos = 10;
    std::uint64_t m_memoryInUse = 0;
    std::deque<std::unique_ptr<UndoRecord>> m_undo;
    std::deque<std::unique_ptr<UndoRecord>> m_redo;
    std::int32_t m_groupDepth = 0;
    std::unique_ptr<UndoGroupRecord> m_openGroup;
    UndoState_Type m_state = UndoState_Idle;
};
