/*
 * Holds a factory's inputs, runs its computation and keeps the result in the document until it is
 * committed, cancelled or reset. Inputs sit in slots laid out by a descriptor table, and typed
 * readers hand their values to ProcessObjects. An update takes the last preview away, computes
 * here or hands the work to the factory process, then hides the replaced originals and adds the
 * new objects. Commit keeps the new objects and removes the originals, while reset and cancel undo
 * the preview. After construction Initialize has to run first, because it creates the slots.
 */
#include "factory/GeometryFactoryBase.h"

#include <algorithm>
#include <new>

#include "com/BStr.h"
#include "com/Variant.h"
#include "core/CrashReport.h"
#include "core/KernelContext.h"
#include "core/Log.h"
#include "core/ObjectStream.h"
#include "display/ViewportManager.h"
#include "document/GeometryDatabase.h"
#include "document/ObjectList.h"
#include "document/StyleList.h"
#include "document/UndoManager.h"
#include "factory/ActiveFactories.h"
#include "factory/AsyncUpdate.h"
#include "factory/WaitableObject.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/CurveHistory.h"
#include "geometry/CurveOrientationObject.h"
#include "geometry/Face.h"
#include "geometry/List.h"
#include "geometry/ObjectKinds.h"
#include "geometry/PickedPoint.h"
#include "geometry/PointObject.h"
#include "geometry/ScriptValueObjects.h"
#include "kernel/geom/IwBSplineCurve.h"

namespace {

// Null goes in and comes out as null, so callers can pass list entries without testing them first.
GeomObjectBase* BaseOf(IVynGeomObject* object) {
    return object ? GetGeomObjectBaseOf(object) : nullptr;
}

// Wraps a result list for a script caller. Entries without a GeomObjectBase behind them are
// skipped, so the list can be shorter than the vector, and an empty vector still gives a list
// object. Detach passes the reference to the caller, who has to release it.
HRESULT HandOutList(const GeomObjectVector& objects, IVynObjectList** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    std::vector<GeomObjectBase*> raw;
    raw.reserve(objects.size());
    for (const ComPtr<IVynGeomObject>& object : objects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            raw.push_back(base);
    ComPtr<ObjectList> list = CreateObjectListFromVector(raw);
    if (!list)
        return E_OUTOFMEMORY;
    *out = list.Detach();
    return S_OK;
}

// Compares by identity and by position. The same two objects in swapped order count as different,
// which makes update restore the old originals and hide the new ones again.
bool SameObjects(const GeomObjectVector& a, const GeomObjectVector& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Get() != b[i].Get())
            return false;
    return true;
}

// The object an input of the slot holds, as interface I (null when the slot is missing or empty, has no
// value or holds no such object).
template <class I> ComPtr<I> InputObjectAs(const GeometryFactoryBase& factory, std::uint32_t index) {
    // PeekInput is used instead of getInput so that reading a slot does not create its input as a
    // side effect.
    IVynGeometryFactoryInput* input = factory.PeekInput(index);
    Variant value;
    if (!input || FAILED(input->getValue(&value)) || value.vt != VT_DISPATCH || !value.pdispVal)
        return nullptr;
    return QueryAs<I>(value.pdispVal);
}

// The same as our own class C behind the interface.
template <class C, class I>
bool InputObjectAsClass(const GeometryFactoryBase& factory, std::uint32_t index, CComClassPtr<C>& out) {
    // An object that implements the interface but is not our class C fails the dynamic_cast and is
    // reported like an empty slot. The caller's pointer keeps its former value in that case.
    ComPtr<I> object = InputObjectAs<I>(factory, index);
    C* ours = object ? dynamic_cast<C*>(object.Get()) : nullptr;
    if (!ours)
        return false;
    out = ours;
    return true;
}

// Gives every sub-object (and, for a B-rep, every face and edge) the style index.
void SetStyleWithSubObjects(GeomObjectBase* object, std::int32_t style) {
    object->SetStyleIndex(style, true);
    for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
        sub->SetStyleIndex(style, false);
}

} // namespace

// Ready-made table for a factory whose single described input is an object list. The name is also
// the key under which PopulateInputs finds the slot.
const InputDescriptor kObjectListInputDescriptors[1] = {{FactoryInput_ObjectList, u"Objects"}};

GeometryFactoryBase::GeometryFactoryBase() = default;

GeometryFactoryBase::~GeometryFactoryBase() = default;

// ---- Inputs -------------------------------------------------------------------------------------------

void GeometryFactoryBase::Initialize(std::list<ComPtr<IVynGeometryFactoryInput>>* given) {
    inputDescriptions = nullptr;
    numInputDescriptions = 0;
    GetInputDescriptions(&inputDescriptions, &numInputDescriptions);
    // A missing table forces the count to zero, since getInput, PopulateInputs and
    // PrepareInputObjects index the table with nothing but the count as their guard.
    if (!inputDescriptions)
        numInputDescriptions = 0;
    // Described slots start as null pointers. getInput makes the input object when a slot is first
    // asked for, so code that walks the vector has to expect nulls.
    inputs.assign(numInputDescriptions, nullptr);
    if (given)
        PopulateInputs(*given);
}

// Returns a borrowed pointer, null for an index past the end and for a slot whose input was not
// made yet. It stays usable while the slot keeps its input, so a caller that may clear or replace
// the slot should take a reference.
IVynGeometryFactoryInput* GeometryFactoryBase::PeekInput(std::uint32_t index) const {
    return index < inputs.size() ? inputs[index].Get() : nullptr;
}

