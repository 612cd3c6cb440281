// A fresh root object over a vyn.ini of its own; the hooks of the root and the UI are put back after.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "SettingsFixture.h"
#include "core/SettingsFile.h"
#include "objectmodel/ObjectModel.h"
#include "platform/IniFile.h"

// Points the settings file at a vyn.ini in a temporary directory and drops the root before and
// after each test, so the root that a test asks for reads that file. WriteIni replaces the text,
// SaveAndRead stores the made components and returns the result, and Component fetches one by its
// script name. A component keeps what it has read, so WriteIni must come before its first use.
class RootFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        ASSERT_FALSE(m_dir.empty());
        m_path = m_dir + "/vyn.ini";
        ReleaseObjectModel();
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(platform::FromUtf8(m_path));
        m_rootHooks = GetObjectModelHooks();
        m_uiHooks = GetUIObjectHooks();
        GetUIObjectHooks().isFontInstalled = [](platform::WStringView) { return false; };
    }
    void TearDown() override {
        // The root goes first, while its settings file and directory still exist.
        ReleaseObjectModel();
        GetObjectModelHooks() = m_rootHooks;
        GetUIObjectHooks() = m_uiHooks;
        core::GetSettingsFile().Flush();
        core::GetSettingsFile().SetPath(u"");
        std::filesystem::remove_all(m_dir);
    }

    void WriteIni(const std::string& text) {
        core::GetSettingsFile().Flush();
        std::ofstream(m_path, std::ios::binary) << text;
        // The file was written past the profile cache, which could otherwise still answer with the
        // old text.
        platform::FlushProfileCache(platform::FromUtf8(m_path));
    }
    // The file as shutdown leaves it.
    std::string SaveAndRead() {
        GetObjectModel()->SaveAllSettings();
        core::GetSettingsFile().Flush();
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The root as scripts see it.
    IDispatch* Root() { return static_cast<IVyn*>(GetObjectModel()); }
    ComPtr<IDispatch> Component(const char16_t* name) {
        Variant value;
        EXPECT_EQ(GetPropertyByName(Root(), name, &value), S_OK);
        // Null when the property holds no object, which callers check.
        return value.vt == VT_DISPATCH ? ComPtr<IDispatch>(value.pdispVal) : nullptr;
    }

    std::string m_dir;
    std::string m_path;
    ObjectModelHooks m_rootHooks;
    UIObjectHooks m_uiHooks;
};
