#include "ui/controls/TextInputHost.h"

#include "com/MemberTableDispatch.h"
#include "core/CoordinateInput.h"
#include "core/ExpressionEvaluator.h"
#include "core/Log.h"
#include "core/NumberText.h"
#include "geometry/ScriptValueObjects.h"
#include "input/PointPicker.h"
#include "objectmodel/ObjectModel.h"
#include "objectmodel/UIObject.h"
#include "ui/BehaviorHost.h"
#include "ui/FlyoutWindow.h"
#include "ui/HtmlDialogWindow.h"
#include "ui/KeyboardFocusState.h"
#include "ui/UIWindow.h"
#include "ui/controls/ConstructionPlane.h"
#include "ui/controls/CoordinateInputs.h"
#include "ui/controls/InputBinding.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using platform::WString;
using platform::WStringView;

namespace {

WString TextOf(const Variant& v) {
    if (v.vt == VT_BSTR)
        return WString(v.StringView());
    Variant text;
    return VariantChangeType(&text, &v, VT_BSTR) == S_OK ? WString(text.StringView()) : WString();
}

double NumberOf(const Variant& v, double fallback = 0) {
    Variant n;
    return VariantChangeType(&n, &v, VT_R8) == S_OK ? n.dblVal : fallback;
}

bool FlagOf(const Variant& v) {
    Variant b;
    return VariantChangeType(&b, &v, VT_BOOL) == S_OK && b.boolVal != VARIANT_FALSE;
}

IDispatch* ObjectOf(const Variant& v) {
    return (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) ? v.pdispVal : nullptr;
}

const UISettings* Settings() {
    const UIObject* ui = GetUIObject();
    return ui ? &ui->Settings() : nullptr;
}

Variant NumberOrNull(bool ok, double value) {
    return ok && std::isfinite(value) ? Variant::Double(value) : Variant::Null();
}

// The view of a registered page loses the keyboard: keys go to its top-level window (and the router).
void BlurPage(WStringView url) {
    std::shared_ptr<UIWindow> window = FindUIWindowByUrlName(url);
    platform::html::HtmlView* view = window ? window->GetView() : nullptr;
    GtkWidget* widget = view ? view->GetWidget() : nullptr;
    GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
    if (top && GTK_IS_WINDOW(top) && gtk_widget_has_focus(widget))
        gtk_window_set_focus(GTK_WINDOW(top), nullptr);
}

class TextInputHost final : public MemberTableDispatch {
public:
    using Method = std::function<HRESULT(std::vector<Variant>& args, Variant& result)>;