// The string is newly allocated, and by the COM rule the caller frees it with SysFreeString.
HRESULT GeometryFactoryBase::get_name(BSTR* name) {
    if (!name)
        return E_POINTER;
    *name = SysAllocString(GetName());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT GeometryFactoryBase::get_numInputs(std::uint32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<std::uint32_t>(inputs.size());
    return S_OK;
}

// Creates the input of a described slot on first use and names it from the table. A slot past the
// described ones has no descriptor to rebuild it from: with 3 described inputs and a cleared extra
// at index 3, the call returns E_INVALIDARG. On success the caller receives a reference of its
// own.
HRESULT GeometryFactoryBase::getInput(std::uint32_t index, IVynGeometryFactoryInput** input) {
    if (!input)
        return E_POINTER;
    *input = nullptr;
    if (index >= inputs.size())
        return E_INVALIDARG;
    if (!inputs[index]) {
        if (index >= numInputDescriptions)
            return E_INVALIDARG;
        const InputDescriptor& descriptor = inputDescriptions[index];
        ComPtr<IVynGeometryFactoryInput> created;
        HRESULT hr = CreateInput(descriptor.type, &created);
        if (FAILED(hr))
            return hr;
        // The name is what PopulateInputs matches on; an input without one would be treated as an
        // extra and appended behind the described slots.
        if (FactoryInputBase* base = GetFactoryInputBase(created.Get()))
            base->SetName(descriptor.name ? platform::WStringView(descriptor.name) : platform::WStringView());
        inputs[index] = created;
    }
    return inputs[index].CopyTo(input);
}

// Goes through getInput, so setting a value also creates the input of an empty described slot.
// Whether the value's type suits the input is decided by the input's own setValue, whose result is
// passed on.
HRESULT GeometryFactoryBase::setInput(std::uint32_t index, const Variant& value) {
    if (index >= inputs.size())
        return E_INVALIDARG;
    ComPtr<IVynGeometryFactoryInput> input;
    HRESULT hr = getInput(index, &input);
    if (FAILED(hr))
        return hr;
    return input->setValue(value);
}

// Appends to the list the slot already holds, so others that hold the same list object see the new
// item as well. If the slot is empty or holds something other than a list, a new list with this
// one item takes the place of the old value.
HRESULT GeometryFactoryBase::addToListInput(std::uint32_t index, const Variant& value) {
    if (index >= inputs.size())
        return E_INVALIDARG;
    ComPtr<IVynGeometryFactoryInput> input;
    HRESULT hr = getInput(index, &input);
    if (FAILED(hr))
        return hr;
    Variant current;
    if (SUCCEEDED(input->getValue(&current)) && current.vt == VT_DISPATCH && current.pdispVal) {
        if (ComPtr<IVynList> list = QueryAs<IVynList>(current.pdispVal)) {
            list->add(value);
            return S_OK;
        }
    }
    ComPtr<List> list = CreateScriptList();
    if (!list)
        return E_OUTOFMEMORY;
    list->add(value);
    return setInput(index, Variant::Dispatch(static_cast<IVynList*>(list.Get())));
}

// Drops the input object itself, not just its value, and keeps the slot so that later indexes do
// not shift. A described slot gets a fresh input at the next getInput.
HRESULT GeometryFactoryBase::clearInput(std::uint32_t index) {
    if (index >= inputs.size())
        return E_INVALIDARG;
    inputs[index].Reset();
    return S_OK;
}

HRESULT GeometryFactoryBase::createInput(BSTR typeName) {
    platform::WStringView name = BStrView(typeName);
    if (name.empty())
        return E_INVALIDARG;
    FactoryInput_Type type = FactoryInputTypeFromName(name);
    if (type == FactoryInput_Unknown)
        return E_INVALIDARG;
    return createInputType(type);
}

// Appends an extra input behind the described slots. It gets no name here, so its position is what
// identifies it, and removeLastInput can take it off again.
HRESULT GeometryFactoryBase::createInputType(std::int32_t type) {
    if (type == FactoryInput_Unknown)
        return E_INVALIDARG;
    ComPtr<IVynGeometryFactoryInput> created;
    HRESULT hr = CreateInput(type, &created);
    if (FAILED(hr))
        return hr;
    inputs.push_back(created);
    return S_OK;
}

// Stops at the described slots and reports success even when nothing was removed. With 3 described
// and 5 present, two calls bring the count to 3 and a third changes nothing.
HRESULT GeometryFactoryBase::removeLastInput() {
    if (inputs.size() > numInputDescriptions)
        inputs.pop_back();
    return S_OK;
}

// From here on the AddUI methods do nothing. UI objects already in the document stay until the
// next EraseUIObjects. calculate sets the same flag for the length of one computation and then
// puts back the value it found.
HRESULT GeometryFactoryBase::disableUIGeometry() {
    uiGeometryDisabled = true;
    return S_OK;
}

// While this is set, update returns S_OK before touching anything, so the last preview stays on
// show and the inputs can be changed several times without a recompute.
HRESULT GeometryFactoryBase::disableUpdate(VARIANT_BOOL disable) {
    updateDisabled = disable != 0;
    return S_OK;
}

// Merges a set of inputs by name and empties the given list. Earlier extras are dropped first.
// Named inputs go to their described slots, and a name the table does not know is discarded. Those
// without a name are appended in their given order, so with 2 described slots and 2 unnamed inputs
// the latter land at indexes 2 and 3.
void GeometryFactoryBase::PopulateInputs(std::list<ComPtr<IVynGeometryFactoryInput>>& given) {
    if (inputs.size() > numInputDescriptions)
        inputs.resize(numInputDescriptions);
    // emplace keeps the first entry, so if the table repeats a name, the lower index receives the
    // input.
    std::map<platform::WString, std::uint32_t> byName;
    for (std::uint32_t i = 0; i < numInputDescriptions; ++i)
        if (inputDescriptions[i].name && *inputDescriptions[i].name)
            byName.emplace(inputDescriptions[i].name, i);

    for (auto it = given.begin(); it != given.end();) {
        FactoryInputBase* input = GetFactoryInputBase(it->Get());
        // Entries left in the list by this test are the ones appended as extras after the loop.
        if (!input || input->GetName().empty()) {
            ++it;
            continue;
        }
        auto found = byName.find(input->GetName());
        if (found != byName.end() && found->second < inputs.size()) {
            ComPtr<IVynGeometryFactoryInput>& slot = inputs[found->second];
            // An empty slot takes over the given input object. A filled one receives the value
            // only if its two revisions agree, meaning it was not changed since an update last
            // marked it. A value set while a job was running therefore wins over the older value
            // merged in afterwards.
            if (!slot) {
                slot = *it;
            } else if (FactoryInputBase* own = GetFactoryInputBase(slot.Get());
                       own && own->GetUpdateRevision() == own->GetRevision()) {
                Variant value;
                if (SUCCEEDED((*it)->getValue(&value)))
                    slot->setValue(value);
            }
        }
        it = given.erase(it);
    }
    for (ComPtr<IVynGeometryFactoryInput>& rest : given)
        if (rest)
            inputs.push_back(rest);
    given.clear();
}

// Sets the mark that PopulateInputs compares with an input's revision. It is called when a job has
// been sent and at the end of update, the two moments at which the current values have been used.
void GeometryFactoryBase::SetInputUpdateRevision() {
    for (const ComPtr<IVynGeometryFactoryInput>& input : inputs)
        if (FactoryInputBase* base = GetFactoryInputBase(input.Get()))
            base->MarkUpdated();
}

bool GeometryFactoryBase::GetInputValue(std::uint32_t index, Variant& value) {
    IVynGeometryFactoryInput* input = PeekInput(index);
    return input && SUCCEEDED(input->getValue(&value));
}

// This reader and the ones for int and bool demand the exact variant type and convert nothing: an
// input holding the integer 3 is not a double here. On failure the output keeps its value, so
// callers can preset a default.
bool GeometryFactoryBase::GetDoubleInput(std::uint32_t index, double& out) {
    Variant value;
    if (!GetInputValue(index, value) || value.vt != VT_R8)
        return false;
    out = value.dblVal;
    return true;
}

bool GeometryFactoryBase::GetIntInput(std::uint32_t index, std::int32_t& out) {
    Variant value;
    if (!GetInputValue(index, value) || value.vt != VT_I4)
        return false;
    out = value.lVal;
    return true;
}

bool GeometryFactoryBase::GetBoolInput(std::uint32_t index, bool& out) {
    Variant value;
    if (!GetInputValue(index, value) || value.vt != VT_BOOL)
        return false;
    out = value.boolVal != 0;
    return true;
}

// Unlike the number readers, this one clears the output before reading, except for an index past
// the end. An empty string counts as not set and gives false.
bool GeometryFactoryBase::GetStringInput(std::uint32_t index, platform::WString& out) {
    if (index >= inputs.size())
        return false;
    out.clear();
    Variant value;
    if (!GetInputValue(index, value) || value.vt != VT_BSTR)
        return false;
    out.assign(value.StringView());
    return !out.empty();
}

bool GeometryFactoryBase::GetPointInput(std::uint32_t index, Point3d& out) {
    ComPtr<IVynPoint> point = InputObjectAs<IVynPoint>(*this, index);
    Point3d read;
    if (!point || FAILED(GetPointFromIVynPoint(point.Get(), &read)))
        return false;
    out = read;
    return true;
}

bool GeometryFactoryBase::GetPickedPointInput(std::uint32_t index, CComClassPtr<PickedPoint>& out) {
    return InputObjectAsClass<PickedPoint, IVynPickedPoint>(*this, index, out);
}

// The count is zeroed before anything can fail, so a loop over it is harmless even if the caller
// ignores the result. A negative count from the picked point is treated as a failure.
bool GeometryFactoryBase::GetNumOsnaps(std::uint32_t index, std::uint32_t& out) {
    out = 0;
    CComClassPtr<PickedPoint> picked;
    if (!GetPickedPointInput(index, picked))
        return false;
    std::int32_t count = 0;
    if (FAILED(picked->get_numOsnaps(&count)) || count < 0)
        return false;
    out = static_cast<std::uint32_t>(count);
    return true;
}

bool GeometryFactoryBase::GetOsnap(std::uint32_t index, std::uint32_t snap, IVynOsnap** out) {
    if (!out)
        return false;
    *out = nullptr;
    CComClassPtr<PickedPoint> picked;
    if (!GetPickedPointInput(index, picked))
        return false;
    return SUCCEEDED(picked->osnap(static_cast<std::int32_t>(snap), out)) && *out;
}

// Looks for a curve the pick lies on, preferring real geometry to construction lines. A
// construction line is remembered and the search goes on. If snap 0 has a construction line and
// snap 1 a curve, the curve is returned; if there are just construction lines, the last one found
// is returned.
bool GeometryFactoryBase::GetOnCurveOsnap(std::uint32_t index, ComPtr<IVynGeomObject>& object,
                                          double& parameter) {
    std::uint32_t count = 0;
    if (!GetNumOsnaps(index, count))
        return false;
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        ComPtr<IVynOsnap> snap;
        if (!GetOsnap(index, i, &snap))
            continue;
        VARIANT_BOOL onCurve = VARIANT_FALSE;
        if (FAILED(snap->get_isOnCurve(&onCurve)) || !onCurve)
            continue;
        // A snap can name two objects, each with its own parameter. Both sides are tried, and a
        // side whose object or parameter cannot be read is passed over.
        for (int side = 0; side < 2; ++side) {
            ComPtr<IVynGeomObject> candidate;
            double t = 0;
            HRESULT hr = side == 0 ? snap->get_object(&candidate) : snap->get_otherObject(&candidate);
            if (FAILED(hr) || !candidate)
                continue;
            if (FAILED(side == 0 ? snap->get_parameter(&t) : snap->get_otherParameter(&t)))
                continue;
            // Object and parameter are written together, after both have been read, so the caller
            // does not get the parameter of a different curve.
            object = candidate;
            parameter = t;
            found = true;
            if (!IsConstructionLineInterface(candidate.Get()))
                return true;
        }
    }
    return found;
}

