#include "factory/FactoryStateText.h"

#include "document/ObjectList.h"
#include "factory/FactoryInputs.h"
#include "factory/FactoryRegistry.h"
#include "factory/GeometryFactoryBase.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/GeomObjectBase.h"
#include "geometry/List.h"
#include "geometry/ObjectKinds.h"
#include "geometry/ScriptValueObjects.h"

#include <sstream>

using platform::WString;
using platform::WStringView;

std::wstring ToStreamText(WStringView text) {
    return std::wstring(text.begin(), text.end());
}

WString FromStreamText(const std::wstring& text) {
    WString out;
    out.reserve(text.size());
    for (wchar_t c : text)
        out.push_back(static_cast<char16_t>(c));
    return out;
}

namespace {

void Check(std::wistream& in) {
    if (!in)
        throw serialize_error();
}

WString BStrText(BSTR text) {
    return WString(BStrView(text));
}

GeomObjectBase* ObjectOf(const Variant& value) {
    auto object = QueryAs<IVynGeomObject>(value.punkVal);
    return object ? GetGeomObjectBaseOf(object.Get()) : nullptr;
}

std::uint32_t ReadUnsigned(std::wistream& in) {
    std::uint64_t value = 0;
    in >> value;
    Check(in);
    if (value > 0xFFFFFFFFu)
        throw serialize_error();
    return static_cast<std::uint32_t>(value);
}

bool ReadBit(std::wistream& in) {
    int value = -1;
    in >> value;
    Check(in);
    if (value != 0 && value != 1)
        throw serialize_error();
    return value == 1;
}

} // namespace