    TextInputHost() {
        // The inputs a page's pass made ready, in one call that answers nothing (pages need not wait for
        // it): (top page URL, entries, behaviour…), the entries "token,autofocus,slot" for the behaviours in
        // their order, separated by blanks; autofocus 0 or 1, slot -1 none, 0 XYZ, 1 distance, 2 angle. The
        // token is the page's own text for the input, unique among the program's pages; an input registered
        // again under its token replaces the one before. Nothing is registered when an entry does not read
        // or a behaviour is missing.
        Add(u"registerInputs", [this](auto& args, Variant&) {
            if (args.size() < 2)
                return E_INVALIDARG;
            const std::vector<Entry> entries = ReadEntries(platform::ToUtf8(TextOf(args[1])));
            if (entries.empty() || entries.size() != args.size() - 2)
                return E_INVALIDARG;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!ObjectOf(args[i + 2]))
                    return E_INVALIDARG;
            const WString url = TextOf(args[0]);
            for (std::size_t i = 0; i < entries.size(); ++i)
                Register(entries[i], ObjectOf(args[i + 2]), url);
            return S_OK;
        });
        // Detached inputs (their tokens) leave the auto-focus list; coordinate inputs stay listed.
        Add(u"unregisterInput", [this](auto& args, Variant&) {
            for (const Variant& token : args)
                Unregister(TextOf(token));
            return S_OK;
        });
        // Plain numbers: a distance with units for coordinate fields, else the locale's number; an
        // operator prefix is never a plain number.
        Add(u"parseNumber", [](auto& args, Variant& result) {
            const WString text = args.empty() ? WString() : TextOf(args[0]);
            double value = 0;
            bool ok = !text.empty() && !HasOperatorPrefix(text);
            if (ok)
                ok = args.size() > 1 && FlagOf(args[1]) ? ParseDistance(text, value)
                                                        : ParseDouble(text, value);
            result = NumberOrNull(ok, value);
            return S_OK;
        });
        Add(u"evaluate", [](auto& args, Variant& result) {
            const WString text = args.empty() ? WString() : TextOf(args[0]);
            double value = args.size() > 1 ? NumberOf(args[1]) : 0;
            const bool ok = !text.empty() && EvaluateExpression(text, value);
            result = NumberOrNull(ok, value);
            return S_OK;
        });
        // (text, unsigned): a decimal integer of 32 bits, else null.
        Add(u"parseInteger", [](auto& args, Variant& result) {
            const WString text = args.empty() ? WString() : TextOf(args[0]);
            const bool isUnsigned = args.size() > 1 && FlagOf(args[1]);
            result = Variant::Null();
            if (text.empty())
                return S_OK;
            Variant converted;
            const Variant source = Variant::String(text);
            if (VariantChangeType(&converted, &source, VT_R8) != S_OK || !std::isfinite(converted.dblVal))
                return S_OK;
            const double rounded = std::nearbyint(converted.dblVal);
            if (isUnsigned ? (rounded < 0 || rounded > 4294967295.0)
                           : (rounded < -2147483648.0 || rounded > 2147483647.0))
                return S_OK;
            result = Variant::Double(rounded);
            return S_OK;
        });
        Add(u"formatNumber", [](auto& args, Variant& result) {
            result = Variant::String(FormatNumber(args.empty() ? 0 : NumberOf(args[0]),
                                                  args.size() > 1 ? int(NumberOf(args[1], -1)) : -1));
            return S_OK;
        });
        Add(u"formatDistance", [](auto& args, Variant& result) {
            result = Variant::String(FormatDistance(args.empty() ? 0 : NumberOf(args[0]), -1));
            return S_OK;
        });
        Add(u"formatPoint", [](auto& args, Variant& result) {
            if (args.size() < 3)
                return E_INVALIDARG;
            result =
                Variant::String(FormatPointText({NumberOf(args[0]), NumberOf(args[1]), NumberOf(args[2])}));
            return S_OK;
        });
        // The point a point text stands for, in world coordinates, as a script point; null when none.
        Add(u"readPoint", [](auto& args, Variant& result) {
            BasePoint3D<double> p;
            result = Variant::Null();
            if (args.empty() || !ReadPointText(TextOf(args[0]), p))
                return S_OK;
            ComPtr<IDispatch> point;
            if (SUCCEEDED(CreateScriptPointDispatch(p, &point)))
                result = Variant::Dispatch(point.Get());
            return S_OK;
        });
        // Whether a point text reads as a point (ParseCoordinates of the text as shown).
        Add(u"isPointText", [](auto& args, Variant& result) {
            BasePoint3D<double> p;
            result = Variant::Bool(!args.empty() && ReadPointText(TextOf(args[0]), p));
            return S_OK;
        });
        // The XYZ field's commit: the typed text is applied once the page's call has returned.
        Add(u"commitPointText", [](auto& args, Variant&) {
            auto* text = new WString(args.empty() ? WString() : TextOf(args[0]));
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    ParsePointText(*static_cast<WString*>(data));
                    return G_SOURCE_REMOVE;
                },
                text, [](gpointer data) { delete static_cast<WString*>(data); });
            return S_OK;
        });
        // A committed distance or angle field: the picker's constraint (else held for the next picker).
        Add(u"setTypedDistance", [](auto& args, Variant&) {
            if (!args.empty())
                SetTypedDistance(NumberOf(args[0]));
            return S_OK;
        });
        Add(u"setTypedAngle", [](auto& args, Variant&) {
            if (!args.empty())
                SetTypedAngle(NumberOf(args[0]));
            return S_OK;
        });
        Add(u"isPointPickerActive", [](auto&, Variant& result) {
            result = Variant::Bool(PointPicker::GetActive() != nullptr);
            return S_OK;
        });
        Add(u"setPickerTypedInput", [](auto& args, Variant&) {
            if (PointPicker* picker = PointPicker::GetActive())
                picker->receivingTypedInput = !args.empty() && FlagOf(args[0]);
            return S_OK;
        });
        Add(u"isEnterKey", [](auto& args, Variant& result) {
            result = Variant::Bool(!args.empty() && IsEnterKey(std::uint32_t(NumberOf(args[0]))));
            return S_OK;
        });
        Add(u"disableNumericInputFlyout", [](auto&, Variant& result) {
            const UISettings* settings = Settings();
            result = Variant::Bool(settings && settings->disableNumericInputFlyout);
            return S_OK;
        });
        Add(u"decimalPoint", [](auto&, Variant& result) {
            result = Variant::String(WString(1, GetDecimalSeparator()));
            return S_OK;
        });
        Add(u"isDialogEnabled", [](auto&, Variant& result) {
            result = Variant::Bool(FindEnabledDialog() != nullptr);
            return S_OK;
        });
        // (page, left, top, right, bottom in the top page's pixels, placement, owner control, top page URL):
        // the entry flyout below (or above) the field; an object with "close", or null.
        Add(u"createFlyout", [](auto& args, Variant& result) {
            result = Variant::Null();
            if (args.size() < 8)
                return E_INVALIDARG;
            std::shared_ptr<UIWindow> window = FindUIWindowByUrlName(TextOf(args[7]));
            int ox = 0, oy = 0;
            if (!window || !window->GetScreenOrigin(ox, oy))
                return S_OK;
            const platform::Rect anchor{ox + int(NumberOf(args[1])), oy + int(NumberOf(args[2])),
                                        ox + int(NumberOf(args[3])), oy + int(NumberOf(args[4]))};
            ComPtr<FlyoutWindow> flyout =
                CreateFlyout(platform::GetRootWindow(window->GetHwnd()), TextOf(args[0]), anchor,
                             int(NumberOf(args[5], 1)), ObjectOf(args[6]), FlyoutFocus::KeepOwnerFocus);
            if (!flyout)
                return S_OK;
            ComPtr<MemberTableDispatch> handle = MakeCom<MemberTableDispatch>();
            handle->Add(u"close", DISPATCH_METHOD, [flyout](std::vector<Variant>&, Variant*, WORD) {
                flyout->Close();
                return S_OK;
            });
            result = Variant::Dispatch(handle.Get());
            return S_OK;
        });
        // The page's view gives the keyboard back to its window.
        Add(u"focusMainWindow", [](auto& args, Variant&) {
            BlurPage(args.empty() ? WString() : TextOf(args[0]));
            return S_OK;
        });
    }