bool GeometryFactoryBase::GetCoordinateFrameInput(std::uint32_t index, ParamPlane& out) {
    ComPtr<IVynCoordinateFrame> frame = InputObjectAs<IVynCoordinateFrame>(*this, index);
    ParamPlane read;
    if (!frame || FAILED(ScriptFrameToParamPlane(frame.Get(), &read)))
        return false;
    out = read;
    return true;
}

bool GeometryFactoryBase::GetObjectInput(std::uint32_t index, ComPtr<IVynGeomObject>& out) {
    ComPtr<IVynGeomObject> object = InputObjectAs<IVynGeomObject>(*this, index);
    if (!object)
        return false;
    out = object;
    return true;
}

// An object of another kind fails, even though the slot is filled. The output is assigned after
// the kind check, so a failed call leaves the caller's curve alone.
bool GeometryFactoryBase::GetCurveInput(std::uint32_t index, CComClassPtr<Curve>& out) {
    ComPtr<IVynGeomObject> object;
    if (!GetObjectInput(index, object))
        return false;
    Curve* curve = QueryKind<Curve>(object.Get());
    if (!curve)
        return false;
    out = curve;
    return true;
}

bool GeometryFactoryBase::GetObjectListInput(std::uint32_t index, CComClassPtr<ObjectList>& out) {
    return InputObjectAsClass<ObjectList, IVynObjectList>(*this, index, out);
}

bool GeometryFactoryBase::GetListInput(std::uint32_t index, CComClassPtr<List>& out) {
    return InputObjectAsClass<List, IVynList>(*this, index, out);
}

// The result tells whether the output holds records, not whether the input was read. If the slot
// has no list, records the caller put there before count and give true. The index is signed
// because a negative one stands for no such input.
bool GeometryFactoryBase::GetOrientationListInput(int index, std::vector<CurveOrientationData>& out) {
    CComClassPtr<List> list;
    if (index < 0 || !GetListInput(static_cast<std::uint32_t>(index), list))
        return !out.empty();
    OrientationDataFromList(list.Get(), out);
    return !out.empty();
}

bool GeometryFactoryBase::GetBoolListInput(std::uint32_t index, std::vector<bool>& out) {
    CComClassPtr<List> list;
    if (GetListInput(index, list))
        GetBoolListFromList(list.Get(), out);
    return !out.empty();
}

void GeometryFactoryBase::SetDoubleInput(std::uint32_t index, double value) {
    setInput(index, Variant::Double(value));
}

void GeometryFactoryBase::SetIntInput(std::uint32_t index, std::int32_t value) {
    setInput(index, Variant::Int(value));
}

void GeometryFactoryBase::SetBoolInput(std::uint32_t index, bool value) {
    setInput(index, Variant::Bool(value));
}