bool WriteFactoryInputText(IVynGeometryFactoryInput* input, std::wostream& out,
                           const std::vector<GeomObjectBase*>* overrides) {
    std::int32_t type = 0;
    BSTR rawName = nullptr;
    Variant value;
    if (!input || FAILED(input->get_Type(&type)) || FAILED(input->get_name(&rawName)) ||
        FAILED(input->getValue(&value))) {
        SysFreeString(rawName);
        return false;
    }
    WString name = BStrText(rawName);
    SysFreeString(rawName);
    out << ToStreamText(FactoryInputTypeName(type)) << L' ';
    WriteLengthPrefixedString(out, name);
    switch (type) {
    case FactoryInput_Point: {
        auto point = QueryAs<IVynPoint>(value.punkVal);
        Point3d p;
        if (!point || FAILED(point->get(&p.x, &p.y, &p.z)))
            return false;
        WritePointText(out, p);
        return true;
    }
    case FactoryInput_CoordinateFrame: {
        auto frame = QueryAs<IVynCoordinateFrame>(value.punkVal);
        Point3d o, x, y;
        if (!frame || FAILED(frame->get(&o.x, &o.y, &o.z, &x.x, &x.y, &x.z, &y.x, &y.y, &y.z)))
            return false;
        WritePointText(out, o);
        out << L' ';
        WritePointText(out, x);
        out << L' ';
        WritePointText(out, y);
        return true;
    }
    case FactoryInput_Bool:
        out << (value.vt == VT_BOOL && value.boolVal ? L'1' : L'0');
        return value.vt == VT_BOOL;
    case FactoryInput_Double:
        if (value.vt != VT_R8)
            return false;
        WriteDoubleText(out, value.dblVal);
        return true;
    case FactoryInput_Int:
        if (value.vt != VT_I4)
            return false;
        out << value.lVal;
        return true;
    case FactoryInput_String:
        if (value.vt == VT_BSTR && value.bstrVal)
            WriteLengthPrefixedString(out, value.StringView());
        return value.vt == VT_BSTR;
    case FactoryInput_Object: {
        GeomObjectBase* object = overrides && overrides->size() == 1 ? overrides->front() : ObjectOf(value);
        WriteObjectIdText(out, object);
        return true;
    }
    case FactoryInput_ObjectList: {
        std::vector<GeomObjectBase*> objects;
        if (overrides) {
            objects = *overrides;
        } else if (auto list = QueryAs<IVynObjectList>(value.punkVal)) {
            std::int32_t n = 0;
            list->get_length(&n);
            for (std::int32_t i = 0; i < n; ++i) {
                ComPtr<IVynGeomObject> item;
                if (SUCCEEDED(list->item(i, &item)) && item)
                    objects.push_back(GetGeomObjectBaseOf(item.Get()));
            }
        }
        out << objects.size();
        for (GeomObjectBase* object : objects) {
            out << L' ';
            WriteObjectIdText(out, object);
        }
        return true;
    }
    case FactoryInput_List: {
        auto list = QueryAs<IVynList>(value.punkVal);
        std::int32_t n = 0;
        if (list)
            list->get_length(&n);
        out << n;
        if (n == 0)
            return true;
        Variant first;
        list->item(0, &first);
        if ((first.vt == VT_DISPATCH || first.vt == VT_UNKNOWN) &&
            QueryAs<IVynCurveOrientation>(first.punkVal)) {
            out << L" curveorientation";
            for (std::int32_t i = 0; i < n; ++i) {
                Variant item;
                list->item(i, &item);
                auto orientation = (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN)
                                       ? QueryAs<IVynCurveOrientation>(item.punkVal)
                                       : nullptr;
                VARIANT_BOOL flipped = VARIANT_FALSE;
                double seam = 0;
                if (orientation) {
                    orientation->get_flipped(&flipped);
                    orientation->get_seam(&seam);
                }
                out << (flipped ? L" 1 " : L" 0 ");
                WriteDoubleText(out, seam);
            }
            return true;
        }
        if (first.vt == VT_BOOL) {
            out << L" bool";
            for (std::int32_t i = 0; i < n; ++i) {
                Variant item;
                list->item(i, &item);
                out << (item.vt == VT_BOOL && item.boolVal ? L" 1" : L" 0");
            }
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void WriteFactoryState(IVynGeometryFactory* factory, std::wostream& out,
                       const std::vector<GeomObjectBase*>* overrides) {
    BSTR rawName = nullptr;
    factory->get_name(&rawName);
    WriteLengthPrefixedString(out, BStrView(rawName));
    SysFreeString(rawName);
    out << L" V1\n";
    std::vector<ComPtr<IVynGeometryFactoryInput>> kept;
    std::uint32_t count = 0;
    factory->get_numInputs(&count);
    for (std::uint32_t i = 0; i < count; ++i) {
        ComPtr<IVynGeometryFactoryInput> input;
        Variant value;
        if (SUCCEEDED(factory->getInput(i, &input)) && input && SUCCEEDED(input->getValue(&value)))
            kept.push_back(input);
    }
    out << kept.size() << L'\n';
    for (const auto& input : kept) {
        std::wostringstream text;
        WriteFactoryInputText(input.Get(), text, overrides);
        WriteLengthPrefixedString(out, FromStreamText(text.str()));
        out << L'\n';
    }
}

WString FactoryStateText(IVynGeometryFactory* factory, const std::vector<GeomObjectBase*>* overrides) {
    std::wostringstream out;
    WriteFactoryState(factory, out, overrides);
    return FromStreamText(out.str());
}

bool ReadFactoryStateHeader(std::wistream& in, WString& name, std::uint32_t& version, std::uint32_t& count) {
    try {
        ReadCountedString(in, name);
        in.get(); // the blank
        if (in.get() != L'V')
            return false;
        version = ReadUnsigned(in);
        count = ReadUnsigned(in);
    } catch (const serialize_error&) {
        return false;
    }
    return in.good();
}

int ReadFactoryInputText(std::wistream& in, const ObjectIdMap* map, IVynGeometryFactoryInput** input,
                         std::set<GUID>* ids) {
    if (input)
        *input = nullptr;
    std::wstring word;
    in >> word;
    Check(in);
    const FactoryInput_Type type = FactoryInputTypeFromName(FromStreamText(word));
    if (type == FactoryInput_Unknown)
        throw serialize_error();
    WString name;
    ReadCountedString(in, name);
    const bool make = input != nullptr;
    bool missing = false;
    // Reads one id; when inputs are made the object is looked up (map, then document).
    auto readId = [&](ComPtr<IVynGeomObject>& object) {
        GUID id;
        IVynGeomObject* found = nullptr;
        int r = ReadObjectIdText(in, map, make ? &found : nullptr, &id);
        object = ComPtr<IVynGeomObject>::Attach(found);
        if (ids)
            ids->insert(id);
        if (r == 2)
            missing = true;
    };
    Variant value;
    switch (type) {
    case FactoryInput_Point: {
        Point3d p = ReadPointText(in);
        if (make) {
            ComPtr<IVynPoint> point;
            if (SUCCEEDED(CreateScriptPoint(p, &point)))
                value = Variant::Dispatch(point.Get());
        }
        break;
    }
    case FactoryInput_CoordinateFrame: {
        Point3d o = ReadPointText(in), x = ReadPointText(in), y = ReadPointText(in);
        if (make) {
            ComPtr<IVynCoordinateFrame> frame;
            if (SUCCEEDED(CreateScriptCoordinateFrame(ParamPlane(o, x, y), &frame)))
                value = Variant::Dispatch(frame.Get());
        }
        break;
    }
    case FactoryInput_Bool:
        value = Variant::Bool(ReadBit(in));
        break;
    case FactoryInput_Double:
        value = Variant::Double(ReadDoubleText(in));
        break;
    case FactoryInput_Int: {
        std::int32_t v = 0;
        in >> v;
        Check(in);
        value = Variant::Int(v);
        break;
    }
    case FactoryInput_String: {
        WString text;
        // A string that was null is written as nothing: the input text ends after the name.
        if (in.peek() != std::wistream::traits_type::eof())
            ReadCountedString(in, text);
        value = Variant::String(text);
        break;
    }
    case FactoryInput_Object: {
        ComPtr<IVynGeomObject> object;
        readId(object);
        if (make && object)
            value = Variant::Dispatch(object.Get());
        break;
    }
    case FactoryInput_ObjectList: {
        const std::uint32_t n = ReadUnsigned(in);
        ComPtr<ObjectList> list = make ? CreateObjectList() : nullptr;
        for (std::uint32_t i = 0; i < n; ++i) {
            ComPtr<IVynGeomObject> object;
            readId(object);
            if (list && object)
                list->Add(object.Get());
        }
        if (list)
            value = Variant::Dispatch(static_cast<IVynObjectList*>(list.Get()));
        break;
    }
    case FactoryInput_List: {
        const std::uint32_t n = ReadUnsigned(in);
        ComPtr<List> list = make ? CreateScriptList() : nullptr;
        if (n > 0) {
            std::wstring kind;
            in >> kind;
            Check(in);
            if (kind == L"curveorientation") {
                for (std::uint32_t i = 0; i < n; ++i) {
                    CurveOrientationData data;
                    data.flipped = ReadBit(in);
                    data.seam = ReadDoubleText(in);
                    if (list)
                        list->add(Variant::Dispatch(NewCurveOrientationObject(data).Get()));
                }
            } else if (kind == L"bool") {
                for (std::uint32_t i = 0; i < n; ++i) {
                    bool bit = ReadBit(in);
                    if (list)
                        list->add(Variant::Bool(bit));
                }
            } else {
                throw serialize_error();
            }
        }
        if (list)
            value = Variant::Dispatch(static_cast<IVynList*>(list.Get()));
        break;
    }
    default:
        throw serialize_error();
    }
    if (missing)
        return kStateTextMissingObject;
    if (!make)
        return kStateTextRead;
    ComPtr<IVynGeometryFactoryInput> made;
    if (FAILED(CreateInput(type, &made)) || !made)
        return kStateTextMalformed;
    BSTR bname = SysAllocString(WStringView(name));
    made->put_name(bname);
    SysFreeString(bname);
    if (!value.IsEmpty())
        made->setValue(value);
    *input = made.Detach();
    return kStateTextRead;
}

namespace {

// The next counted input text; false when its count cannot be read or the text is shorter than it.
bool ReadInputText(std::wistream& in, std::wstring& text) {
    try {
        WString counted;
        ReadCountedString(in, counted);
        text = ToStreamText(counted);
        return true;
    } catch (const serialize_error&) {
        return false;
    }
}

} // namespace

int ReadFactoryInputs(std::wistream& in, std::uint32_t count, const ObjectIdMap* map,
                      std::list<ComPtr<IVynGeometryFactoryInput>>& inputs) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::wstring text;
        if (!ReadInputText(in, text))
            return kStateTextMalformed;
        // Each input text is parsed on its own, so a damaged one cannot run into the next.
        std::wistringstream one(text);
        IVynGeometryFactoryInput* input = nullptr;
        int result = kStateTextRead;
        try {
            result = ReadFactoryInputText(one, map, &input, nullptr);
        } catch (const serialize_error&) {
            continue; // this input is skipped
        }
        ComPtr<IVynGeometryFactoryInput> held = ComPtr<IVynGeometryFactoryInput>::Attach(input);
        if (result == kStateTextMissingObject)
            return result;
        if (held)
            inputs.push_back(held);
    }
    return kStateTextRead;
}

int ReadFactoryState(std::wistream& in, const ObjectIdMap* map, IVynGeometryFactory** factory) {
    *factory = nullptr;
    WString name;
    std::uint32_t version = 0, count = 0;
    if (!ReadFactoryStateHeader(in, name, version, count))
        return kStateTextMalformed;
    std::list<ComPtr<IVynGeometryFactoryInput>> inputs;
    if (int r = ReadFactoryInputs(in, count, map, inputs); r != kStateTextRead)
        return r;
    // A name the registry does not know is a failure, not a success without a factory.
    if (FAILED(CreateFactory(name, &inputs, factory)) || !*factory)
        return kStateTextMalformed;
    return kStateTextRead;
}

int ReadFactoryStateInto(std::wistream& in, const ObjectIdMap* map, GeometryFactoryBase* factory) {
    WString name;
    std::uint32_t version = 0, count = 0;
    if (!ReadFactoryStateHeader(in, name, version, count))
        return kStateTextMalformed;
    std::list<ComPtr<IVynGeometryFactoryInput>> inputs;
    if (int r = ReadFactoryInputs(in, count, map, inputs); r != kStateTextRead)
        return r;
    factory->PopulateInputs(inputs);
    return kStateTextRead;
}

void CollectStateTextObjectIds(std::wistream& in, std::set<GUID>& ids) {
    WString name;
    std::uint32_t version = 0, count = 0;
    if (!ReadFactoryStateHeader(in, name, version, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::wstring text;
        if (!ReadInputText(in, text))
            return;
        std::wistringstream one(text);
        std::wstring word;
        one >> word;
        FactoryInput_Type type = FactoryInputTypeFromName(FromStreamText(word));
        if (type != FactoryInput_Object && type != FactoryInput_ObjectList)
            continue;
        std::wistringstream again(text);
        try {
            ReadFactoryInputText(again, nullptr, nullptr, &ids);
        } catch (const serialize_error&) {
        }
    }
}

void CollectStateTextObjectIds(WStringView text, std::set<GUID>& ids) {
    std::wistringstream in(ToStreamText(text));
    CollectStateTextObjectIds(in, ids);
}

namespace {

// Objects learn the ids of their history parents from their stored state texts through this reader.
const bool g_historyReaderInstalled = [] {
    SetHistoryTextReader([](WStringView text, std::set<GUID>& ids) { CollectStateTextObjectIds(text, ids); });
    return true;
}();

} // namespace
