/*
 * Carries out the script's command requests and keeps its options and the list of commands that
 * are not repeated. Work on commands goes through the shared hook table, and a request whose hook
 * is empty still answers S_OK; undo and redo go straight to the undo manager, and factories are
 * created here and then entered as active. Options live either in a map or in the settings file,
 * chosen per call. The list of names is held twice, as text for scripts and the file and as a set
 * for lookup, and both change together.
 */
#include "objectmodel/CommandObject.h"

#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "factory/CommandManager.h"
#include "factory/FactoryRegistry.h"

using platform::WString;
using platform::WStringView;

namespace {

const char16_t* const kCommands = u"Commands";
const char16_t* const kNonRepeatingCommands = u"NonRepeatingCommands";
const char16_t* const kDoNotRepeatShortcutKeys = u"DoNotRepeatShortcutKeys";
const char16_t* const kDefaultNonRepeating = u"delete undo redo";

bool IsSeparator(char16_t c) {
    return c == u' ' || c == u',' || c == u';';
}

bool CommandRunning() {
    CommandManager* manager = FindCommandManager();
    return manager && manager->IsCommandRunning();
}

} // namespace

// One table for the whole process, handed out by mutable reference so that its entries can be
// filled or cleared from elsewhere. Test an entry before calling it, as calling an empty
// std::function throws.
CommandObjectHooks& GetCommandObjectHooks() {
    static CommandObjectHooks hooks;
    return hooks;
}

// Walks the text once: skip separators, find the end of the name, store it. "delete, undo;;redo
// undo" gives the three names delete, redo and undo, since the set drops the repeat.
std::set<WString> SplitCommandNames(WStringView names) {
    std::set<WString> set;
    std::size_t i = 0;
    while (i < names.size()) {
        while (i < names.size() && IsSeparator(names[i]))
            ++i;
        std::size_t end = i;
        while (end < names.size() && !IsSeparator(names[end]))
            ++end;
        // Trailing separators leave end equal to i, and without this test an empty name would
        // enter the set.
        if (end > i)
            set.emplace(names.substr(i, end - i));
        i = end;
    }
    return set;
}

bool IsStorableOptionName(WStringView name) {
    if (name.empty() || platform::EqualsNoCase(name, kNonRepeatingCommands) ||
        platform::EqualsNoCase(name, kDoNotRepeatShortcutKeys))
        return false;
    if (name.front() == u' ' || name.back() == u' ' || name.front() == u';' || name.front() == u'[')
        return false;
    // Control characters, key and section marks, and anything beyond one byte are refused: é
    // (0xE9) passes, € (0x20AC) does not.
    for (char16_t c : name)
        if (c < 0x20 || c == 0x7f || c == u'=' || c == u'[' || c == u']' || c > 0xff)
            return false;
    return true;
}

// The file is kept by reference and must outlive this object, since getOption and setOption use it
// later. The set is split again at the end because SetDefaults built it from the default text.
CommandObject::CommandObject(const core::SettingsFile& file) : m_file(file) {
    SetDefaults();
    ReadSettingString(file, kCommands, kNonRepeatingCommands, m_nonRepeatingCommands);
    file.ReadBool(kCommands, kDoNotRepeatShortcutKeys, m_doNotRepeatShortcutKeys);
    m_nonRepeatingSet = SplitCommandNames(m_nonRepeatingCommands);
}

void CommandObject::SetDefaults() {
    m_nonRepeatingCommands = kDefaultNonRepeating;
    m_doNotRepeatShortcutKeys = false;
    m_nonRepeatingSet = SplitCommandNames(m_nonRepeatingCommands);
}

void CommandObject::WriteSettings(const core::SettingsFile& file) const {
    file.WriteString(kCommands, kNonRepeatingCommands, m_nonRepeatingCommands);
    file.WriteBool(kCommands, kDoNotRepeatShortcutKeys, m_doNotRepeatShortcutKeys);
}

HRESULT CommandObject::createFactory(BSTR factoryName, IVynGeometryFactory** factory) {
    if (!factory)
        return E_POINTER;
    *factory = nullptr;
    if (BStrView(factoryName).empty())
        return E_INVALIDARG;
    HRESULT hr = CreateFactory(BStrView(factoryName), nullptr, factory);
    if (FAILED(hr))
        return hr;
    // A success code without an object becomes E_FAIL, so S_OK from here means there is a factory,
    // and null never reaches the active list.
    if (!*factory)
        return E_FAIL;
    AddActiveFactory(*factory);
    return S_OK;
}

HRESULT CommandObject::execCommand(BSTR commandName) {
    if (!BStrView(commandName).empty() && GetCommandObjectHooks().execCommand)
        GetCommandObjectHooks().execCommand(BStrView(commandName));
    return S_OK;
}

HRESULT CommandObject::execCommandSet(BSTR commandSetName) {
    if (!BStrView(commandSetName).empty() && GetCommandObjectHooks().execCommandSet)
        GetCommandObjectHooks().execCommandSet(BStrView(commandSetName));
    return S_OK;
}

HRESULT CommandObject::cancel() {
    if (GetCommandObjectHooks().cancelCommand)
        GetCommandObjectHooks().cancelCommand(4);
    return S_OK;
}

HRESULT CommandObject::undo() {
    GetUndoManager().UndoCommand();
    return S_OK;
}

HRESULT CommandObject::redo() {
    GetUndoManager().RedoCommand();
    return S_OK;
}

// Takes effect only while a command runs; otherwise the call is ignored and still answers S_OK.
HRESULT CommandObject::setCommandSpecificUndo(VARIANT_BOOL on) {
    if (CommandRunning())
        GetUndoManager().SetCommandSpecificUndo(on != 0);
    return S_OK;
}