// The point has to be wrapped in a variant first. If that fails, the input keeps its previous
// value.
void GeometryFactoryBase::SetPointInput(std::uint32_t index, const Point3d& value) {
    Variant point;
    if (SUCCEEDED(PointToVariant(value, &point)))
        setInput(index, point);
}

void GeometryFactoryBase::SetCoordinateFrameInput(std::uint32_t index, const ParamPlane& value) {
    Variant frame;
    if (SUCCEEDED(CoordinateFrameToVariant(value, &frame)))
        setInput(index, frame);
}

// A null list is stored as a dispatch value without an object, which the typed readers report as
// missing. The cast to the interface happens inside the condition, so that the variant is given
// the IVynList pointer.
void GeometryFactoryBase::SetListInput(std::uint32_t index, List* value) {
    setInput(index, Variant::Dispatch(value ? static_cast<IVynList*>(value) : nullptr));
}

void GeometryFactoryBase::SetObjectListInput(std::uint32_t index, ObjectList* value) {
    setInput(index, Variant::Dispatch(value ? static_cast<IVynObjectList*>(value) : nullptr));
}

void GeometryFactoryBase::SetObjectListInput(std::uint32_t index, const CComClassPtr<ObjectList>& value) {
    SetObjectListInput(index, value.Get());
}

void GeometryFactoryBase::SetOrientationListInput(int index,
                                                  const std::vector<CurveOrientationData>& records) {
    if (index < 0)
        return;
    CComClassPtr<List> list;
    // When the lengths agree, the records are written into the orientation objects already in the
    // list, so a script holding one of them sees the change. Lists of different length were made
    // for other curves and are replaced below.
    if (GetListInput(static_cast<std::uint32_t>(index), list) && list->Items().size() == records.size()) {
        std::size_t i = 0;
        for (const Variant& item : list->Items()) {
            ComPtr<IVynCurveOrientation> orientation;
            if (SUCCEEDED(GetCurveOrientationFromVariant(item, &orientation)))
                if (auto* ours = dynamic_cast<CurveOrientationObject*>(orientation.Get()))
                    ours->SetData(records[i]);
            // Advances for items that could not be converted too; otherwise the records behind
            // such an item would go to the wrong curves.
            ++i;
        }
        return;
    }
    // No list, or one made for another set of curves: the records replace it.
    ComPtr<List> made = MakeOrientationList(records);
    if (made)
        SetListInput(static_cast<std::uint32_t>(index), made.Get());
}

// Gathers the objects named by object and object-list inputs, in slot order and without removing
// repeats. The pointers are borrowed. getInput is used here, so empty described slots receive
// their input objects during the walk.
void CollectFactoryInputObjects(GeometryFactoryBase* factory, std::vector<GeomObjectBase*>& out) {
    if (!factory)
        return;
    for (std::uint32_t i = 0; i < factory->inputs.size(); ++i) {
        ComPtr<IVynGeometryFactoryInput> input;
        if (FAILED(factory->getInput(i, &input)) || !input)
            continue;
        std::int32_t type = 0;
        input->get_Type(&type);
        if (type == FactoryInput_ObjectList) {
            CComClassPtr<ObjectList> list;
            if (factory->GetObjectListInput(i, list))
                list->CollectObjects(out);
        } else if (type == FactoryInput_Object) {
            ComPtr<IVynGeomObject> object;
            if (factory->GetObjectInput(i, object))
                if (GeomObjectBase* base = BaseOf(object.Get()))
                    out.push_back(base);
        }
    }
}

// ---- Result building ----------------------------------------------------------------------------------

void GeometryFactoryBase::AddCreatedObject(IVynGeomObject* object) {
    if (object)
        createdObjects.emplace_back(object);
}

void GeometryFactoryBase::AddOriginalObject(IVynGeomObject* object) {
    if (object)
        originalObjects.emplace_back(object);
}

void GeometryFactoryBase::AddUIObject(IVynGeomObject* object, bool notPickable) {
    if (uiGeometryDisabled || !object)
        return;
    // With a sink set, the object is handed to the sink's owner and neither enters the document
    // nor the list that EraseUIObjects clears. The hit-test setting is left alone in that case as
    // well.
    if (uiObjectSink) {
        uiObjectSink->emplace_back(object);
        return;
    }
    uiObjects.emplace_back(object);
    GeomObjectBase* base = BaseOf(object);
    if (!base)
        return;
    if (notPickable)
        base->SetHitTest(false);
    GetGeometryDatabase()->AddObject(base);
}

void GeometryFactoryBase::AddUIPoint(const Point3d& point) {
    if (uiGeometryDisabled)
        return;
    if (PointObject* made = CreatePointObject(point)) {
        ComPtr<IVynGeomObject> object(ToIVynGeomObject(made));
        AddUIObject(object.Get(), true);
    }
}

void GeometryFactoryBase::AddUILine(const Line3d& line) {
    AddUILine(line.start, line.end);
}

void GeometryFactoryBase::AddUILine(const Point3d& start, const Point3d& end) {
    // The limit is on the squared length, so lines shorter than 1e-12 are skipped. A length of
    // 1e-13 squares to 1e-26 and is dropped; 1e-11 squares to 1e-22 and is drawn.
    if (uiGeometryDisabled || VectorLengthSquared(end - start) < 1e-24)
        return;
    if (Curve* made = CreateLineObject(start, end)) {
        ComPtr<IVynGeomObject> object(ToIVynGeomObject(made));
        AddUIObject(object.Get(), true);
    }
}

// Shows a moved B-rep through a proxy instead of a computed object. The flag makes commit run
// update once more with previewing off, and makes DoEraseCreatedObjects remove the proxies from
// the database.
void GeometryFactoryBase::AddTransformProxy(GeomObjectBase* brep, const Matrix4d& pointMatrix,
                                            const Matrix4d& normalMatrix, bool selected) {
    GetGeometryDatabase()->AddBRepTransformProxy(brep, pointMatrix, normalMatrix, selected);
    transformProxiesInUse = true;
}

void GeometryFactoryBase::AddTransformProxy(GeomObjectBase* curve, const Matrix4d& matrix, bool selected) {
    GetGeometryDatabase()->AddCurveTransformProxy(curve, matrix, selected);
    transformProxiesInUse = true;
}

void GeometryFactoryBase::RelateObjects(GeomObjectBase* source, GeomObjectBase* result, Relation_Type kind) {
    RelateObjects(std::vector<GeomObjectBase*>{source}, std::vector<GeomObjectBase*>{result}, kind);
}

void GeometryFactoryBase::RelateObjects(GeomObjectBase* source, const std::vector<GeomObjectBase*>& results,
                                        Relation_Type kind) {
    RelateObjects(std::vector<GeomObjectBase*>{source}, results, kind);
}

void GeometryFactoryBase::RelateObjects(const std::vector<GeomObjectBase*>& sources, GeomObjectBase* result,
                                        Relation_Type kind) {
    RelateObjects(sources, std::vector<GeomObjectBase*>{result}, kind);
}

