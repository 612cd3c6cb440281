// The undo records of background-image edits: an image added, an image removed (with the image that stood
// before it), or a placement (frame, width, height) to restore. They live on the background-image editor's
// own undo stack; without an editor, image edits are not undoable.
#pragma once

#include <memory>

#include "com/Unknown.h"
#include "document/BackgroundImage.h"
#include "document/UndoRecord.h"

class BackgroundImageUndoRecord final : public UndoRecord {
public:
    enum Kind { Placement, Added, Removed };

    static std::unique_ptr<BackgroundImageUndoRecord>
    MakePlacement(BackgroundImage* image, const ParamPlane& frame, double width, double height);
    static std::unique_ptr<BackgroundImageUndoRecord> MakeAdded(BackgroundImage* image);
    static std::unique_ptr<BackgroundImageUndoRecord> MakeRemoved(BackgroundImage* image,
                                                                  BackgroundImage* predecessor);

    // Addition: the image is removed (which records its removal for redo). Removal: an addition record
    // for redo, then the image goes back after its predecessor while that is still listed, else first.
    // Placement: the current placement is recorded for redo, then the recorded one comes back.
    void Apply(UndoStack& stack) override;
    platform::WString GetName() const override { return {}; }
    std::uint64_t GetMemorySize() const override { return 0; }

    Kind GetKind() const { return m_kind; }
    BackgroundImage* GetImage() const { return m_image.Get(); }

private:
    Kind m_kind = Placement;
    ComPtr<BackgroundImage> m_image;
    ParamPlane m_frame;
    double m_width = 0, m_height = 0;
    ComPtr<BackgroundImage> m_predecessor;
};

// Onto the current editor's stack; dropped when no editor exists.
void AddBackgroundImageUndoRecord(std::unique_ptr<BackgroundImageUndoRecord> record);
