/*
 * Builds the scripting type library from two tables and answers lookups in it. One table ties
 * interface names to ids and base interfaces, the other lists enumerations with their numeric
 * values. Both are handed to a single TypeLib object the first time something asks for it, and
 * later calls reuse that object. Lookups by interface id go through it, and the root interface has
 * its own entry point that reports failure as an HRESULT. The tables repeat names and numbers from
 * the header, so the two have to be edited together.
 */
#include "objectmodel/TypeLibrary.h"

namespace {

// Each row gives the name, the id, the name of the base interface (null when there is none) and a
// flag, which is false only for IVynGeomObjectBase. The base is plain text that the compiler does
// not check, so renaming an interface means changing its own row and each row that names it as
// base. A new interface needs an id constant in the header and a row here, otherwise a lookup by
// its id finds nothing.
std::vector<InterfaceEntry> MakeInterfaces() {
    // Rows are not sorted by inheritance: IVynObjectPicker comes before its base
    // IVynWaitableObject, and IVynPickedPoint long before IVynPoint. Code that resolves bases must
    // therefore search the whole list, not only the rows already passed. Chains can have several
    // steps: IVynCurve names IVynGeomObject, which names IVynGeomObjectBase, which names none.
    return {
        {u"IVyn", IID_IVyn, nullptr, true},
        {u"IVynUI", IID_IVynUI, nullptr, true},
        {u"IVynSelection", IID_IVynSelection, nullptr, true},
        {u"IVynGrid", IID_IVynGrid, nullptr, true},
        {u"IVynView", IID_IVynView, nullptr, true},
        {u"IVynDrawingAids", IID_IVynDrawingAids, nullptr, true},
        {u"IVynVectorMath", IID_IVynVectorMath, nullptr, true},
        {u"IVynCommandOM", IID_IVynCommandOM, nullptr, true},
        {u"IVynFilesystemOM", IID_IVynFilesystemOM, nullptr, true},
        {u"IVynSettings", IID_IVynSettings, nullptr, true},
        {u"IVynWindow", IID_IVynWindow, nullptr, true},
        {u"IVynObjectPicker", IID_IVynObjectPicker, u"IVynWaitableObject", true},
        {u"IVynWaitableObject", IID_IVynWaitableObject, nullptr, true},
        {u"IVynWaitableWindow", IID_IVynWaitableWindow, u"IVynWaitableObject", true},
        {u"IVynCommandUIContainer", IID_IVynCommandUIContainer, u"IVynWaitableObject", true},
        {u"IVynPointPicker", IID_IVynPointPicker, u"IVynWaitableObject", true},
        {u"IVynPointStreamPicker", IID_IVynPointStreamPicker, u"IVynWaitableObject", true},
        {u"IVynOrientationPicker", IID_IVynOrientationPicker, u"IVynWaitableObject", true},
        {u"IVynPickedPoint", IID_IVynPickedPoint, u"IVynPoint", true},
        {u"IVynOsnap", IID_IVynOsnap, nullptr, true},
        {u"IVynGeometryDatabase", IID_IVynGeometryDatabase, nullptr, true},
        {u"IVynObjectList", IID_IVynObjectList, nullptr, true},
        {u"IVynObjectStyle", IID_IVynObjectStyle, nullptr, true},
        {u"IVynBackgroundImage", IID_IVynBackgroundImage, nullptr, true},
        {u"IVynGeometryFactory", IID_IVynGeometryFactory, nullptr, true},
        {u"IVynGeometryFactoryInput", IID_IVynGeometryFactoryInput, nullptr, true},
        {u"IVynGeomObjectBase", IID_IVynGeomObjectBase, nullptr, false},
        {u"IVynGeomObject", IID_IVynGeomObject, u"IVynGeomObjectBase", true},
        {u"IVynCurveSegment", IID_IVynCurveSegment, u"IVynGeomObject", true},
        {u"IVynCurve", IID_IVynCurve, u"IVynGeomObject", true},
        {u"IVynBRep", IID_IVynBRep, u"IVynGeomObject", true},
        {u"IVynFace", IID_IVynFace, u"IVynGeomObject", true},
        {u"IVynConstructionLine", IID_IVynConstructionLine, u"IVynGeomObject", true},
        {u"IVynPointObject", IID_IVynPointObject, u"IVynGeomObject", true},
        {u"IVynPoint", IID_IVynPoint, nullptr, true},
        {u"IVynPoint2D", IID_IVynPoint2D, nullptr, true},
        {u"IVynCoordinateFrame", IID_IVynCoordinateFrame, nullptr, true},
        {u"IVynBoundingBox", IID_IVynBoundingBox, nullptr, true},
        {u"IVynList", IID_IVynList, nullptr, true},
        {u"IVynCurveOrientation", IID_IVynCurveOrientation, nullptr, true},
        {u"IVynViewport", IID_IVynViewport, nullptr, true},
        {u"IVynViewPanel", IID_IVynViewPanel, nullptr, true},
        {u"IVynLayoutPanel", IID_IVynLayoutPanel, nullptr, true},
        {u"IVynEditableListView", IID_IVynEditableListView, nullptr, true},
        {u"IVynImage", IID_IVynImage, nullptr, true},
        {u"IVynUIControl", IID_IVynUIControl, nullptr, true},
        {u"IVynCommandButton", IID_IVynCommandButton, u"IVynUIControl", true},
        {u"IVynMenuItem", IID_IVynMenuItem, u"IVynUIControl", true},
        {u"IVynTabButton", IID_IVynTabButton, u"IVynUIControl", true},
        {u"IVynTabContainer", IID_IVynTabContainer, nullptr, true},
        {u"IVynStateButton", IID_IVynStateButton, u"IVynUIControl", true},
        {u"IVynColorButton", IID_IVynColorButton, u"IVynUIControl", true},
        {u"IVynText", IID_IVynText, nullptr, true},
        {u"IVynUIProgressBar", IID_IVynUIProgressBar, u"IVynUIControl", true},
        {u"IVynViewlinkContainer", IID_IVynViewlinkContainer, nullptr, true},
        {u"IVynTextInput", IID_IVynTextInput, nullptr, true},
        {u"IVynNumericTextInput", IID_IVynNumericTextInput, u"IVynTextInput", true},
        {u"IVynIntegerTextInput", IID_IVynIntegerTextInput, u"IVynTextInput", true},
        {u"IVynUnsignedIntegerTextInput", IID_IVynUnsignedIntegerTextInput, u"IVynTextInput", true},
        {u"IVynPointTextInput", IID_IVynPointTextInput, u"IVynTextInput", true},
        {u"IVynPropertiesPanel", IID_IVynPropertiesPanel, nullptr, true},
        {u"IVynPropertyBinder", IID_IVynPropertyBinder, nullptr, true},
        {u"IVynUIRangeControl", IID_IVynUIRangeControl, u"IVynUIControl", true},
    };
}

// The values are written as literals and not taken from the enums in the header, so nothing makes
// the compiler notice a difference. If ObjectSnap_Perp were moved from 15 in one place only,
// scripts and C++ code would use different numbers for the same snap.
std::vector<EnumEntry> MakeEnums() {
    // The end markers FactoryInput_Last and ObjectSnap_Count are listed too, so scripts see them
    // as ordinary values. The other three enumerations have no such marker.
    return {
        {u"FactoryInput_Type",
         {{u"FactoryInput_Unknown", 0},
          {u"FactoryInput_Point", 1},
          {u"FactoryInput_CoordinateFrame", 2},
          {u"FactoryInput_Bool", 3},
          {u"FactoryInput_Double", 4},
          {u"FactoryInput_Int", 5},
          {u"FactoryInput_String", 6},
          {u"FactoryInput_Object", 7},
          {u"FactoryInput_ObjectList", 8},
          {u"FactoryInput_List", 9},
          {u"FactoryInput_Last", 10}}},
        {u"GeomObject_Type",
         {{u"GeomObject_Unknown", 0},
          {u"GeomObject_CurveSegment", 1},
          {u"GeomObject_Curve", 2},
          {u"GeomObject_BRep", 3},
          {u"GeomObject_Face", 4},
          {u"GeomObject_ConstructionLine", 5},
          {u"GeomObject_PointObject", 6},
          {u"GeomObject_MeshObject", 7}}},
        {u"ObjectDatabaseState_Type",
         {{u"ObjectDatabaseState_Unknown", 0},
          {u"ObjectDatabaseState_Unattached", 1},
          {u"ObjectDatabaseState_InDatabase", 2},
          {u"ObjectDatabaseState_Deleted", 3}}},
        {u"DisplayMode_Type", {{u"DisplayMode_Normal", 0}, {u"DisplayMode_FaintWireframe", 1}}},
        {u"ObjectSnap_Type", {{u"ObjectSnap_None", 0},        {u"ObjectSnap_Origin", 1},
                              {u"ObjectSnap_Axis", 2},        {u"ObjectSnap_End", 3},
                              {u"ObjectSnap_Mid", 4},         {u"ObjectSnap_Cen", 5},
                              {u"ObjectSnap_Int", 6},         {u"ObjectSnap_StraightSnapInt", 7},
                              {u"ObjectSnap_SelfInt", 8},     {u"ObjectSnap_CPlaneInt", 9},
                              {u"ObjectSnap_Quad", 10},       {u"ObjectSnap_Pt", 11},
                              {u"ObjectSnap_PtOnObject", 12}, {u"ObjectSnap_On", 13},
                              {u"ObjectSnap_OnSrf", 14},      {u"ObjectSnap_Perp", 15},
                              {u"ObjectSnap_Tan", 16},        {u"ObjectSnap_PerpPerp", 17},
                              {u"ObjectSnap_TanTan", 18},     {u"ObjectSnap_Div", 19},
                              {u"ObjectSnap_Count", 20}}},
    };
}

} // namespace

