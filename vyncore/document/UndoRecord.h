// The records of the undo history: the abstract UndoRecord and its kinds. Applying a record undoes it (or
// redoes it, for a record on the redo list) and pushes its inverse record onto the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "com/Guid.h"
#include "geometry/CComClassPtr.h"
#include "platform/Text.h"

class GeomObjectBase;
class UndoStack;

class UndoRecord {
public:
    virtual ~UndoRecord() = default;
    // Undoes the record on the stack, pushing the inverse record.
    virtual void Apply(UndoStack& stack) = 0;
    virtual platform::WString GetName() const = 0;
    // The estimated memory in bytes, used by the stack's budget.
    virtual std::uint64_t GetMemorySize() const = 0;
};

// Records pushed while a group was open, applied newest first; the inverses form a group of the same name.
class UndoGroupRecord final : public UndoRecord {
public:
    explicit UndoGroupRecord(platform::WString name) : m_name(std::move(name)) {}
    void Apply(UndoStack& stack) override;
    platform::WString GetName() const override { return m_name; }
    void SetName(platform::WString name) { m_name = std::move(name); }
    std::uint64_t GetMemorySize() const override;

    void Add(std::unique_ptr<UndoRecord> record) { m_members.push_back(std::move(record)); }
    bool IsEmpty() const { return m_members.empty(); }
    const std::vector<std::unique_ptr<UndoRecord>>& GetMembers() const { return m_members; }

private:
    platform::WString m_name;
    std::vector<std::unique_ptr<UndoRecord>> m_members;
};

// The net change of one command: per change entry, the ids of objects to take out again and the ids of
// removed objects to bring back, the latter carried in an object-stream block. Objects that the stream
// cannot carry are kept by reference instead.
class ObjectSnapshotUndoRecord final : public UndoRecord {
public:
    struct Entry {
        std::vector<GUID> idsToRestore;
        std::vector<GUID> idsToRemove;
    };

    ObjectSnapshotUndoRecord(platform::WString name, std::vector<Entry> entries,
                             std::vector<std::uint8_t> block,
                             std::vector<CComClassPtr<GeomObjectBase>> retained);
    ~ObjectSnapshotUndoRecord() override;
    // The whole block is read and checked first: a damaged block changes nothing and answers false.
    void Apply(UndoStack& stack) override;
    bool ApplySnapshot();
    platform::WString GetName() const override { return m_name; }
    std::uint64_t GetMemorySize() const override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    const std::vector<std::uint8_t>& GetBlock() const { return m_block; }
    // For tests of damaged blocks.
    std::vector<std::uint8_t>& GetBlockForTest() { return m_block; }

private:
    platform::WString m_name;
    std::vector<Entry> m_entries;
    std::vector<std::uint8_t> m_block;
    std::vector<CComClassPtr<GeomObjectBase>> m_retained;
};

// Names, style indices, hidden and locked flags of objects (their history records with sub-objects).
class ObjectPropertyUndoRecord final : public UndoRecord {
public:
    struct Entry {
        GUID id;
        std::vector<std::uint8_t> bytes;
    };

    explicit ObjectPropertyUndoRecord(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    void Apply(UndoStack& stack) override;
    platform::WString GetName() const override { return u"Object property change"; }
    std::uint64_t GetMemorySize() const override;
    const std::vector<Entry>& GetEntries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// The whole style table as style records.
class StyleChangeUndoRecord final : public UndoRecord {
public:
    explicit StyleChangeUndoRecord(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void Apply(UndoStack& stack) override;
    platform::WString GetName() const override { return u"Style change"; }
    std::uint64_t GetMemorySize() const override { return m_bytes.capacity(); }

private:
    std::vector<std::uint8_t> m_bytes;
};
