// The scripting type library "VynTypeLib": its attributes, the ids of its interfaces and its
// enumerations. The members of each interface are described next to the class that implements it
// (VYN_DESCRIBE_INTERFACE, com/TypeLib.h).
#pragma once

#include <cstdint>

#include "com/TypeLib.h"

// Identifies the library as a whole and goes into its TypeLibAttributes. As constexpr variables,
// this and the ids below are computed at compile time, so they are ready before any run-time
// initialiser uses them.
inline constexpr GUID LIBID_VynTypeLib = MakeGuid("{a6bb105d-a1df-4654-8593-369ece622b8b}");

// The ids are the identity of the interfaces for callers: one that holds an old id no longer finds
// an interface whose id was changed. They must also stay distinct, since lookups go by id alone.
// This one belongs to the root interface that GetVynTypeInfo hands out.
inline constexpr IID IID_IVyn = MakeGuid("{fa4181ac-e408-442e-8921-39b5a82c53ca}");
inline constexpr IID IID_IVynUI = MakeGuid("{4bb40cc1-a245-5cfb-9721-2542d3a73a38}");
inline constexpr IID IID_IVynSelection = MakeGuid("{3e927a88-fc1e-5301-89d9-58e864e73b27}");
inline constexpr IID IID_IVynGrid = MakeGuid("{ae0a3041-ff84-5127-9faf-b60da3cd9695}");
inline constexpr IID IID_IVynView = MakeGuid("{163f7380-724d-5467-bdc9-fc970b9327f5}");
inline constexpr IID IID_IVynDrawingAids = MakeGuid("{14f62b00-887c-56b3-8cea-0be8d9a43271}");
inline constexpr IID IID_IVynVectorMath = MakeGuid("{ecf8ef2b-e944-5d0d-8240-eedbdb9ef1f2}");
inline constexpr IID IID_IVynCommandOM = MakeGuid("{166a536c-5124-5b35-a414-dc3fa0048d8b}");
inline constexpr IID IID_IVynFilesystemOM = MakeGuid("{04da7f63-e737-5a9c-8cbb-db0f819bb0e0}");
// Also used as IVynSettings::kIid, so a change here reaches the C++ interface and the library row
// together.
inline constexpr IID IID_IVynSettings = MakeGuid("{e1c05971-22b8-587d-aa11-d3d6ed71f556}");
inline constexpr IID IID_IVynWindow = MakeGuid("{1f32c320-a0fe-53a2-8560-38618f526ed3}");
inline constexpr IID IID_IVynObjectPicker = MakeGuid("{7e182249-0c25-502d-8c33-9fb430d3b95b}");
// Base of six interfaces in the table: the four pickers for objects, points, point streams and
// orientations, the waitable window and the command UI container.
inline constexpr IID IID_IVynWaitableObject = MakeGuid("{6418be72-3039-5dc6-a8a9-3d9c135aa33e}");
inline constexpr IID IID_IVynWaitableWindow = MakeGuid("{8da7e62c-e248-5544-9cc9-ee3bc46ab95e}");
inline constexpr IID IID_IVynCommandUIContainer = MakeGuid("{098f750c-6956-5026-8403-e40ee2be92f1}");
inline constexpr IID IID_IVynPointPicker = MakeGuid("{e571bd73-ddf0-5971-a420-deaffd76b373}");
inline constexpr IID IID_IVynPointStreamPicker = MakeGuid("{1d96a6d2-1c60-5202-8997-cbab4e2945f6}");
inline constexpr IID IID_IVynOrientationPicker = MakeGuid("{aa14688e-7f39-5e06-962e-996b9736e84b}");
// Its row names IVynPoint as base, so a picked point offers the members of a point as well.
inline constexpr IID IID_IVynPickedPoint = MakeGuid("{22eabf0c-b357-50e5-816b-536545d911c4}");
inline constexpr IID IID_IVynOsnap = MakeGuid("{0f2e12e9-6005-5f47-adfe-05b7eccfed6d}");
inline constexpr IID IID_IVynGeometryDatabase = MakeGuid("{934fdb39-04b3-50a2-8874-b140899c3c11}");
inline constexpr IID IID_IVynObjectList = MakeGuid("{0a1df7cd-226e-5a35-90de-5c5979f55985}");
inline constexpr IID IID_IVynObjectStyle = MakeGuid("{58d6146a-b642-5975-b17f-be01dd011d71}");
inline constexpr IID IID_IVynBackgroundImage = MakeGuid("{7128dcc1-619a-4768-b0d8-6f8c0d204cd4}");
inline constexpr IID IID_IVynGeometryFactory = MakeGuid("{2f8697e5-c032-5240-bb36-885720d81c91}");
inline constexpr IID IID_IVynGeometryFactoryInput = MakeGuid("{747cc8cf-aaa4-56c5-8f78-a6dfa9e22b89}");
// Serves in the table only as the base of IVynGeomObject, and is the one entry whose flag is
// false.
inline constexpr IID IID_IVynGeomObjectBase = MakeGuid("{56bef9ac-9c73-578b-9f15-a3b9a1ac04c6}");
// Direct base of the six interfaces from IVynCurveSegment to IVynPointObject. GeomObject_Type has
// a seventh kind, GeomObject_MeshObject, for which the table lists no separate interface.
inline constexpr IID IID_IVynGeomObject = MakeGuid("{0c7ddfef-9244-56c9-b082-96db99659389}");
inline constexpr IID IID_IVynCurveSegment = MakeGuid("{a57c9636-1639-5925-bb01-f16866400d2b}");
inline constexpr IID IID_IVynCurve = MakeGuid("{6798bd88-1612-5fe6-8a0f-572781d2e564}");
inline constexpr IID IID_IVynBRep = MakeGuid("{e6c72579-4607-5df8-a468-36c1e3388ae8}");
inline constexpr IID IID_IVynFace = MakeGuid("{414b26bb-ed17-5744-b4f1-380d535558cb}");
inline constexpr IID IID_IVynConstructionLine = MakeGuid("{e2fcb8cb-9cb9-5a48-ad58-ce0776ec3cb9}");
inline constexpr IID IID_IVynPointObject = MakeGuid("{5b9a71e1-081f-5aa7-9021-8f067702d24e}");
inline constexpr IID IID_IVynPoint = MakeGuid("{fafc4d0c-45be-5d4b-9adf-efff5c535371}");
// Has no base in the table, so a 2D point is not an IVynPoint and cannot stand in for one through
// inheritance.
inline constexpr IID IID_IVynPoint2D = MakeGuid("{55798a5d-0f38-59d8-8ed3-a94f6903cda3}");
inline constexpr IID IID_IVynCoordinateFrame = MakeGuid("{d44e35bb-f507-5283-8554-c24bcc464aec}");
inline constexpr IID IID_IVynBoundingBox = MakeGuid("{09b7bcce-7f12-5330-9c1f-0f7e6a0e88bb}");
inline constexpr IID IID_IVynList = MakeGuid("{5813e8ca-1fa7-57c1-9b06-4deb23f0f485}");
inline constexpr IID IID_IVynCurveOrientation = MakeGuid("{d4fbd6e3-631d-5eba-b286-2a880e94cc8f}");
inline constexpr IID IID_IVynViewport = MakeGuid("{65425a03-7b92-4be9-acf8-d8fabdb3662c}");
inline constexpr IID IID_IVynViewPanel = MakeGuid("{0b7b1dfc-2c2d-56af-b8d7-4509d4086ac9}");
inline constexpr IID IID_IVynLayoutPanel = MakeGuid("{461b11cc-5f60-5ed9-9021-1e6dc15e42bd}");
inline constexpr IID IID_IVynEditableListView = MakeGuid("{00bfba39-9d89-52a6-b426-6045e0228070}");
inline constexpr IID IID_IVynImage = MakeGuid("{aabe8005-9a67-5ca5-8841-b3540c10b306}");
// Base of the buttons, the menu item, the progress bar and the range control. IVynTabContainer is
// not among them, although IVynTabButton is.
inline constexpr IID IID_IVynUIControl = MakeGuid("{66c0aad2-008e-5edb-a8b6-fc342ad9cefc}");
inline constexpr IID IID_IVynCommandButton = MakeGuid("{86142f0b-056f-5e34-a160-745d486941a9}");
inline constexpr IID IID_IVynMenuItem = MakeGuid("{e145128c-144e-50d8-b703-b900daaab9d3}");
inline constexpr IID IID_IVynTabButton = MakeGuid("{af66ae78-7619-5bad-b38f-40e1aae239a7}");
inline constexpr IID IID_IVynTabContainer = MakeGuid("{99cc1e75-71f9-5576-b8e2-20bd467095a1}");
inline constexpr IID IID_IVynStateButton = MakeGuid("{93fb7aff-d9c9-54ee-b7fb-895acdba0220}");
inline constexpr IID IID_IVynColorButton = MakeGuid("{94afc87b-c9a5-5128-9717-a5b15da8fef2}");
inline constexpr IID IID_IVynText = MakeGuid("{a340c828-795e-5975-b088-8db2c6ebb421}");
inline constexpr IID IID_IVynUIProgressBar = MakeGuid("{d53dd2a4-675d-583d-a049-8d3cd518f97e}");
inline constexpr IID IID_IVynViewlinkContainer = MakeGuid("{8a634fc1-0dad-5a92-991c-0c03da994049}");
// Base of the numeric, integer, unsigned integer and point inputs. These four are siblings: an
// integer input derives directly from this interface and not from the numeric one.
inline constexpr IID IID_IVynTextInput = MakeGuid("{2c0c7dc1-525d-51a1-a5f9-8e5cf01c985e}");
inline constexpr IID IID_IVynNumericTextInput = MakeGuid("{03b87359-1af0-5794-a651-0ff7cca7bacb}");
inline constexpr IID IID_IVynIntegerTextInput = MakeGuid("{0181d171-b7df-5cbb-8632-62bb947269ba}");
inline constexpr IID IID_IVynUnsignedIntegerTextInput = MakeGuid("{2b773333-8ff0-5f12-a194-d14164472471}");
inline constexpr IID IID_IVynPointTextInput = MakeGuid("{959261dc-20d5-5ce6-b35c-b02a8000cfda}");
inline constexpr IID IID_IVynPropertiesPanel = MakeGuid("{5f47b30c-bdd1-537c-95b9-66d0863b095f}");
inline constexpr IID IID_IVynPropertyBinder = MakeGuid("{bf6cebfc-0923-5d36-8047-745adee8c780}");
inline constexpr IID IID_IVynUIRangeControl = MakeGuid("{2cfcddb2-4145-584b-9102-b7e99de5be87}");

