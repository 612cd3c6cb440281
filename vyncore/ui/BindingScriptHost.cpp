#include "ui/BindingScriptHost.h"

#include "core/Singletons.h"
#include "factory/ScriptEngine.h"
#include "objectmodel/ObjectModel.h"
#include "platform/html/HtmlHost.h"

#include <memory>

namespace {

class BindingScriptHost final : public ScriptSite {
public:
    ComPtr<IDispatch> GlobalObject() {
        if (!m_engine) {
            // A script context made before the first page view stalls the page engine; the host makes
            // that view when it starts (nothing happens without a display).
            platform::html::GetHtmlHost();
            m_engine = CreateScriptEngine(CLSID_JScript);
            if (!m_engine)
                return nullptr;
            m_engine->SetScriptSite(this);
            m_engine->AddNamedItem(u"vyn");
            // An expression that loops forever must not hang the window.
            m_engine->SetTimeLimit(2);
        }
        IDispatch* global = nullptr;
        if (FAILED(m_engine->GetScriptDispatch(&global)))
            return nullptr;
        return ComPtr<IDispatch>::Attach(global);
    }
    void Close() {
        if (m_engine)
            m_engine->Close();
        m_engine.reset();
    }

    HRESULT GetItemInfo(platform::WStringView name, IUnknown** item) override {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (name != u"vyn")
            return TYPE_E_ELEMENTNOTFOUND;
        IDispatch* model = static_cast<IDispatch*>(GetObjectModel());
        if (!model)
            return TYPE_E_ELEMENTNOTFOUND;
        model->AddRef();
        *item = model;
        return S_OK;
    }
    // A binding whose expression fails keeps its target as it was; nothing is shown.
    void OnScriptError(const ScriptErrorInfo&) override {}

private:
    std::unique_ptr<ScriptEngine> m_engine;
};

BindingScriptHost* g_bindingHost = nullptr;

void DestroyBindingScriptHost() {
    if (g_bindingHost)
        g_bindingHost->Close();
    delete g_bindingHost;
    g_bindingHost = nullptr;
}

} // namespace

ComPtr<IDispatch> GetBindingScriptObject() {
    if (!g_bindingHost) {
        g_bindingHost = new BindingScriptHost;
        core::SingletonObjectRegistry::RegisterObject(DestroyBindingScriptHost);
    }
    return g_bindingHost->GlobalObject();
}
