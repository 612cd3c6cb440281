// The sizes of the resizeable dialogs, remembered per dialog name in the "Dialog Sizes" section of
// vyn.ini (the value is "width,height"). The section is read once, on the first question; the sizes are
// written back at shutdown with the other settings. The singleton's end at shutdown destroys the open
// dialogs.
#pragma once

#include "platform/Text.h"

#include <map>

class DialogManager {
public:
    DialogManager() = default;
    DialogManager(const DialogManager&) = delete;
    DialogManager& operator=(const DialogManager&) = delete;

    // False when no size is known for the name.
    bool GetRememberedSize(platform::WStringView name, int& width, int& height);
    // Ignored unless both lie in 1..5000.
    void RememberSize(platform::WStringView name, int width, int height);
    // Replaces the section with the remembered sizes; nothing when none is known.
    void SaveSizes() const;

private:
    struct Size {
        int width = 0;
        int height = 0;
    };
    void LoadSizes();

    bool m_loaded = false;
    std::map<platform::WString, Size> m_sizes;
};

// Made on first use and destroyed with the singletons.
DialogManager* GetDialogManager();
// Null until it was made.
DialogManager* FindDialogManager();