// Building on first use avoids depending on the order in which static objects of different source
// files are initialised. The language runs the initialiser of a local static once, even when
// several threads arrive together.
TypeLib& GetVynTypeLibrary() {
    // The static is a pointer to a heap object that is not deleted, so no destructor runs at exit
    // and the reference stays usable by code that runs during shutdown.
    static TypeLib* library =
        new TypeLib(TypeLibAttributes{u"VynTypeLib", LIBID_VynTypeLib, 1, 0, 0x409, u"Vyn Type Library"},
                    MakeInterfaces(), MakeEnums());
    return *library;
}

// The library is built here if this is the first request, so the first lookup also bears the cost
// of filling both tables.
ITypeInfo* GetVynInterfaceTypeInfo(const IID& iid) {
    return GetVynTypeLibrary().GetTypeInfoOfGuid(iid);
}

HRESULT GetVynTypeInfo(ITypeInfo** info) {
    // Tested before the lookup, so a null pointer neither gets written through nor causes the
    // library to be built.
    if (!info)
        return E_POINTER;
    *info = GetVynInterfaceTypeInfo(IID_IVyn);
    // The out pointer has been written by now in either case: on TYPE_E_ELEMENTNOTFOUND it holds
    // null and not a leftover value. That result would appear if the IVyn row were taken out of
    // MakeInterfaces.
    return *info ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}
