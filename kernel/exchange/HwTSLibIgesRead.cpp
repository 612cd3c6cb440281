/*
 * Translates an IGES file root by root: OpenCASCADE loads the model, the header is filled from its
 * global section, and the shapes of each root are followed down to the entities they came from so
 * that names, colours, levels and blanking travel with the geometry. The length unit must be set
 * before the first root is transferred, because it is process-wide and decides the scale of the
 * coordinates. Objects and header data collect in scratch copies, which reach the caller only
 * after the guarded step has succeeded. The translator mutex is held from before that step until
 * the function returns.
 */
#include "kernel/exchange/HwTSLibIgesRead.h"

#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/exchange/HwUnits.h"
#include "kernel/geom/IwSurface.h"

#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_BasicEditor.hxx>
#include <IGESData_ColorEntity.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESData_LevelListEntity.hxx>
#include <IGESGraph_Color.hxx>
#include <Interface_Static.hxx>
#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <UnitsMethods.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>

namespace {

// A null handle gives an empty string and trailing blanks are cut, so "PART1   " becomes "PART1".
// A name made of blanks alone thus counts as empty, which InfoOf relies on to fall back to the
// short label.
std::string Text(const Handle(TCollection_HAsciiString) & h) {
    if (h.IsNull())
        return std::string();
    std::string s = h->ToCString();
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// IGES unit flags 1..11 (3: named in the file) as HwUnits.
HwUnits UnitsFromFlag(int flag) {
    // HwUnits has no value for flag 3, so the flags above it move down by one more: 2 gives 1, 4
    // gives 2 and 11 gives 9.
    if (flag == 1 || flag == 2)
        return static_cast<HwUnits>(flag - 1);
    if (flag >= 4 && flag <= 11)
        return static_cast<HwUnits>(flag - 2);
    return HW_UNITS_NONE;
}

// The predefined IGES colour numbers 1 (black) to 8 (white).
bool RankColor(int rank, double* pRgb) {
    static const double s_colors[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    // An unknown number leaves pRgb untouched, and InfoOf then treats the entity as having no
    // colour. Otherwise the row is the number less one: 2 reads row 1, red.
    if (rank < 1 || rank > 8)
        return false;
    for (int i = 0; i < 3; ++i)
        pRgb[i] = s_colors[rank - 1][i];
    return true;
}

// Collects only what the entity states itself; inheritance from a group is added in
// DeliverIgesShape. A null entity gives the defaults: no name, no colour, no levels, visible.
HwEntityInfo InfoOf(const Handle(IGESData_IGESEntity) & hEntity) {
    HwEntityInfo info;
    if (hEntity.IsNull())
        return info;
    if (hEntity->HasName())
        info.m_sName = Text(hEntity->NameValue());
    if (info.m_sName.empty() && hEntity->HasShortLabel())
        info.m_sName = Text(hEntity->ShortLabel());
    if (hEntity->DefLevel() == IGESData_DefOne) {
        // Level 0 is taken as no level: the list stays empty, so a group's levels can still be
        // inherited.
        if (hEntity->Level() != 0)
            info.m_levels.push_back(hEntity->Level());
    } else if (hEntity->DefLevel() == IGESData_DefSeveral) {
        Handle(IGESData_LevelListEntity) hList = hEntity->LevelList();
        if (!hList.IsNull())
            for (int i = 1; i <= hList->NbLevelNumbers(); ++i)
                info.m_levels.push_back(hList->LevelNumber(i));
    }
    if (hEntity->DefColor() == IGESData_DefValue) {
        info.m_bHasColor = RankColor(hEntity->RankColor(), info.m_adColor);
    } else if (hEntity->DefColor() == IGESData_DefReference) {
        // The cast gives null when the reference is to another kind of entity, and the colour then
        // stays unset.
        Handle(IGESGraph_Color) hColor = Handle(IGESGraph_Color)::DownCast(hEntity->Color());
        if (!hColor.IsNull()) {
            double r, g, b;
            hColor->RGBIntensity(r, g, b);
            info.m_bHasColor = true;
            // The colour entity holds percentages while HwEntityInfo wants 0..1, so 50 becomes
            // 0.5.
            info.m_adColor[0] = r / 100, info.m_adColor[1] = g / 100, info.m_adColor[2] = b / 100;
        }
    }
    info.m_bHidden = hEntity->BlankStatus() == 1;
    return info;
}

// Entity types of untrimmed surfaces: they go to the surface array.
bool IsSurfaceType(int type) {
    // Types not listed, such as trimmed surfaces, go on to HwDeliverShape, which keeps their
    // boundaries.
    switch (type) {
    case 108:
    case 114:
    case 118:
    case 120:
    case 122:
    case 128:
    case 140:
    case 190:
    case 192:
    case 194:
    case 196:
    case 198:
        return true;
    default:
        return false;
    }
}

// Whether the file's last line is its terminate section (letter T in column 73): a file cut short has
// none, and the reader then gives whatever entities it got that far.
bool EndsWithTerminateSection(const char* pszPath) {
    std::ifstream in(pszPath, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The last 400 bytes are enough for one 80-column line and some trailing line ends, so a large
    // file is not read twice. A shorter file is taken whole.
    const std::streamoff from = size > 400 ? size - 400 : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    in.seekg(from);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
        tail.pop_back();
    const size_t start = tail.find_last_of("\r\n");
    const std::string line = tail.substr(start == std::string::npos ? 0 : start + 1);
    // Column 73 is index 72, hence the length test first.
    return line.size() >= 73 && line[72] == 'T';
}

// Delivers the shape of an entity; the parts of a compound (groups, subfigures) that came from entities
// of their own are delivered with those entities' data.
void DeliverIgesShape(IwContext& crContext, const TopoDS_Shape& crShape,
                      const Handle(IGESData_IGESEntity) & hEntity, const HwEntityInfo& crInfo,
                      const Handle(XSControl_TransferReader) & hTransfer, const HwImportOptions& crOptions,
                      HwImportArrays& rArrays, HwAbstractMessageLogger* pLogger, int depth) {
    // A damaged entity may translate to nothing.
    if (crShape.IsNull() || (crInfo.m_bHidden && crOptions.m_iSkipHidden))
        return;
    // A compound is opened so that its parts can be traced to their own entities. Beyond 32 levels
    // it is no longer opened but delivered whole with the data it has, which bounds the recursion.
    if (crShape.ShapeType() == TopAbs_COMPOUND && depth < 32) {
        for (TopoDS_Iterator it(crShape); it.More(); it.Next()) {
            Handle(IGESData_IGESEntity) hPart;
            if (!hTransfer.IsNull())
                hPart =
                    Handle(IGESData_IGESEntity)::DownCast(hTransfer->EntityFromShapeResult(it.Value(), 1));
            // A part without an entity, or one that leads back to the entity in hand, keeps the
            // data already gathered for the group.
            if (hPart.IsNull() || hPart == hEntity) {
                DeliverIgesShape(crContext, it.Value(), hEntity, crInfo, hTransfer, crOptions, rArrays,
                                 pLogger, depth + 1);
                continue;
            }
            HwEntityInfo info = InfoOf(hPart);
            // Data a part does not give itself come from the group.
            if (info.m_sName.empty())
                info.m_sName = crInfo.m_sName;
            if (info.m_levels.empty())
                info.m_levels = crInfo.m_levels;
            if (!info.m_bHasColor && crInfo.m_bHasColor) {
                info.m_bHasColor = true;
                std::copy(crInfo.m_adColor, crInfo.m_adColor + 3, info.m_adColor);
            }
            // Hiding is only ever added: a visible part of a blanked group becomes hidden, and the
            // recursive call drops it when hidden entities are to be skipped.
            info.m_bHidden = info.m_bHidden || crInfo.m_bHidden;
            DeliverIgesShape(crContext, it.Value(), hPart, info, hTransfer, crOptions, rArrays, pLogger,
                             depth + 1);
        }
        return;
    }
    // Only the surface over each face's bounds is kept here, without its edges. A face that gives
    // no surface is passed over silently.
    if (!hEntity.IsNull() && IsSurfaceType(hEntity->TypeNumber())) {
        for (TopExp_Explorer x(crShape, TopAbs_FACE); x.More(); x.Next())
            if (IwSurface* pSurface = HwSurfaceFromFace(crContext, TopoDS::Face(x.Current()))) {
                HwAttachEntityInfo(*pSurface, crInfo);
                rArrays.rSurfaces.Add(pSurface);
            }
        return;
    }
    HwDeliverShape(crContext, crShape, crInfo, rArrays, pLogger);
}

} // namespace

IwStatus HwTSLibIgesRead(IwContext& crContext, const char* pszPath, HwAbstractMessageLogger* pLogger,
                         const HwImportOptions& crOptions, HwHeaderInfo& rHeader,
                         IwTArray<IwPoint3d>& rPoints, IwTArray<IwCurve*>& rCurves,
                         IwTArray<IwSurface*>& rSurfaces, IwTArray<IwBrep*>& rBreps, void*, void*) {
    if (!HwIsReadableFile(pszPath)) {
        HwLog(pLogger, HW_MSG_ERROR, std::string("cannot open the file ") + (pszPath ? pszPath : ""));
        return HW_ERR_FILE_NOT_FOUND;
    }
    // These own whatever the step makes, so a return on failure deletes it and leaves the caller's
    // arrays as they were.
    HwImportBuffers buffers;
    HwImportArrays& arrays = buffers.arrays;
    HwHeaderInfo header;
    std::lock_guard<std::mutex> lock(HwTranslatorMutex());
    IwStatus status = HwRunGuarded(
        crContext, "IGES", pszPath, crOptions, arrays, header, pLogger, [&](HwAbstractMessageLogger* pLog) -> IwStatus {
            // The reader's unit is process-wide: leave it at millimetres however the translation ends.
            struct UnitReset {
                ~UnitReset() { UnitsMethods::SetCasCadeLengthUnit(UnitsMethods_LengthUnit_Millimeter); }
            } unitReset;
            IGESControl_Reader reader;
            if (reader.ReadFile(pszPath) != IFSelect_RetDone || reader.IGESModel().IsNull()) {
                HwLog(pLog, HW_MSG_ERROR, "not a readable IGES file");
                return HW_ERR_BAD_FILE;
            }
            Handle(IGESData_IGESModel) hModel = reader.IGESModel();
            // A file cut short is not refused: its entities are still translated, and the header
            // records how many were read.
            if (!EndsWithTerminateSection(pszPath))
                header.m_sEndedEarly = "the file ended early, without its terminate section: " +
                                       std::to_string(hModel->NbEntities()) + " entities were read";
            IGESData_GlobalSection gs = hModel->GlobalSection();
            int flag = gs.UnitFlag();
            // Flag 3 means the unit is given by name, and a flag outside 1..11 is handled the same
            // way: the flag is looked up from the unit's name.
            if (flag == 3 || flag < 1 || flag > 11)
                flag = IGESData_BasicEditor::UnitNameFlag(
                    gs.UnitName().IsNull() ? "" : gs.UnitName()->ToCString());
            HwUnits eUnits = UnitsFromFlag(flag);
            header.SetUnits(eUnits);
            header.m_dUnitInMillimeters = HwUnitsInMillimeters(eUnits);
            header.m_dTolerance = gs.Resolution();
            header.m_sFileName = Text(gs.FileName());
            header.m_sAuthor = Text(gs.AuthorName());
            header.m_sOrganization = Text(gs.CompanyName());
            header.m_sOriginatingSystem = Text(gs.SystemId());
            header.m_sDate = Text(gs.Date());
            header.m_lVersion = gs.IGESVersion();
            // Keep the geometry in the file's units.
            if (eUnits != HW_UNITS_NONE) {
                // The target unit and the model's own idea of it are both set to the file's unit,
                // so no scaling takes place: for inches (flag 1) both are 25.4 mm and a length of
                // 2 stays 2. gs is a copy, so it has to be put back into the model for the change
                // to count.
                UnitsMethods::SetCasCadeLengthUnit(flag);
                gs.SetCascadeUnit(HwUnitsInMillimeters(eUnits));
                hModel->SetGlobalSection(gs);
            } else {
                UnitsMethods::SetCasCadeLengthUnit(UnitsMethods_LengthUnit_Millimeter);
            }
            Handle(XSControl_TransferReader) hTransfer = reader.WS()->TransferReader();
            int nRoots = reader.NbRootsForTransfer();
            for (int i = 1; i <= nRoots; ++i) {
                Handle(IGESData_IGESEntity) hEntity =
                    Handle(IGESData_IGESEntity)::DownCast(reader.RootForTransfer(i));
                HwEntityInfo info = InfoOf(hEntity);
                // The reader adds the shapes of every root to one list, so those of this root are
                // the ones past the old count: with 4 before and 6 after, shapes 5 and 6.
                int nBefore = reader.NbShapes();
                bool bDone = false;
                // A failure inside OpenCASCADE costs only this root; the loop warns and goes on.
                // Other exceptions leave the step and end the translation in HwRunGuarded.
                try {
                    bDone = reader.TransferOneRoot(i);
                } catch (const Standard_Failure&) {
                    bDone = false;
                }
                if (!bDone || reader.NbShapes() == nBefore) {
                    HwLog(pLog, HW_MSG_WARNING,
                          "IGES entity of type " +
                              std::to_string(hEntity.IsNull() ? 0 : hEntity->TypeNumber()) +
                              " was not translated");
                    continue;
                }
                for (int k = nBefore + 1; k <= reader.NbShapes(); ++k)
                    DeliverIgesShape(crContext, reader.Shape(k), hEntity, info, hTransfer, crOptions, arrays,
                                     pLog, 0);
            }
            return IW_SUCCESS;
        });
    if (status != IW_SUCCESS)
        return status;
    rHeader = header;
    HwImportArrays out{rPoints, rCurves, rSurfaces, rBreps};
    return buffers.Deliver(out, pLogger);
}
