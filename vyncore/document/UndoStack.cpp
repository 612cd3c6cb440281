/*
 * Moves records between an undo and a redo list, with m_state deciding where new ones land. Undo
 * and Redo take the newest record, set the state and call Apply, whose inverse comes back through
 * AddRecord. An open group takes records first and is pushed as one when its depth returns to
 * zero. The memory budget counts the undo list alone.
 */
#include "document/UndoStack.h"

// The records hold counted objects; their destructors are made here.
#include "geometry/GeomObjectBase.h"

UndoStack::~UndoStack() = default;

std::uint64_t UndoStack::GetMemoryBudget() const {
    if (m_maxMemorySizeMB <= 0)
        return 0;
    // The default of 20 gives 20,971,520 bytes.
    return static_cast<std::uint64_t>(m_maxMemorySizeMB) << 20;
}

void UndoStack::AddRecord(std::unique_ptr<UndoRecord> record) {
    if (!record)
        return;
    if (m_openGroup) {
        m_openGroup->Add(std::move(record));
        return;
    }
    if (m_state == UndoState_Undoing) {
        m_redo.push_back(std::move(record));
        return;
    }
    m_memoryInUse += record->GetMemorySize();
    m_undo.push_back(std::move(record));
    Trim();
    // A redo must keep the remaining redo steps, so only a record pushed while idle clears them.
    if (m_state == UndoState_Idle)
        ClearRedo();
}

void UndoStack::Trim() {
    std::uint64_t budget = GetMemoryBudget();
    // Even a budget of 0 leaves m_minNumberOfUndos records.
    while (m_memoryInUse > budget && m_undo.size() > m_minNumberOfUndos) {
        std::uint64_t size = m_undo.front()->GetMemorySize();
        // Stops at zero, since an unsigned wrap would make this loop drop more records.
        m_memoryInUse -= size < m_memoryInUse ? size : m_memoryInUse;
        m_undo.pop_front();
    }
}

void UndoStack::BeginGroup(platform::WStringView name) {
    if (!m_openGroup)
        m_openGroup = std::make_unique<UndoGroupRecord>(platform::WString(name));
    ++m_groupDepth;
}

void UndoStack::EndGroup() {
    if (m_groupDepth > 0 && --m_groupDepth > 0)
        return;
    std::unique_ptr<UndoGroupRecord> group = std::move(m_openGroup);
    if (group && !group->IsEmpty())
        UndoStack::AddRecord(std::move(group));
}

void UndoStack::CloseAllGroups() {
    if (m_groupDepth > 0) {
        // From depth 3, setting 1 lets a single EndGroup reach 0 and push the group.
        m_groupDepth = 1;
        EndGroup();
    }
}

namespace {

// Puts the stack's state back however the record's apply ends.
class StateScope {
public:
    StateScope(UndoState_Type& state, UndoState_Type during) : m_state(state) { m_state = during; }
    ~StateScope() { m_state = UndoState_Idle; }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    UndoState_Type& m_state;
};

} // namespace

void UndoStack::Undo() {
    if (m_undo.empty())
        return;
    std::unique_ptr<UndoRecord> record = std::move(m_undo.back());
    m_undo.pop_back();
    std::uint64_t size = record->GetMemorySize();
    m_memoryInUse -= size < m_memoryInUse ? size : m_memoryInUse;
    StateScope scope(m_state, UndoState_Undoing);
    record->Apply(*this);
}

void UndoStack::Redo() {
    if (m_redo.empty())
        return;
    std::unique_ptr<UndoRecord> record = std::move(m_redo.back());
    m_redo.pop_back();
    StateScope scope(m_state, UndoState_Redoing);
    record->Apply(*this);
}

void UndoStack::ClearUndo() {
    m_undo.clear();
    m_memoryInUse = 0;
}

void UndoStack::ClearRedo() {
    m_redo.clear();
}

void UndoStack::Clear() {
    ClearUndo();
    ClearRedo();
    // The open group is dropped without being pushed, and a late EndGroup then does nothing.
    m_openGroup.reset();
    m_groupDepth = 0;
}
