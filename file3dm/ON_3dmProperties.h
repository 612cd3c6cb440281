// The properties section: revision history, notes and the application that wrote the archive.
#pragma once

#include <array>

#include "platform/Text.h"

struct ON_3dmRevisionHistory {
    platform::WString m_sCreatedBy;
    platform::WString m_sLastEditedBy;
    // sec, min, hour, mday, mon, year (since 1900), wday, yday.
    std::array<int, 8> m_create_time{};
    std::array<int, 8> m_last_edit_time{};
    int m_revision_count = 0;
};

struct ON_3dmNotes {
    platform::WString m_notes;
    bool m_bVisible = false;
    bool m_bHTML = false;
    int m_window_left = 0, m_window_top = 0, m_window_right = 0, m_window_bottom = 0;
};

struct ON_3dmApplication {
    platform::WString m_application_name;
    platform::WString m_application_URL;
    platform::WString m_application_details;
};

struct ON_3dmProperties {
    ON_3dmRevisionHistory m_RevisionHistory;
    ON_3dmNotes m_Notes;
    ON_3dmApplication m_Application;
};
