/*
 * Undoes and redoes background-image edits on the editor's own undo stack. Applying a record first
 * puts its opposite on the stack, then changes the image or the list, so undo and redo are the
 * same step run in turn.
 */
#include "document/BackgroundImageUndoRecord.h"

#include "document/BackgroundImageEditor.h"
#include "document/BackgroundImageList.h"
#include "document/GeometryDatabase.h"
#include "document/UndoStack.h"

std::unique_ptr<BackgroundImageUndoRecord> BackgroundImageUndoRecord::MakePlacement(BackgroundImage* image,
                                                                                    const ParamPlane& frame,
                                                                                    double width,
                                                                                    double height) {
    auto record = std::make_unique<BackgroundImageUndoRecord>();
    record->m_kind = Placement;
    record->m_image = ComPtr<BackgroundImage>(image);
    record->m_frame = frame;
    record->m_width = width;
    record->m_height = height;
    return record;
}

std::unique_ptr<BackgroundImageUndoRecord> BackgroundImageUndoRecord::MakeAdded(BackgroundImage* image) {
    auto record = std::make_unique<BackgroundImageUndoRecord>();
    record->m_kind = Added;
    record->m_image = ComPtr<BackgroundImage>(image);
    return record;
}

std::unique_ptr<BackgroundImageUndoRecord>
BackgroundImageUndoRecord::MakeRemoved(BackgroundImage* image, BackgroundImage* predecessor) {
    auto record = std::make_unique<BackgroundImageUndoRecord>();
    record->m_kind = Removed;
    record->m_image = ComPtr<BackgroundImage>(image);
    record->m_predecessor = ComPtr<BackgroundImage>(predecessor);
    return record;
}

void BackgroundImageUndoRecord::Apply(UndoStack& stack) {
    // A record without an image changes nothing and does not count as a document change.
    if (!m_image)
        return;
    switch (m_kind) {
    case Added:
        // Records its removal on the stack, so that redo adds it back.
        m_image->remove();
        break;
    case Removed: {
        stack.AddRecord(MakeAdded(m_image.Get()));
        BackgroundImageList& list = GetBackgroundImageList();
        // A predecessor at position 2 puts the image back at 3. With no predecessor, or one no
        // longer listed (-1), it goes to position 0.
        const int before = m_predecessor ? list.IndexOf(m_predecessor.Get()) : -1;
        list.Insert(m_image.Get(), before >= 0 ? std::size_t(before) + 1 : 0);
        break;
    }
    case Placement:
        // The present placement has to be read before SetPlacement overwrites it; swapped round,
        // redo would restore the undone state.
        stack.AddRecord(
            MakePlacement(m_image.Get(), m_image->GetFrame(), m_image->GetWidth(), m_image->GetHeight()));
        m_image->SetPlacement(m_frame, m_width, m_height);
        break;
    }
    IncrementDatabaseRevision();
}

// The record is taken over in either case: without a current editor it is destroyed on return.
void AddBackgroundImageUndoRecord(std::unique_ptr<BackgroundImageUndoRecord> record) {
    if (g_currentBackgroundImageEditor && record)
        g_currentBackgroundImageEditor->GetUndoStack().AddRecord(std::move(record));
}