HRESULT CommandObject::registerCommandSpecificShortcutKey(BSTR shortcut) {
    if (BStrView(shortcut).empty())
        return E_INVALIDARG;
    if (GetCommandObjectHooks().registerCommandSpecificShortcutKey)
        GetCommandObjectHooks().registerCommandSpecificShortcutKey(BStrView(shortcut));
    return S_OK;
}

// Without fromIni the stored variant is copied with its type. The file holds only text, so the
// type is rebuilt: text that parses as yes or no becomes a bool, the rest a string.
HRESULT CommandObject::getOption(BSTR option, VARIANT_BOOL fromIni, Variant* value) {
    if (!value)
        return E_POINTER;
    value->Clear();
    const WStringView name = BStrView(option);
    if (name.empty())
        return E_INVALIDARG;
    if (!fromIni) {
        auto found = m_options.find(WString(name));
        if (found == m_options.end())
            return E_FAIL;
        return VariantCopy(value, &found->second);
    }
    WString text;
    if (!m_file.ReadString(kCommands, name, text))
        return E_FAIL;
    bool flag = false;
    if (core::ParseYesNo(text, flag))
        *value = Variant::Bool(flag);
    else
        *value = Variant::String(text);
    return S_OK;
}

HRESULT CommandObject::setOption(BSTR option, const Variant& value, VARIANT_BOOL toIni) {
    const WStringView name = BStrView(option);
    if (name.empty())
        return E_INVALIDARG;
    // Names kept in memory are not tested for storability, as they never become a file key.
    if (!toIni) {
        m_options[WString(name)] = value;
        return S_OK;
    }
    // A raw key "a=b", "x]" or one of the section's own keys would corrupt the section.
    if (!IsStorableOptionName(name))
        return E_INVALIDARG;
    if (value.vt == VT_BOOL) {
        m_file.WriteBool(kCommands, name, value.boolVal != 0);
        return S_OK;
    }
    // Other types are stored as their text, so the number 2.5 comes back from the file as a
    // string. A value with no text form, or an empty one, is refused and nothing is written.
    Variant text;
    if (FAILED(VariantChangeType(&text, &value, VT_BSTR)) || text.StringView().empty())
        return E_FAIL;
    m_file.WriteString(kCommands, name, text.StringView());
    return S_OK;
}

HRESULT CommandObject::getCommandLineParams(BSTR* params) {
    if (!params)
        return E_POINTER;
    *params = nullptr;
    WString text;
    const CommandObjectHooks& hooks = GetCommandObjectHooks();
    // No hook, no running command and empty text all give S_OK with a null BSTR, which by COM
    // convention reads as an empty string.
    if (!hooks.commandLineParams || !hooks.commandLineParams(text) || text.empty())
        return S_OK;
    *params = SysAllocString(text);
    return *params ? S_OK : E_POINTER;
}

HRESULT CommandObject::repeatLastCommand() {
    if (GetCommandObjectHooks().repeatLastCommand)
        GetCommandObjectHooks().repeatLastCommand();
    return S_OK;
}

HRESULT CommandObject::put_nonRepeatingCommands(BSTR names) {
    m_nonRepeatingCommands = WString(BStrView(names));
    m_nonRepeatingSet = SplitCommandNames(m_nonRepeatingCommands);
    return S_OK;
}

HRESULT CommandObject::get_nonRepeatingCommands(BSTR* names) {
    return GetStringOut(names, m_nonRepeatingCommands);
}

HRESULT CommandObject::get_lastCommandRevisionStart(std::uint32_t* revision) {
    const auto& source = GetCommandObjectHooks().lastCommandRevisionStart;
    // The 64-bit revision is cut to its low 32 bits: 0x100000005 is reported as 5. An empty hook
    // gives 0.
    return GetValueOut(revision, source ? static_cast<std::uint32_t>(source()) : 0u);
}

HRESULT CommandObject::get_lastCommandRevisionEnd(std::uint32_t* revision) {
    const auto& source = GetCommandObjectHooks().lastCommandRevisionEnd;
    return GetValueOut(revision, source ? static_cast<std::uint32_t>(source()) : 0u);
}

VYN_DESCRIBE_INTERFACE(IVynCommandOM) {
    using C = IVynCommandOM;
    b.At(1)
        .Method<&C::createFactory>(u"createFactory")
        .Method<&C::execCommand>(u"execCommand")
        .Method<&C::execCommandSet>(u"execCommandSet")
        .Method<&C::cancel>(u"cancel")
        .Method<&C::undo>(u"undo")
        .Method<&C::redo>(u"redo")
        .Method<&C::setCommandSpecificUndo>(u"setCommandSpecificUndo")
        .Method<&C::registerCommandSpecificShortcutKey>(u"registerCommandSpecificShortcutKey")
        .Method<&C::getOption>(u"getOption")
        .Default(1, Variant::Bool(false))
        .Method<&C::setOption>(u"setOption")
        .Default(2, Variant::Bool(false))
        .Method<&C::getCommandLineParams>(u"getCommandLineParams")
        .Method<&C::repeatLastCommand>(u"repeatLastCommand")
        .Property<&C::get_nonRepeatingCommands, &C::put_nonRepeatingCommands>(u"nonRepeatingCommands")
        .Bindable()
        .PropertyGet<&C::get_lastCommandRevisionStart>(u"lastCommandRevisionStart")
        .PropertyGet<&C::get_lastCommandRevisionEnd>(u"lastCommandRevisionEnd");
}