private:
    struct Registered {
        ComPtr<PageTextInput> input;
        bool coordinate = false;
    };

    struct Entry {
        WString token;
        bool autofocus = false;
        int slot = -1;
    };
    // "token,autofocus,slot" entries separated by blanks; none when one does not read.
    static std::vector<Entry> ReadEntries(const std::string& text) {
        std::vector<Entry> entries;
        std::istringstream in(text);
        std::string item;
        while (in >> item) {
            const std::size_t first = item.find(','), second = item.find(',', first + 1);
            if (first == 0 || first == std::string::npos || second == std::string::npos)
                return {};
            const std::string flag = item.substr(first + 1, second - first - 1);
            const std::string slot = item.substr(second + 1);
            if ((flag != "0" && flag != "1") || (slot != "-1" && slot != "0" && slot != "1" && slot != "2"))
                return {};
            entries.push_back({platform::FromUtf8(item.substr(0, first)), flag == "1", std::stoi(slot)});
        }
        return entries;
    }
    // The page's input joins the list under the entry's token.
    void Register(const Entry& entry, IDispatch* behavior, const WString& url) {
        Unregister(entry.token);
        ComPtr<PageTextInput> input = MakeCom<PageTextInput>(behavior, url);
        m_inputs[entry.token] = Registered{input, entry.slot >= 0};
        if (entry.autofocus)
            GetKeyboardFocusState().autoFocusList.push_back(ComPtr<IUnknown>(input.Get()));
        if (entry.slot >= 0)
            SetActiveCoordinateInput(CoordinateInputSlot(entry.slot), input);
    }
    void Unregister(const WString& token) {
        const auto found = m_inputs.find(token);
        if (found == m_inputs.end())
            return;
        Registered entry = found->second;
        m_inputs.erase(found);
        if (!entry.coordinate) {
            auto& list = GetKeyboardFocusState().autoFocusList;
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const ComPtr<IUnknown>& e) { return e.Get() == entry.input.Get(); }),
                list.end());
        }
    }

    void Add(const std::u16string& name, Method method) {
        MemberTableDispatch::Add(
            name, DISPATCH_METHOD,
            [method = std::move(method)](std::vector<Variant>& args, Variant* result, WORD) {
                Variant value;
                const HRESULT hr = method(args, value);
                if (result)
                    *result = std::move(value);
                return hr;
            });
    }

    std::map<WString, Registered> m_inputs; // by the pages' tokens
};

} // namespace

IDispatch* GetTextInputHost() {
    static ComPtr<TextInputHost>* host = new ComPtr<TextInputHost>(MakeCom<TextInputHost>());
    return host->Get();
}

void InstallTextInputs() {
    AddBehaviorHostService("textInputs", ComPtr<IDispatch>(GetTextInputHost()));
    InstallCoordinateInputHooks();
    InstallConstructionPlaneHooks();
    InstallInputBinding();
}