// The other overloads end here. Replacements are reported to the undo manager except in the
// compute process. The relation itself is stored in both processes and stays until the created
// objects are erased outside a history pass.
void GeometryFactoryBase::RelateObjects(const std::vector<GeomObjectBase*>& sources,
                                        const std::vector<GeomObjectBase*>& results, Relation_Type kind) {
    if (!core::IsComputeProcess() && (kind == Relation_Replaces || kind == Relation_ReplacesOneForOne))
        GetUndoManager().RecordReplacement(sources, results);
    if (kind == Relation_MadeFrom) {
        // Results made from sources get the first source's style if inheriting is switched on,
        // otherwise -1. With sources of style 4 and 7, each non-null result and its sub-objects
        // get 4.
        std::int32_t style = -1;
        if (!sources.empty() && sources.front() && GetGeneratedObjectsInheritStyle())
            style = sources.front()->GetStyleIndex();
        for (GeomObjectBase* result : results)
            if (result)
                SetStyleWithSubObjects(result, style);
    }
    relations.push_back(ObjectRelation{sources, results, kind});
}

// ---- Listeners ----------------------------------------------------------------------------------------

void GeometryFactoryBase::AttachNotify(IGeometryFactoryNotify* listener) {
    // The listener is not owned and has to detach before it goes away. Attaching it twice means
    // two calls per update, and one DetachNotify removes both entries.
    if (listener)
        notifyListeners.push_back(listener);
}

void GeometryFactoryBase::DetachNotify(IGeometryFactoryNotify* listener) {
    notifyListeners.erase(std::remove(notifyListeners.begin(), notifyListeners.end(), listener),
                          notifyListeners.end());
}

