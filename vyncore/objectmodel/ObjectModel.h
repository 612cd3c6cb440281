// The holder of the script object model (the top script object and its settings objects).
#pragma once

#include <functional>
#include <vector>

class ObjectModel {
public:
    // Each settings object adds the writer of its vyn.ini section when it is made.
    void AddSettingsWriter(std::function<void()> writer) { m_settingsWriters.push_back(std::move(writer)); }
    // Every settings object writes its section, in the order they were added.
    void SaveAllSettings();

private:
    std::vector<std::function<void()>> m_settingsWriters;
};

// The object model singleton, made on first use.
ObjectModel* GetObjectModel();
