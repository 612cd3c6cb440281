// A vyn.ini of its own in a temporary folder, and a sink that records change notices.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com/PropertyNotify.h"
#include "core/SettingsFile.h"
#include "platform/IniFile.h"

// A new empty folder below /tmp; empty when it cannot be made.
inline std::string MakeTempDir() {
    char pattern[] = "/tmp/vyn_objectmodel_XXXXXX";
    return mkdtemp(pattern) ? std::string(pattern) : std::string();
}

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/vyn.ini";
        m_file.SetPath(platform::FromUtf8(m_path));
    }
    void TearDown() override {
        m_file.Flush();
        std::filesystem::remove_all(m_dir);
    }

    // Replaces the file with the text ("[Section]\nkey=value\n...").
    void WriteIni(const std::string& text) {
        m_file.Flush();
        std::ofstream(m_path, std::ios::binary) << text;
        platform::FlushProfileCache(platform::FromUtf8(m_path));
    }
    // The key's text, or "<missing>".
    std::string Value(const char16_t* section, const platform::WString& key) {
        platform::WString text;
        if (!m_file.ReadString(section, key, text))
            return "<missing>";
        return platform::ToUtf8(text);
    }

    std::string m_dir;
    std::string m_path;
    core::SettingsFile m_file;
};

class RecordingSink final : public ComImpl<IPropertyNotifySink> {
public:
    HRESULT OnChanged(DISPID dispid) override {
        dispids.push_back(dispid);
        return S_OK;
    }
    HRESULT OnRequestEdit(DISPID) override { return S_OK; }
    std::vector<DISPID> dispids;
};

// Advises a new recording sink on the object's notifier for the life of the test.
template <class T> ComPtr<RecordingSink> Listen(T& object) {
    ComPtr<RecordingSink> sink = MakeCom<RecordingSink>();
    std::uint32_t cookie = 0;
    object.GetPropertyNotifySinks().Advise(sink.Get(), &cookie);
    return sink;
}
