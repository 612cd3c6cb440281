/*
 * Loads id-to-text maps from strings files and answers lookups from two layers: the language
 * override first, then the English base. The constructor fills the base once, and a language
 * switch replaces just the override, so an id missing from a translation still shows its English
 * text. A language name becomes part of a file path after it has matched the list gathered from
 * both folders. The free functions at the end work on one lazily made table, whose language source
 * has to be set before its first use.
 */
#include "core/StringsTable.h"

#include "core/DirectoryWalker.h"
#include "core/FileUtilities.h"
#include "core/Log.h"
#include "core/Singletons.h"

#include <algorithm>
#include <cwctype>

namespace core {

using platform::WString;
using platform::WStringView;

namespace {

const WString kEnglish = u"English";
const WString kStringsSuffix = u"Strings.txt";

bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n';
}

} // namespace

void ParseStringsFile(WStringView text, StringsMap& map) {
    // A byte-order mark left by a UTF-8 editor is not part of the first id.
    if (!text.empty() && text.front() == u'\uFEFF')
        text.remove_prefix(1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsLineEnd(text[end]))
            ++end;
        WStringView line = text.substr(pos, end - pos);
        // Steps over one line-end character, so CR LF yields an extra empty line that the blank
        // check below drops. At the end of the text pos becomes size + 1 and the loop stops.
        pos = end + 1;

        size_t start = 0;
        while (start < line.size() && std::iswspace(static_cast<wint_t>(line[start])))
            ++start;
        if (start == line.size() || line[start] == u';' || line[start] == u'*')
            continue;
        const size_t equals = line.find(u'=', start);
        if (equals == WStringView::npos)
            continue;
        // The line "  ok =a=b" gives the id "ok " and the text "a=b", since the first "=" splits.
        // emplace leaves an id that is already present untouched.
        map.emplace(WString(line.substr(start, equals - start)), WString(line.substr(equals + 1)));
    }
}

StringsTable::StringsTable(StringsTableSettings settings) : m_settings(std::move(settings)) {
    if (!m_settings.uiDir.empty())
        LoadStringsFile(m_settings.uiDir + u"English" + kStringsSuffix, m_base);
    if (!platform::EqualsNoCase(m_settings.currentLanguage, kEnglish))
        LoadLanguageFile(m_settings.currentLanguage);
}

bool StringsTable::LoadStringsFile(const WString& path, StringsMap& map) {
    WString text;
    if (FAILED(LoadTextFile(path, text)))
        return false;
    ParseStringsFile(text, map);
    return true;
}

const WString& StringsTable::GetText(WStringView id) const {
    // The result is a reference, so a missing id needs an empty string that outlives the call.
    // References into the override map end when a language switch clears it.
    static const WString empty;
    const WString key(id);
    if (!m_override.empty()) {
        auto it = m_override.find(key);
        if (it != m_override.end())
            return it->second;
    }
    auto it = m_base.find(key);
    return it != m_base.end() ? it->second : empty;
}

// The comparison is exact in case. The default language passes even without a file, because
// ListLanguageFiles adds it.
bool StringsTable::IsKnownLanguage(const WString& language) const {
    std::vector<WString> names;
    ListLanguageFiles(names);
    return std::find(names.begin(), names.end(), language) != names.end();
}

void StringsTable::LoadLanguageFile(const WString& language) {
    m_override.clear();
    // The name becomes part of a file path: only the names of files that are really there are taken.
    if (!IsKnownLanguage(language)) {
        VYN_LOG("Unknown language \"" << platform::ToUtf8(language) << "\", using English texts");
        return;
    }
    const WString fileName = language + kStringsSuffix;
    WString path;
    if (!m_settings.uiDir.empty() && FileExists(m_settings.uiDir + fileName))
        path = m_settings.uiDir + fileName;
    else if (FileExists(m_settings.processDir + fileName))
        path = m_settings.processDir + fileName;
    if (!path.empty())
        LoadStringsFile(path, m_override);
    // Without a file the default language would come from built-in strings; this build carries none, so
    // the English texts show.
}

void StringsTable::SwitchLanguage(const WString& language) {
    m_override.clear();
    if (!platform::EqualsNoCase(language, kEnglish))
        LoadLanguageFile(language);
}

void StringsTable::ListLanguageFiles(std::vector<WString>& names) const {
    names.clear();
    const size_t suffixLength = kStringsSuffix.size();
    for (const WString* folder : {&m_settings.uiDir, &m_settings.processDir}) {
        if (folder->empty())
            continue;
        try {
            for (DirectoryWalker walker(*folder, u"*" + kStringsSuffix, false); walker.HasResult();
                 walker.Advance()) {
                const WString& name = walker.GetFileName();
                // "GermanStrings.txt" becomes "German"; a file named just "Strings.txt" has no
                // language part and is passed over.
                if (name.size() > suffixLength)
                    names.push_back(name.substr(0, name.size() - suffixLength));
            }
        } catch (const DirectoryWalkerError&) {
            // An unreadable folder contributes nothing.
        }
    }
    if (std::find(names.begin(), names.end(), m_settings.defaultLanguage) == names.end())
        names.push_back(m_settings.defaultLanguage);
    std::sort(names.begin(), names.end());
}

void StringsTable::ReapplyAllTexts() {
    for (auto& list : m_elements) {
        // A copy, so that an element may unregister itself while it is re-applied.
        const std::vector<LocalizedElement*> elements = list;
        for (LocalizedElement* element : elements)
            element->ReapplyText();
    }
    if (m_languageChanged)
        m_languageChanged();
}

void StringsTable::RegisterElement(LocalizedElement_Type type, LocalizedElement* element) {
    if (element)
        m_elements[type].push_back(element);
}

void StringsTable::UnregisterElement(LocalizedElement_Type type, LocalizedElement* element) {
    // The type has to be the one used when registering, as just that list is searched. All entries
    // for the element go, even if it was registered twice.
    auto& list = m_elements[type];
    list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

namespace {

StringsTable* g_stringsTable = nullptr;
std::function<void(WString&, WString&)> g_languageSource;

} // namespace

void SetStringsLanguageSource(std::function<void(WString& current, WString& fallback)> source) {
    // Read once, while the table is being made; a source set later has no effect on a table that
    // already exists.
    g_languageSource = std::move(source);
}

StringsTable& GetStringsTable() {
    if (!g_stringsTable) {
        StringsTableSettings settings;
        settings.uiDir = GetUIDir();
        settings.processDir = GetProcessDir();
        if (g_languageSource)
            g_languageSource(settings.currentLanguage, settings.defaultLanguage);
        g_stringsTable = new StringsTable(std::move(settings));
        // Nulling the pointer lets the callback run twice without a double delete, and a later
        // GetStringsTable then builds a new table.
        SingletonObjectRegistry::RegisterObject([] {
            delete g_stringsTable;
            g_stringsTable = nullptr;
        });
    }
    return *g_stringsTable;
}

void SetLanguage(const WString& language) {
    StringsTable& table = GetStringsTable();
    // The override map must be replaced before the elements ask again, or they would show the
    // previous language.
    table.SwitchLanguage(language);
    table.ReapplyAllTexts();
}

void ListLanguageFiles(std::vector<WString>& names) {
    GetStringsTable().ListLanguageFiles(names);
}

} // namespace core
