// The component "command" of the root object: scripts create their factories through it, pages start
// commands, and scripts keep per-command options in memory or in section "Commands" of vyn.ini. It also
// holds the names of the commands that are never repeated.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "factory/MarshalMonitor.h"
#include "factory/VynIDispatchImpl.h"
#include "objectmodel/FactoryInterfaces.h"
#include "objectmodel/SettingsValues.h"

struct IVynCommandOM : IDispatch {
    static constexpr IID kIid = IID_IVynCommandOM;
    using InterfaceBase = IDispatch;
    virtual HRESULT createFactory(BSTR factoryName, IVynGeometryFactory** factory) = 0;
    virtual HRESULT execCommand(BSTR commandName) = 0;
    virtual HRESULT execCommandSet(BSTR commandSetName) = 0;
    virtual HRESULT cancel() = 0;
    virtual HRESULT undo() = 0;
    virtual HRESULT redo() = 0;
    virtual HRESULT setCommandSpecificUndo(VARIANT_BOOL on) = 0;
    virtual HRESULT registerCommandSpecificShortcutKey(BSTR shortcut) = 0;
    virtual HRESULT getOption(BSTR option, VARIANT_BOOL fromIni, Variant* value) = 0;
    virtual HRESULT setOption(BSTR option, const Variant& value, VARIANT_BOOL toIni) = 0;
    virtual HRESULT getCommandLineParams(BSTR* params) = 0;
    virtual HRESULT repeatLastCommand() = 0;
    virtual HRESULT put_nonRepeatingCommands(BSTR names) = 0;
    virtual HRESULT get_nonRepeatingCommands(BSTR* names) = 0;
    virtual HRESULT get_lastCommandRevisionStart(std::uint32_t* revision) = 0;
    virtual HRESULT get_lastCommandRevisionEnd(std::uint32_t* revision) = 0;
};

// What the command object asks of the command manager; it installs its entries when it exists. Empty
// entries do nothing.
struct CommandObjectHooks {
    std::function<void(platform::WStringView name)> execCommand;
    std::function<void(platform::WStringView name)> execCommandSet;
    std::function<void(std::int32_t reason)> cancelCommand;
    std::function<void()> repeatLastCommand;
    std::function<void(platform::WStringView key)> registerCommandSpecificShortcutKey;
    // The running command's parameter text; false when no command runs.
    std::function<bool(platform::WString& params)> commandLineParams;
    std::function<std::uint64_t()> lastCommandRevisionStart;
    std::function<std::uint64_t()> lastCommandRevisionEnd;
};
CommandObjectHooks& GetCommandObjectHooks();
// Fills the command object's hooks with the command manager's operations, and the manager's questions
// about repeating with the command object's settings (the object model does it when it starts).
void InstallCommandManagerHooks();
void UninstallCommandManagerHooks();

// The names split at blanks, commas and semicolons, empty names dropped.
std::set<platform::WString> SplitCommandNames(platform::WStringView names);
// True when the name can be a key of section "Commands": not one of the section's own keys (in any
// case), and nothing the INI engine would read back as another key or section.
bool IsStorableOptionName(platform::WStringView name);

class CommandObject final : public MarshalMonitor<VynIDispatchImpl<IVynCommandOM, IExternalConnection>>,
                            public SettingsNotifier {
public:
    explicit CommandObject(const core::SettingsFile& file);

    void SetDefaults();
    void WriteSettings(const core::SettingsFile& file) const;

    // What the command manager reads when a command starts: exact names.
    bool IsNonRepeating(platform::WStringView name) const {
        return m_nonRepeatingSet.count(platform::WString(name)) != 0;
    }
    const std::set<platform::WString>& NonRepeatingSet() const { return m_nonRepeatingSet; }
    bool DoNotRepeatShortcutKeys() const { return m_doNotRepeatShortcutKeys; }
    // The options kept in memory for the life of the program.
    const std::map<platform::WString, Variant>& Options() const { return m_options; }

    HRESULT createFactory(BSTR factoryName, IVynGeometryFactory** factory) override;
    HRESULT execCommand(BSTR commandName) override;
    HRESULT execCommandSet(BSTR commandSetName) override;
    HRESULT cancel() override;
    HRESULT undo() override;
    HRESULT redo() override;
    HRESULT setCommandSpecificUndo(VARIANT_BOOL on) override;
    HRESULT registerCommandSpecificShortcutKey(BSTR shortcut) override;
    HRESULT getOption(BSTR option, VARIANT_BOOL fromIni, Variant* value) override;
    HRESULT setOption(BSTR option, const Variant& value, VARIANT_BOOL toIni) override;
    HRESULT getCommandLineParams(BSTR* params) override;
    HRESULT repeatLastCommand() override;
    HRESULT put_nonRepeatingCommands(BSTR names) override;
    HRESULT get_nonRepeatingCommands(BSTR* names) override;
    HRESULT get_lastCommandRevisionStart(std::uint32_t* revision) override;
    HRESULT get_lastCommandRevisionEnd(std::uint32_t* revision) override;

private:
    const core::SettingsFile& m_file;
    platform::WString m_nonRepeatingCommands;
    std::set<platform::WString> m_nonRepeatingSet;
    bool m_doNotRepeatShortcutKeys = false;
    std::map<platform::WString, Variant> m_options;
};