void GeometryFactoryBase::SetHitTestCreatedObjects(bool on) {
    for (const ComPtr<IVynGeomObject>& object : createdObjects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            base->SetHitTest(on);
    InvalidateHitTestMap();
}

// ---- Extra script members -----------------------------------------------------------------------------

HRESULT GeometryFactoryBase::GetIDsOfNamesHook(bool* handled, REFIID, const OLECHAR* const* names,
                                               std::uint32_t count, LCID, DISPID* dispids) {
    *handled = false;
    // A factory adds script members through its property table. A name is matched without regard
    // to case, and its id is the base id plus its table position, so the entry at index 2 becomes
    // kFirstDynamicDispId + 2. InvokeHook reverses this, which is why the table order must not
    // change while a script holds ids.
    const FactoryPropertyTable* table = GetPropertyTable();
    if (!table)
        return DISP_E_UNKNOWNNAME;
    if (!dispids)
        return E_POINTER;
    if (count != 1 || !names || !names[0])
        return DISP_E_UNKNOWNNAME;
    for (std::uint32_t i = 0; i < table->count; ++i) {
        if (platform::EqualsNoCase(table->entries[i].name, names[0])) {
            dispids[0] = kFirstDynamicDispId + static_cast<DISPID>(i);
            *handled = true;
            return S_OK;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT GeometryFactoryBase::InvokeHook(bool* handled, DISPID dispid, REFIID, LCID, WORD flags,
                                        DISPPARAMS* params, Variant* result, EXCEPINFO*, std::uint32_t*) {
    *handled = false;
    const FactoryPropertyTable* table = GetPropertyTable();
    // S_FALSE with handled left false tells the caller that this id is not ours or cannot be used
    // this way. Once handled is true, the entry's own result is final.
    if (!table || dispid < kFirstDynamicDispId ||
        dispid >= kFirstDynamicDispId + static_cast<DISPID>(table->count))
        return S_FALSE;
    const FactoryPropertyEntry& entry = table->entries[dispid - kFirstDynamicDispId];
    // The comparison is exact. A call that carries both the property-get and the method flag goes
    // on to the method branch below.
    if (flags == DISPATCH_PROPERTYGET && entry.getter) {
        if (!result)
            return S_FALSE;
        *handled = true;
        return entry.getter(this, result);
    }
    if (!(flags & DISPATCH_METHOD) || !entry.method || !params)
        return S_FALSE;
    *handled = true;
    // The arguments are passed on as they came, and under the IDispatch convention the last one is
    // at index 0.
    return entry.method(this, params->rgvarg, params->cArgs, result);
}

WORD GeometryFactoryBase::GetMemberKindsHook(DISPID dispid) {
    const FactoryPropertyTable* table = GetPropertyTable();
    if (!table || dispid < kFirstDynamicDispId ||
        dispid >= kFirstDynamicDispId + static_cast<DISPID>(table->count))
        return CustomDispatchBase::GetMemberKindsHook(dispid);
    // An entry that has both a getter and a method is reported as a property.
    return table->entries[dispid - kFirstDynamicDispId].getter ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
}

// ---- Computation --------------------------------------------------------------------------------------

void GeometryFactoryBase::ProcessObjects(GeomObjectVector&, GeomObjectVector&) {}

// Running out of memory is turned into a false result with both lists empty, so half a result does
// not reach the document. Other exceptions pass through to the caller.
bool GeometryFactoryBase::ComputeInto(GeomObjectVector& originals, GeomObjectVector& created) {
    try {
        PrepareInputObjects();
        ProcessObjects(originals, created);
        return true;
    } catch (const std::bad_alloc&) {
        originals.clear();
        created.clear();
        core::cdbg << "Factory \"" << platform::ToUtf8(GetName())
                   << "\" ran out of memory; its result is dropped" << std::endl;
        return false;
    }
}

// Stores the history attributes of the input objects before a computation. The flag at the end
// saves repeating this on each update; reset and calculate clear it.
void GeometryFactoryBase::PrepareInputObjects() {
    if (inputObjectsPrepared)
        return;
    std::vector<GeomObjectBase*> objects;
    CollectFactoryInputObjects(this, objects);
    // Inputs may be hidden by this factory's own preview. The Hidden flag is taken off while the
    // attributes are stored, and the flags noted here are put back by position afterwards.
    std::vector<bool> hidden;
    hidden.reserve(objects.size());
    for (GeomObjectBase* object : objects) {
        hidden.push_back(object->TestFlag(GeomObjectFlag_Hidden));
        object->SetFlag(GeomObjectFlag_Hidden, false);
    }
    // Several inputs can belong to one top-level object. Two faces of the same B-rep lead to one
    // StoreHistoryAttributes call, not two.
    std::set<GeomObjectBase*> done;
    for (GeomObjectBase* object : objects) {
        GeomObjectBase* top = GetTopLevelObject(object);
        if (top && done.insert(top).second)
            top->StoreHistoryAttributes();
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        objects[i]->SetFlag(GeomObjectFlag_Hidden, hidden[i]);
    if (objects.empty())
        return;
    // An empty first list means the user has not picked the main objects yet. The flag stays
    // false, so the next computation prepares again with the fuller input.
    if (numInputDescriptions > 0 && inputDescriptions[0].type == FactoryInput_ObjectList) {
        CComClassPtr<ObjectList> list;
        if (!GetObjectListInput(0, list) || list->GetLength() == 0)
            return;
    }
    inputObjectsPrepared = true;
}

// Replaces the preview with one for the current inputs. It can return S_OK with the work still
// under way in the factory process; CompleteAsyncUpdate then calls it again with
// applyingAsyncResult set, and that second run puts the result in place.
HRESULT GeometryFactoryBase::update() {
    if (updateDisabled || state != FactoryState_Live)
        return S_OK;
    // Applying a reply and UpdateInProcess both have to get past this branch, or they would send a
    // new job instead of finishing. While another factory owns the one job in flight, this factory
    // computes here.
    if (asyncAllowed && !applyingAsyncResult && !m_forceInProcess) {
        GeometryFactoryBase* owner = GetAsyncFactory();
        if ((!owner || owner == this) && BeginAsyncUpdate(false))
            return S_OK;
    }
    // Lets commit tell an update that produced nothing from one that has not run yet.
    updatedInProcess = true;
    // Read before objects are removed and added below, as the reference point for
    // PreserveCachedGeometryCalculations.
    const std::uint64_t revision = GetDatabaseRevision();

    // The old preview goes before the computation, not after it: DoEraseCreatedObjects clears the
    // relations, and ProcessObjects may record new ones that must survive.
    EraseUIObjects();
    EraseCreatedObjects(createdObjects);
    createdObjects.clear();

    GeomObjectVector newOriginals;
    GeomObjectVector newCreated;
    bool computed = true;
    if (applyingAsyncResult) {
        newOriginals = asyncOriginals;
        newCreated = asyncCreated;
        for (const ComPtr<IVynGeomObject>& object : asyncUIObjects)
            AddUIObject(object.Get(), true);
    } else {
        computed = ComputeInto(newOriginals, newCreated);
        if (!computed)
            EraseUIObjects();
    }
    m_outOfMemory = !computed;

    // Originals that stay the same remain hidden, with no restore and hide on each mouse move.
    // After a failed computation the new list is empty, so originals hidden by the previous update
    // come back.
    if (refreshOriginalsOnEveryUpdate || !SameObjects(newOriginals, originalObjects)) {
        RestoreOriginalObjects(originalObjects);
        originalObjects = std::move(newOriginals);
        HideOriginalObjects(originalObjects);
    }

    createdObjects = std::move(newCreated);
    AddCreatedObjectsToDatabase(createdObjects);

    if (preserveCachedCalculations)
        PreserveCachedGeometryCalculations(revision);
    // Starts the history pass for the new result. When a reply is being applied this is left to
    // CompleteAsyncUpdate, which first has to release the finished job.
    if (!applyingAsyncResult)
        BeginAsyncUpdate(true);
    if (selectCreatedAfterUpdate)
        SelectCreatedObjects(pauseBeforeSelecting);

    // A copy is walked because a listener may attach or detach others during its call; such a
    // change takes effect at the next update.
    std::vector<IGeometryFactoryNotify*> listeners = notifyListeners;
    for (IGeometryFactoryNotify* listener : listeners)
        listener->OnFactoryUpdated();

    SetInputUpdateRevision();
    return computed ? S_OK : E_OUTOFMEMORY;
}

// Computes a result for the caller without placing it in the document or touching the current
// preview. UI geometry and previewing are switched off for the run and then set back. After
// running out of memory the caller gets an empty list together with E_OUTOFMEMORY.
HRESULT GeometryFactoryBase::calculate(IVynObjectList** objects) {
    if (!objects)
        return E_POINTER;
    *objects = nullptr;
    const bool savedUIDisabled = uiGeometryDisabled;
    const bool savedPreviewing = previewing;
    uiGeometryDisabled = true;
    previewing = false;
    GeomObjectVector originals;
    GeomObjectVector created;
    const bool computed = ComputeInto(originals, created);
    uiGeometryDisabled = savedUIDisabled;
    previewing = savedPreviewing;
    HRESULT hr = HandOutList(created, objects);
    // The next update prepares its inputs afresh instead of relying on the preparation made for
    // this separate run.
    inputObjectsPrepared = false;
    if (FAILED(hr))
        return hr;
    return computed ? S_OK : E_OUTOFMEMORY;
}

// Makes the result permanent. It updates first if nothing was computed yet or if just proxies are
// on show, and waits for a running job. If the wait is given up, the factory is cancelled and the
// call still returns S_OK, so callers that need to know must look at the state.
HRESULT GeometryFactoryBase::commit() {
    if (state != FactoryState_Live)
        return S_OK;
    // Keeps the object alive to the end of the method, in case RemoveActiveFactory lets go of the
    // last other reference.
    ComPtr<GeometryFactoryBase> keepAlive(this);
    previewing = false;
    if ((createdObjects.empty() && !updatedInProcess) || transformProxiesInUse) {
        if (asyncTransaction == 0)
            update();
    }
    // The update above may itself have sent a job, so this test comes after it and not in an else
    // branch.
    if (asyncTransaction != 0 && !WaitForAsyncUpdate()) {
        cancel();
        return S_OK;
    }
    const bool outOfMemory = m_outOfMemory;
    // From here on update and cancel return at once, so a call that comes back into the factory
    // during the steps below cannot disturb them.
    state = FactoryState_Committed;
    // A flash selection still waiting for its pause is made now, before the created list goes.
    if (m_selectTimer.IsRunning()) {
        m_selectTimer.Stop();
        SelectObjectsNow();
    }

    CommitCreatedObjects(createdObjects);
    createdObjects.clear();
    EraseUIObjects();

    // Originals are shown and given their saved state before they are removed. Otherwise they
    // would leave the document with the hidden flag the preview gave them.
    RestoreOriginalObjects(originalObjects);
    EraseOriginalObjects(originalObjects);
    originalObjects.clear();
    savedObjectStates.clear();

    // Objects from the history pass go through the same steps in history mode: they become
    // pickable again, but SaveHistory is not called for them. The replaced ones are copied into a
    // vector because the hooks take that type.
    DoCommitCreatedObjects(historyCreatedObjects, true);
    historyCreatedObjects.clear();
    GeomObjectVector replaced(historyReplacedObjects.begin(), historyReplacedObjects.end());
    DoRestoreOriginalObjects(replaced, true);
    DoEraseOriginalObjects(replaced, true);
    historyReplacedObjects.clear();

    RemoveActiveFactory(this);
    return outOfMemory ? E_OUTOFMEMORY : S_OK;
}

HRESULT GeometryFactoryBase::cancel() {
    if (state != FactoryState_Live)
        return S_OK;
    // Cancelling the waiter makes a waiting commit call cancel in turn. If the state is already
    // Cancelled by then, that second call returns at the top.
    ComPtr<GeometryFactoryBase> keepAlive(this);
    // A commit waiting for this factory's job gives up.
    if (asyncWaiter)
        asyncWaiter->Cancel(CancelReason_Other);
    reset();
    state = FactoryState_Cancelled;
    CancelAsyncUpdate();
    RemoveActiveFactory(this);
    return S_OK;
}

// Takes the preview away and leaves the factory live with its inputs, so it can be updated again.
// The timer is stopped first, because its callback selects whatever is in the created list.
HRESULT GeometryFactoryBase::reset() {
    // Has to be read before the lists are emptied, as it decides about the redraw at the end.
    const bool hadObjects = !createdObjects.empty() || !originalObjects.empty();
    m_selectTimer.Stop();
    EraseCreatedObjects(createdObjects);
    createdObjects.clear();
    EraseUIObjects();
    RestoreOriginalObjects(originalObjects);
    originalObjects.clear();
    savedObjectStates.clear();
    ResetHistory();
    if (hadObjects)
        InvalidateViewports();
    inputObjectsPrepared = false;
    m_outOfMemory = false;
    return S_OK;
}

HRESULT GeometryFactoryBase::getInputObjects(IVynObjectList** objects) {
    if (!objects)
        return E_POINTER;
    *objects = nullptr;
    std::vector<GeomObjectBase*> collected;
    CollectFactoryInputObjects(this, collected);
    ComPtr<ObjectList> list = CreateObjectListFromVector(collected);
    if (!list)
        return E_OUTOFMEMORY;
    *objects = list.Detach();
    return S_OK;
}

// Reports the current preview. After a commit or reset the list is empty, so callers that want the
// new objects have to ask before that.
HRESULT GeometryFactoryBase::getCreatedObjects(IVynObjectList** objects) {
    return HandOutList(createdObjects, objects);
}

HRESULT GeometryFactoryBase::getRemovedObjects(IVynObjectList** objects) {
    return HandOutList(originalObjects, objects);
}

HRESULT GeometryFactoryBase::getUIObjects(IVynObjectList** objects) {
    return HandOutList(uiObjects, objects);
}

// ---- Object hooks -------------------------------------------------------------------------------------

void GeometryFactoryBase::AddCreatedObjectsToDatabase(const GeomObjectVector& objects) {
    // The six plain hooks pass false for the factory's own objects. Objects from the history pass
    // use the Do forms with true, which skips the steps that belong to the factory's own result.
    DoAddCreatedObjectsToDatabase(objects, false);
}
void GeometryFactoryBase::CommitCreatedObjects(const GeomObjectVector& objects) {
    DoCommitCreatedObjects(objects, false);
}
void GeometryFactoryBase::EraseCreatedObjects(const GeomObjectVector& objects) {
    DoEraseCreatedObjects(objects, false);
}
void GeometryFactoryBase::HideOriginalObjects(const GeomObjectVector& objects) {
    DoHideOriginalObjects(objects, false);
}
void GeometryFactoryBase::RestoreOriginalObjects(const GeomObjectVector& objects) {
    DoRestoreOriginalObjects(objects, false);
}
void GeometryFactoryBase::EraseOriginalObjects(const GeomObjectVector& objects) {
    DoEraseOriginalObjects(objects, false);
}

// Hit testing is switched off before an object enters the database, so that a preview cannot be
// picked. DoCommitCreatedObjects switches it on again under the same condition, and the two tests
// have to stay alike.
void GeometryFactoryBase::DoAddCreatedObjectsToDatabase(const GeomObjectVector& objects, bool historyMode) {
    GeometryDatabase* database = GetGeometryDatabase();
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = BaseOf(object.Get());
        if (!base)
            continue;
        if (createdNotPickableWhilePreviewing || historyMode)
            base->SetHitTest(false);
        database->AddObject(base);
        // After AddObject, so that a B-rep given the current style passes that one on.
        if (!historyMode && database->GetDisableSubObjectStyles() && IsBRepObject(base))
            base->SetStyleIndex(base->GetStyleIndex(), true);
    }
}

void GeometryFactoryBase::DoCommitCreatedObjects(const GeomObjectVector& objects, bool historyMode) {
    if (createdNotPickableWhilePreviewing || historyMode) {
        for (const ComPtr<IVynGeomObject>& object : objects)
            if (GeomObjectBase* base = BaseOf(object.Get()))
                base->SetHitTest(true);
        InvalidateHitTestMap();
    }
    if (historyMode)
        return;
    SaveHistory(objects);
}

void GeometryFactoryBase::DoEraseCreatedObjects(const GeomObjectVector& objects, bool historyMode) {
    GeometryDatabase* database = GetGeometryDatabase();
    for (const ComPtr<IVynGeomObject>& object : objects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            database->RemoveObject(base);
    if (transformProxiesInUse) {
        database->ClearTransformProxies();
        transformProxiesInUse = false;
    }
    // In history mode the relations stay, because they describe the factory's own result and not
    // the objects erased here.
    if (!historyMode)
        relations.clear();
}

void GeometryFactoryBase::DoHideOriginalObjects(const GeomObjectVector& objects, bool) {
    // The state is saved before hiding, so that a later restore does not bring back the hidden
    // state set by the loop below.
    SaveOriginalObjectsSelection(objects, true);
    bool anyHidden = false;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = BaseOf(object.Get());
        if (base && !base->IsHidden()) {
            base->SetHidden(true);
            anyHidden = true;
        }
    }
    if (anyHidden)
        InvalidateHitTestMap();
}

// Shows the originals again and gives back the state saved when they were hidden. Saved entries
// are not removed here, so an object can be hidden and restored repeatedly and still return to its
// first state. commit and reset empty the map.
void GeometryFactoryBase::DoRestoreOriginalObjects(const GeomObjectVector& objects, bool) {
    bool anyShown = false;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = BaseOf(object.Get());
        if (!base)
            continue;
        if (base->IsHidden()) {
            base->SetHidden(false);
            anyShown = true;
        }
        auto saved = savedObjectStates.find(object);
        if (saved != savedObjectStates.end())
            base->RestoreState(saved->second);
    }
    if (anyShown)
        InvalidateHitTestMap();
}

void GeometryFactoryBase::DoEraseOriginalObjects(const GeomObjectVector& objects, bool) {
    GeometryDatabase* database = GetGeometryDatabase();
    for (const ComPtr<IVynGeomObject>& object : objects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            database->RemoveObject(base);
}

void GeometryFactoryBase::SaveOriginalObjectsSelection(const GeomObjectVector& objects,
                                                       bool dropNewSelection) {
    const auto& stampAtStart = GetFactoryEngineServices().selectionStampAtStart;
    for (const ComPtr<IVynGeomObject>& object : objects) {
        GeomObjectBase* base = BaseOf(object.Get());
        // The first saved state is kept. By a later update the object may already carry changes
        // from the preview, and saving it again would lose the real state.
        if (!base || savedObjectStates.count(object))
            continue;
        GeomObjectState saved;
        base->SaveState(saved);
        // The service is optional. With it, selections made since the starting stamp are left out
        // of the saved state and do not return on restore.
        if (dropNewSelection && stampAtStart)
            saved.ForgetSelectionsSince(stampAtStart());
        savedObjectStates.emplace(object, std::move(saved));
    }
}

void GeometryFactoryBase::EraseUIObjects() {
    GeometryDatabase* database = GetGeometryDatabase();
    for (const ComPtr<IVynGeomObject>& object : uiObjects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            database->RemoveObject(base);
    uiObjects.clear();
}

// Deselects the document's objects with their sub-objects, then selects the created ones, either
// at once or after a short pause. If the timer cannot be started they are selected immediately, so
// the result does not stay unselected.
void GeometryFactoryBase::SelectCreatedObjects(bool pause) {
    for (const CComClassPtr<GeomObjectBase>& object : GetGeometryDatabase()->GetObjects()) {
        object->SetFlag(GeomObjectFlag_Selected, false);
        for (GeomObjectBase* sub = object->GetFirstSubObject(); sub; sub = object->GetNextSubObject(sub))
            sub->SetFlag(GeomObjectFlag_Selected, false);
    }
    if (!pause) {
        SelectObjectsNow();
        return;
    }
    // Show the objects deselected for a moment before they light up again; the UI thread keeps running.
    InvalidateViewports();
    if (!m_selectTimer.Start(kFlashSelectPauseMs, [this] { SelectObjectsNow(); }))
        SelectObjectsNow();
}

// Reads the created list when it runs, not when the timer was started. commit therefore runs it
// early while the list is still filled, and reset stops the timer.
void GeometryFactoryBase::SelectObjectsNow() {
    for (const ComPtr<IVynGeomObject>& object : createdObjects)
        if (GeomObjectBase* base = BaseOf(object.Get()))
            base->SetSelected(true);
    IncrementDatabaseRevision();
}

// ---- Merge sources ------------------------------------------------------------------------------------

void CollectMergeSourceIds(GeometryFactoryBase* factory, MergeSourceIds& out) {
    // Indexes the inputs of a merge by id, so that results can be traced back to them. B-reps are
    // entered by their faces, curves as whole objects, and curves owned by a B-rep are left out.
    // The stored pointers are borrowed, so the input objects must outlive the maps.
    std::vector<GeomObjectBase*> objects;
    CollectFactoryInputObjects(factory, objects);
    for (GeomObjectBase* object : objects) {
        if (BRep* brep = AsBRep(object)) {
            for (Face* face : brep->GetFaces())
                if (face)
                    out.faces.emplace(face->GetId(), face);
        } else if (IsCurveObject(object) && !HasOwnerBRep(object)) {
            out.curves.emplace(object->GetId(), object);
        }
    }
}

// Finds the input objects that went into a merged result and copies the properties of one of them.
// Faces are traced by their source id, curves by the id in each segment's property record. Without
// a match the result is left as it is.
void TakePropertiesFromMergeSources(GeomObjectBase* result, const MergeSourceIds& sources) {
    if (!result || !IsTopLevelGeomObject(result))
        return;
    std::vector<GeomObjectBase*> found;
    BRep* resultBRep = AsBRep(result);
    if (resultBRep) {
        for (Face* face : resultBRep->GetFaces()) {
            // A face with a null id names no source and must not take part in the lookup.
            if (!face || face->GetSourceId() == GUID_NULL)
                continue;
            auto it = sources.faces.find(face->GetSourceId());
            if (it != sources.faces.end())
                if (GeomObjectBase* owner = GetFaceOwnerBRep(it->second))
                    found.push_back(owner);
        }
    } else if (Curve* resultCurve = AsCurve(result)) {
        // Each segment's kernel curve names the curve it came from in its property record.
        for (const CComClassPtr<CurveSegment>& segment : resultCurve->GetSegments()) {
            const std::vector<std::uint32_t>* words = nullptr;
            std::vector<std::uint8_t> record;
            GUID id;
            if (!segment || !segment->GetIwCurve() || !GetFaceuseAttribute(segment->GetIwCurve(), &words) ||
                !UnpackPropertyRecord(*words, record) || !ReadHistoryRecordSourceId(record, id) ||
                id == GUID_NULL)
                continue;
            auto it = sources.curves.find(id);
            if (it != sources.curves.end() && it->second)
                found.push_back(it->second);
        }
    }
    if (found.empty())
        return;
    // The source with the lowest selection stamp wins. With stamps 12, 7 and 9 the second one is
    // taken; on a tie the one found first stays. A source found through several faces appears
    // repeatedly, which does not affect the choice.
    GeomObjectBase* winner = found.front();
    for (GeomObjectBase* candidate : found)
        if (candidate->GetSelectionBlock().stamp < winner->GetSelectionBlock().stamp)
            winner = candidate;
    GeomObjectBase::CopyObjectProperties(winner, result);
    // Faces and edges the sources gave no style take one from their neighbours.
    if (resultBRep)
        resultBRep->InheritSubObjectStyles();
    BRep* winnerBRep = AsBRep(winner);
    if (!resultBRep || !winnerBRep)
        return;
    bool anyFaceShown = false;
    // Starts as false for a B-rep without faces, which would otherwise count as having them all
    // shown.
    bool allFacesShown = !winnerBRep->GetFaces().empty();
    for (Face* face : winnerBRep->GetFaces()) {
        const bool shown = face && !face->IsHidden();
        anyFaceShown = anyFaceShown || shown;
        allFacesShown = allFacesShown && shown;
    }
    bool anyEdgeShown = false;
    for (Curve* edge : winnerBRep->GetEdgeCurves())
        anyEdgeShown = anyEdgeShown || (edge && !edge->IsHidden());
    // Face visibility follows the winner where it is uniform. All faces shown means the result's
    // faces are shown; no face but some edge shown means a wireframe look, so they are hidden.
    // With 4 of 6 faces shown neither case applies, and this step changes nothing.
    if (allFacesShown) {
        for (Face* face : resultBRep->GetFaces())
            if (face)
                face->SetHidden(false);
    } else if (!anyFaceShown && anyEdgeShown) {
        for (Face* face : resultBRep->GetFaces())
            if (face)
                face->SetHidden(true);
    }
}

HRESULT FactoryGetterWithoutValue(GeometryFactoryBase*, Variant*) {
    return E_FAIL;
}

// The same for methods: the arguments are ignored and the result variant is not written.
HRESULT FactoryMethodWithoutResult(GeometryFactoryBase*, Variant*, std::uint32_t, Variant*) {
    return E_FAIL;
}