// These numbers are visible to scripts through MakeEnums, so existing ones should keep their
// values. The fixed underlying type makes the enum four bytes wide and lets it hold any 32-bit
// number, so a switch over a value from outside needs a default branch. The enums are unscoped,
// and the prefix on each name keeps them from clashing.
enum FactoryInput_Type : std::int32_t {
    FactoryInput_Unknown = 0,
    FactoryInput_Point = 1,
    FactoryInput_CoordinateFrame = 2,
    FactoryInput_Bool = 3,
    FactoryInput_Double = 4,
    FactoryInput_Int = 5,
    FactoryInput_String = 6,
    FactoryInput_Object = 7,
    FactoryInput_ObjectList = 8,
    FactoryInput_List = 9,
    // One past the last real type: a usable type lies above 0 and below 10. A new type would take
    // 10 and move this marker to 11, here and in MakeEnums.
    FactoryInput_Last = 10,
};

// There is no end marker here, so a range check has to name GeomObject_MeshObject, and must be
// changed when a kind is added after it.
enum GeomObject_Type : std::int32_t {
    GeomObject_Unknown = 0,
    GeomObject_CurveSegment = 1,
    GeomObject_Curve = 2,
    GeomObject_BRep = 3,
    GeomObject_Face = 4,
    GeomObject_ConstructionLine = 5,
    GeomObject_PointObject = 6,
    GeomObject_MeshObject = 7,
};

