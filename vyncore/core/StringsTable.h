// The strings table: every text the user sees, looked up by its text id. English texts come from
// "EnglishStrings.txt" in the UI folder; another language's file ("<Language>Strings.txt") overrides them.
#pragma once

#include "platform/Text.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace core {

using StringsMap = std::unordered_map<platform::WString, platform::WString>;

// Parses the text of a strings file into the map. Lines end at CR or LF; leading white space is skipped;
// a line whose first other character is ";" or "*" is a comment; otherwise the id runs up to the first "="
// (blanks before it stay in the id) and the text is the rest of the line, untrimmed. Lines without "="
// are ignored. An id already in the map keeps its text (the first definition wins).
void ParseStringsFile(platform::WStringView text, StringsMap& map);

// A page element that shows a text of the table and shows it again after a language switch.
class LocalizedElement {
public:
    virtual ~LocalizedElement() = default;
    virtual void ReapplyText() = 0;
};

enum LocalizedElement_Type {
    LocalizedElement_Text,   // StringTableText behaviours
    LocalizedElement_Title,  // Title behaviours
    LocalizedElement_Option, // Option behaviours
};

// Where the table looks for its files and which languages the UI settings name.
struct StringsTableSettings {
    platform::WString uiDir;      // ends in a separator, or empty when there is no UI folder
    platform::WString processDir; // ends in a separator
    platform::WString currentLanguage = u"English";
    platform::WString defaultLanguage = u"English";
};

class StringsTable {
public:
    explicit StringsTable(StringsTableSettings settings);

    // The override text when an override map is loaded and holds the id, else the English text, else "".
    const platform::WString& GetText(platform::WStringView id) const;

    // Empties the override map and, unless the name is "English" (any case), loads that language.
    // Only names of language files found in the UI or program folder are loaded; any other name (one
    // that could reach outside those folders among them) leaves the English texts in place.
    void SwitchLanguage(const platform::WString& language);

    // Loads the language's file into the override map (UI folder first, then the program's folder).
    void LoadLanguageFile(const platform::WString& language);

    // The languages whose files lie in the UI folder and the program's folder, plus the default
    // language, sorted.
    void ListLanguageFiles(std::vector<platform::WString>& names) const;

    // Every registered element shows its text again, then the language-changed hook runs.
    void ReapplyAllTexts();

    void RegisterElement(LocalizedElement_Type type, LocalizedElement* element);
    void UnregisterElement(LocalizedElement_Type type, LocalizedElement* element);

    // Runs after every language switch (the scene browsers and viewports lay out their texts again).
    void SetLanguageChangedHook(std::function<void()> hook) { m_languageChanged = std::move(hook); }

    const StringsMap& BaseMap() const { return m_base; }
    const StringsMap& OverrideMap() const { return m_override; }
    const StringsTableSettings& Settings() const { return m_settings; }

    // Reads one strings file into the map; a missing or unreadable file leaves the map as it is.
    static bool LoadStringsFile(const platform::WString& path, StringsMap& map);

private:
    bool IsKnownLanguage(const platform::WString& language) const;

    StringsTableSettings m_settings;
    StringsMap m_base;
    StringsMap m_override;
    std::vector<LocalizedElement*> m_elements[3];
    std::function<void()> m_languageChanged;
};

// The program's table, built on first use from the UI folder, the program's folder and the UI settings.
StringsTable& GetStringsTable();

// Supplies the current and the default language of the UI settings; set before the table is first used.
void SetStringsLanguageSource(
    std::function<void(platform::WString& current, platform::WString& fallback)> source);

// The run-time language switch of the UI: switches the program's table and re-applies every text.
void SetLanguage(const platform::WString& language);

// The available languages of the program's table.
void ListLanguageFiles(std::vector<platform::WString>& names);

} // namespace core