// Zero is the unknown state, so a zero-initialised variable does not claim that an object is in
// the database or deleted.
enum ObjectDatabaseState_Type : std::int32_t {
    ObjectDatabaseState_Unknown = 0,
    ObjectDatabaseState_Unattached = 1,
    ObjectDatabaseState_InDatabase = 2,
    ObjectDatabaseState_Deleted = 3,
};

// Here zero is a real mode, not an unknown one, so a zero-initialised variable means normal
// display.
enum DisplayMode_Type : std::int32_t {
    DisplayMode_Normal = 0,
    DisplayMode_FaintWireframe = 1,
};

// The same numbers stand in MakeEnums in rows of two, to be read across. A new snap belongs after
// ObjectSnap_Div, because inserting it earlier would shift the values that scripts already use.
enum ObjectSnap_Type : std::int32_t {
    ObjectSnap_None = 0,
    ObjectSnap_Origin = 1,
    ObjectSnap_Axis = 2,
    ObjectSnap_End = 3,
    ObjectSnap_Mid = 4,
    ObjectSnap_Cen = 5,
    ObjectSnap_Int = 6,
    ObjectSnap_StraightSnapInt = 7,
    ObjectSnap_SelfInt = 8,
    ObjectSnap_CPlaneInt = 9,
    ObjectSnap_Quad = 10,
    ObjectSnap_Pt = 11,
    ObjectSnap_PtOnObject = 12,
    ObjectSnap_On = 13,
    ObjectSnap_OnSrf = 14,
    ObjectSnap_Perp = 15,
    ObjectSnap_Tan = 16,
    ObjectSnap_PerpPerp = 17,
    ObjectSnap_TanTan = 18,
    ObjectSnap_Div = 19,
    // Counts the values 0 to 19 with ObjectSnap_None included, so an array of this size can be
    // indexed directly by any snap type. It is not itself a snap, and it has to grow with each one
    // added.
    ObjectSnap_Count = 20,
};

// The program's type library (made on first use, never destroyed).
TypeLib& GetVynTypeLibrary();

// The type information of an interface of the library; null for an id it does not hold.
ITypeInfo* GetVynInterfaceTypeInfo(const IID& iid);

// The type information of the root interface IVyn.
HRESULT GetVynTypeInfo(ITypeInfo** info);
