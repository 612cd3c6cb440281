/*
 * Reads a STEP file into an OpenCASCADE document, walks its assembly tree and hands over the
 * placed parts with names, colours and visibility. The order in the reader matters: external
 * references and assembly size are dealt with on the parsed model, then the length unit is set,
 * and then comes the transfer, which depends on all of these. StepWalker goes down from the free
 * shapes, passing placement and inherited properties from parent to child. Results gather in local
 * buffers and go to the caller's arrays after a successful run.
 */
#include "kernel/exchange/HwTSLibStepRead.h"

#include "kernel/exchange/HwShapeDelivery.h"
#include "kernel/exchange/HwUnits.h"

#include <HeaderSection_FileName.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepAP214_AppliedExternalIdentificationAssignment.hxx>
#include <StepBasic_DocumentFile.hxx>
#include <StepBasic_ExternalSource.hxx>
#include <StepBasic_SourceItem.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_NextAssemblyUsageOccurrence.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TCollection_AsciiString.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string Utf8(const TCollection_ExtendedString& crText) {
    // The extra byte is for the terminator that the conversion writes. A single "é" takes 2 bytes,
    // so 3 are allotted and the resize drops the last. The call takes the pointer by reference,
    // hence the separate variable.
    std::string out(static_cast<size_t>(crText.LengthOfCString()) + 1, '\0');
    Standard_PCharacter p = out.data();
    crText.ToUTF8CString(p);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string Text(const Handle(TCollection_HAsciiString) & h) {
    return h.IsNull() ? std::string() : std::string(h->ToCString());
}

// The unit of a STEP length unit name as OpenCASCADE reports it.
HwUnits UnitsFromName(std::string name) {
    // Blanks and dots are dropped and letters lowered before the comparison: ".MILLIMETRE."
    // becomes "millimetre" and "In." becomes "in". The match is on the whole name, so "m", "mm"
    // and "mil" stay apart. A name outside the table gives HW_UNITS_NONE, and the reader then
    // tries the next one.
    std::string n;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)) && c != '.')
            n += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        const char* pszName;
        HwUnits eUnits;
    };
    static const Entry s_names[] = {
        {"mm", HW_UNITS_MILLIMETERS},
        {"millimetre", HW_UNITS_MILLIMETERS},
        {"millimeter", HW_UNITS_MILLIMETERS},
        {"cm", HW_UNITS_CENTIMETERS},
        {"centimetre", HW_UNITS_CENTIMETERS},
        {"centimeter", HW_UNITS_CENTIMETERS},
        {"m", HW_UNITS_METERS},
        {"metre", HW_UNITS_METERS},
        {"meter", HW_UNITS_METERS},
        {"km", HW_UNITS_KILOMETERS},
        {"kilometre", HW_UNITS_KILOMETERS},
        {"kilometer", HW_UNITS_KILOMETERS},
        {"inch", HW_UNITS_INCHES},
        {"in", HW_UNITS_INCHES},
        {"foot", HW_UNITS_FEET},
        {"ft", HW_UNITS_FEET},
        {"feet", HW_UNITS_FEET},
        {"mile", HW_UNITS_MILES},
        {"mil", HW_UNITS_MILS},
        {"um", HW_UNITS_MICRONS},
        {"micron", HW_UNITS_MICRONS},
        {"micrometre", HW_UNITS_MICRONS},
        {"micrometer", HW_UNITS_MICRONS},
        {"microinch", HW_UNITS_MICROINCHES},
    };
    for (const Entry& e : s_names)
        if (n == e.pszName)
            return e.eUnits;
    return HW_UNITS_NONE;
}

// Why the external reference crName of the file at crPath may not be followed (empty: it may). Only
// regular files in the file's folder or below are read: a reference may name any path (an absolute one,
// one up through "..", a FIFO that blocks the reader, a device that never ends).
std::string RefusedReference(const std::string& crPath, const std::string& crName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Links are resolved as well as "..", so when crPath is itself a link, the folder is that of
    // the file it leads to.
    const fs::path folder = fs::weakly_canonical(fs::absolute(fs::path(crPath), ec), ec).parent_path();
    if (ec || folder.empty())
        return "the file's folder is unknown";
    const fs::path named(crName);
    // Resolved before the comparison, so a link inside the folder is judged by where it leads. The
    // weak form accepts a path that does not exist; the test for a regular file then refuses it.
    const fs::path target = fs::weakly_canonical(named.is_absolute() ? named : folder / named, ec);
    if (ec)
        return "it cannot be resolved";
    // Compares component by component, not as text. For the folder /a/b, the target /a/b/c/x.stp
    // gives c/x.stp and passes, while /a/bc/x.stp gives ../bc/x.stp and is refused. An empty
    // result means that there is no relative path.
    const fs::path relative = target.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
        return "it lies outside the file's folder";
    if (!fs::is_regular_file(target, ec))
        return "it is not a regular file";
    return std::string();
}

// Clears the model's external references that may not be followed, so that the reader finds nothing
// there; each is logged.
void ConfineExternalReferences(const Handle(StepData_StepModel) & hModel, const std::string& crPath,
                               HwAbstractMessageLogger* pLogger) {
    if (hModel.IsNull())
        return;
    // A path no file can have (a directory under a device).
    static const char* const s_pszNowhere = "/dev/null/skipped-reference";
    // True when the name may stay, because it is null, empty or passes RefusedReference. After
    // false, which has been logged, the caller must overwrite the name.
    auto check = [&](const Handle(TCollection_HAsciiString) & hName) {
        if (hName.IsNull() || hName->Length() == 0)
            return true;
        const std::string why = RefusedReference(crPath, hName->ToCString());
        if (why.empty())
            return true;
        HwLog(pLogger, HW_MSG_WARNING,
              std::string("the external reference \"") + hName->ToCString() + "\" was skipped: " + why);
        return false;
    };
    for (int i = 1; i <= hModel->NbEntities(); ++i) {
        const Handle(Standard_Transient)& hEntity = hModel->Value(i);
        // The names are changed inside the model itself, which the transfer reads later, so this
        // has to run before it.
        if (Handle(StepBasic_DocumentFile) hDoc = Handle(StepBasic_DocumentFile)::DownCast(hEntity);
            !hDoc.IsNull()) {
            if (!check(hDoc->Id()))
                hDoc->SetId(new TCollection_HAsciiString(s_pszNowhere));
        } else if (Handle(StepAP214_AppliedExternalIdentificationAssignment) hAssign =
                       Handle(StepAP214_AppliedExternalIdentificationAssignment)::DownCast(hEntity);
                   !hAssign.IsNull() && !hAssign->Source().IsNull()) {
            // The reader takes the name from the source or from the assigned id.
            if (!check(hAssign->Source()->SourceId().Identifier()) || !check(hAssign->AssignedId())) {
                // Both names are replaced when one is refused, or the reader could still take the
                // other. When the source's name is refused, the || skips the second check, so one
                // warning is logged.
                StepBasic_SourceItem item;
                item.SetValue(new TCollection_HAsciiString(s_pszNowhere));
                hAssign->Source()->SetSourceId(item);
                hAssign->SetAssignedId(new TCollection_HAsciiString(s_pszNowhere));
            }
        }
    }
}

// Bounds of the assembly expansion: a small file of deep assemblies with a few instances at each level
// places exponentially many parts.
constexpr int kMaxAssemblyDepth = 64;
// Assemblies count as well as parts. One root with two instances at each of 14 levels has 32767
// nodes and is refused; with 13 levels it has 16383 and passes.
constexpr size_t kMaxInstances = 20000;

// The assembly structure of the model against the bounds, before anything is transferred (the transfer
// itself would expand every instance): the nodes a full expansion visits from each root, and the depth.
// Throws with the bound's name when one is passed.
void CheckAssemblyBounds(const Handle(StepData_StepModel) & hModel) {
    if (hModel.IsNull())
        return;
    // A child is listed once per use, so a bolt placed four times counts four times. The set holds
    // the definitions placed in some assembly; a parent missing from it is a root.
    std::map<const Standard_Transient*, std::vector<const Standard_Transient*>> children;
    std::set<const Standard_Transient*> used;
    for (int i = 1; i <= hModel->NbEntities(); ++i) {
        Handle(StepRepr_NextAssemblyUsageOccurrence) hUse =
            Handle(StepRepr_NextAssemblyUsageOccurrence)::DownCast(hModel->Value(i));
        if (hUse.IsNull() || hUse->RelatingProductDefinition().IsNull() ||
            hUse->RelatedProductDefinition().IsNull())
            continue;
        children[hUse->RelatingProductDefinition().get()].push_back(hUse->RelatedProductDefinition().get());
        used.insert(hUse->RelatedProductDefinition().get());
    }
    // Per product definition: nodes visited (capped above the bound) and depth; -1 while on the path.
    std::map<const Standard_Transient*, std::pair<size_t, int>> seen;
    std::function<std::pair<size_t, int>(const Standard_Transient*)> visit =
        [&](const Standard_Transient* p) -> std::pair<size_t, int> {
        // A finished definition is looked up, not walked again, so the work grows with the file
        // and not with its expansion. Meeting depth -1 means that the walk has come back to a
        // definition whose children are still being visited, which is a cycle.
        auto it = seen.find(p);
        if (it != seen.end()) {
            if (it->second.second < 0)
                throw std::runtime_error("the file's assemblies contain themselves");
            return it->second;
        }
        seen[p] = {0, -1};
        // If A uses B twice and B uses C three times, C gives 1 node at depth 0, B gives 1 + 3 = 4
        // at depth 1, and A gives 1 + 4 + 4 = 9 at depth 2.
        size_t nodes = 1;
        int depth = 0;
        auto c = children.find(p);
        if (c != children.end())
            for (const Standard_Transient* child : c->second) {
                const auto [n, d] = visit(child);
                // Held at one above the bound: that is enough to show that it was passed, and the
                // sum cannot overflow.
                nodes = std::min(nodes + n, kMaxInstances + 1);
                depth = std::max(depth, d + 1);
                if (depth > kMaxAssemblyDepth)
                    throw std::runtime_error("the file's assemblies are nested more than " +
                                             std::to_string(kMaxAssemblyDepth) + " levels deep");
            }
        return seen[p] = {nodes, depth};
    };
    size_t total = 0;
    // Adds up the roots, since the bound is for the whole import. Definitions outside an assembly
    // do not appear in this map; Walk counts them later.
    for (const auto& [parent, list] : children)
        if (!used.count(parent))
            total = std::min(total + visit(parent).first, kMaxInstances + 1);
    if (total > kMaxInstances)
        throw std::runtime_error("the file's assemblies place more than " + std::to_string(kMaxInstances) +
                                 " instances, the most one import takes");
}

// Walks the transferred document depth first. Labels and tools refer into that document, so it
// must stay open until the last Walk has returned.
struct StepWalker {
    IwContext& rContext;
    HwImportArrays& rArrays;
    HwAbstractMessageLogger* pLogger;
    const HwImportOptions& crOptions;
    Handle(XCAFDoc_ShapeTool) hShapes;
    Handle(XCAFDoc_ColorTool) hColors;

    std::string NameOf(const TDF_Label& crLabel) const {
        // An empty result stands for no name and lets Walk fall back from the instance to the
        // shape and then to the parent.
        Handle(TDataStd_Name) hName;
        if (crLabel.IsNull() || !crLabel.FindAttribute(TDataStd_Name::GetID(), hName))
            return std::string();
        std::string name = Utf8(hName->Get());
        // The product name OpenCASCADE's writer gives an unnamed entity is no name.
        if (name.rfind("Open CASCADE STEP translator ", 0) == 0)
            return std::string();
        return name;
    }

    // Instances placed, against kMaxInstances.
    size_t nInstances = 0;

    // The colour of a node: its instance's or its own, kind by kind (generic, surface, curve). A part
    // (bScanFaces) coloured face by face takes its first face's colour; an assembly node is not searched
    // so, which would walk the whole subassembly again at every level. Colours are looked up by label
    // (a face by its label under the part): finding the label of a shape searches the whole document.
    bool ColorOf(const TDF_Label& crInstance, const TDF_Label& crLabel, const TopoDS_Shape& crShape,
                 bool bScanFaces, Quantity_Color& rColor) const {
        // The kind is the outer loop and so weighs more than the place: a generic colour on the
        // shape wins over a surface colour on the instance. Within one kind the instance wins.
        for (XCAFDoc_ColorType eType : {XCAFDoc_ColorGen, XCAFDoc_ColorSurf, XCAFDoc_ColorCurv})
            for (const TDF_Label* pLabel : {&crInstance, &crLabel})
                if (!pLabel->IsNull() && hColors->GetColor(*pLabel, eType, rColor))
                    return true;
        if (!bScanFaces || crLabel.IsNull())
            return false;
        // Faces without a label or a colour are passed over, so the first coloured face decides.
        // Here the surface colour comes before the generic one.
        for (TopExp_Explorer x(crShape, TopAbs_FACE); x.More(); x.Next()) {
            TDF_Label face;
            if (!hShapes->FindSubShape(crLabel, x.Current(), face))
                continue;
            for (XCAFDoc_ColorType eType : {XCAFDoc_ColorSurf, XCAFDoc_ColorGen})
                if (hColors->GetColor(face, eType, rColor))
                    return true;
        }
        return false;
    }

    // An instance (or a free shape when crInstance is null) of the shape at crLabel, placed by crLoc.
    void Walk(const TDF_Label& crLabel, const TDF_Label& crInstance, const TopLoc_Location& crLoc,
              const HwEntityInfo& crParent, int depth) {
        // Checked again because this walk sees what the document holds after the transfer,
        // including free parts that CheckAssemblyBounds does not count.
        if (depth > kMaxAssemblyDepth)
            throw std::runtime_error("the file's assemblies are nested more than " +
                                     std::to_string(kMaxAssemblyDepth) + " levels deep");
        if (++nInstances > kMaxInstances)
            throw std::runtime_error("the file's assemblies place more than " +
                                     std::to_string(kMaxInstances) + " instances, the most one import takes");
        // Name, colour and hidden flag start from the parent: a nameless part in an assembly
        // "Frame" is delivered as "Frame". A node's own name or colour replaces the inherited one,
        // but the hidden flag is set here and not cleared, so a hidden assembly hides what lies
        // below it.
        HwEntityInfo info = crParent;
        std::string name = NameOf(crInstance);
        if (name.empty())
            name = NameOf(crLabel);
        if (!name.empty())
            info.m_sName = name;
        if ((!crInstance.IsNull() && !hColors->IsVisible(crInstance)) || !hColors->IsVisible(crLabel))
            info.m_bHidden = true;
        TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(crLabel);
        Quantity_Color color;
        const bool bPart = !XCAFDoc_ShapeTool::IsAssembly(crLabel);
        if (ColorOf(crInstance, crLabel, shape, bPart, color)) {
            // The file's values are sRGB; the reader keeps colours linear (Red() and its kin).
            info.m_bHasColor = true;
            color.Values(info.m_adColor[0], info.m_adColor[1], info.m_adColor[2], Quantity_TOC_sRGB);
        }
        if (XCAFDoc_ShapeTool::IsAssembly(crLabel)) {
            TDF_LabelSequence components;
            XCAFDoc_ShapeTool::GetComponents(crLabel, components);
            for (int i = 1; i <= components.Length(); ++i) {
                // A component is a placed reference. The walk goes on at the shape it refers to
                // and passes the component along as the instance, whose name and colour come
                // first.
                TDF_Label ref;
                if (!XCAFDoc_ShapeTool::GetReferredShape(components.Value(i), ref))
                    continue;
                // The parent's placement stands on the left and is applied last: without
                // rotations, a part at x = 2 in an assembly at x = 10 lands at x = 12.
                TopLoc_Location loc = crLoc * XCAFDoc_ShapeTool::GetLocation(components.Value(i));
                Walk(ref, components.Value(i), loc, info, depth + 1);
            }
            return;
        }
        if (shape.IsNull())
            return;
        // Without the option, a hidden part is still delivered, with its flag set.
        if (info.m_bHidden && crOptions.m_iSkipHidden)
            return;
        // Moved returns a new shape over the same geometry, so placing one instance does not shift
        // the others.
        HwDeliverShape(rContext, shape.Moved(crLoc), info, rArrays, pLogger);
    }
};

} // namespace

IwStatus HwTSLibStepRead(IwContext& crContext, const char* pszPath, HwAbstractMessageLogger* pLogger,
                         const HwImportOptions& crOptions, HwHeaderInfo& rHeader,
                         IwTArray<IwPoint3d>& rPoints, IwTArray<IwCurve*>& rCurves,
                         IwTArray<IwSurface*>& rSurfaces, IwTArray<IwBrep*>& rBreps, void*, void*) {
    // Tested before the lock is taken, so a missing file is reported without waiting for another
    // import.
    if (!HwIsReadableFile(pszPath)) {
        HwLog(pLogger, HW_MSG_ERROR, std::string("cannot open the file ") + (pszPath ? pszPath : ""));
        return HW_ERR_FILE_NOT_FOUND;
    }
    HwImportBuffers buffers;
    HwImportArrays& arrays = buffers.arrays;
    HwHeaderInfo header;
    // Held until the function returns. The application object used below is a single one for the
    // whole process.
    std::lock_guard<std::mutex> lock(HwTranslatorMutex());
    IwStatus status = HwRunGuarded(
        crContext, "STEP", pszPath, crOptions, arrays, header, pLogger,
        [&](HwAbstractMessageLogger* pLog) -> IwStatus {
            Handle(XCAFApp_Application) hApp = XCAFApp_Application::GetApplication();
            Handle(TDocStd_Document) hDoc;
            // The document is now registered with the application, so the returns below close it
            // first; a new return must do the same.
            hApp->NewDocument("MDTV-XCAF", hDoc);
            STEPCAFControl_Reader reader;
            reader.SetNameMode(true);
            reader.SetColorMode(true);
            reader.SetLayerMode(true);
            if (reader.ReadFile(pszPath) != IFSelect_RetDone) {
                hApp->Close(hDoc);
                HwLog(pLog, HW_MSG_ERROR, "not a readable STEP file");
                return HW_ERR_BAD_FILE;
            }
            STEPControl_Reader& rStep = reader.ChangeReader();
            Handle(StepData_StepModel) hModel = rStep.StepModel();
            // Both calls need the parsed model and must come before Transfer, which opens
            // referenced files and expands the assemblies.
            ConfineExternalReferences(hModel, pszPath, pLog);
            CheckAssemblyBounds(hModel);
            if (!hModel.IsNull()) {
                Handle(HeaderSection_FileName) hName = Handle(HeaderSection_FileName)::DownCast(
                    hModel->HeaderEntity(STANDARD_TYPE(HeaderSection_FileName)));
                if (!hName.IsNull()) {
                    header.m_sFileName = Text(hName->Name());
                    // Of several authors or organizations the first is kept; these lists count
                    // from 1.
                    if (hName->NbAuthor() > 0)
                        header.m_sAuthor = Text(hName->AuthorValue(1));
                    if (hName->NbOrganization() > 0)
                        header.m_sOrganization = Text(hName->OrganizationValue(1));
                    header.m_sOriginatingSystem = Text(hName->OriginatingSystem());
                    header.m_sDate = Text(hName->TimeStamp());
                }
            }
            TColStd_SequenceOfAsciiString lengthNames, angleNames, solidAngleNames;
            rStep.FileUnits(lengthNames, angleNames, solidAngleNames);
            HwUnits eUnits = HW_UNITS_NONE;
            // Stops at the first name that is recognised: "furlong" followed by "INCH" gives
            // inches.
            for (int i = 1; i <= lengthNames.Length() && eUnits == HW_UNITS_NONE; ++i)
                eUnits = UnitsFromName(lengthNames.Value(i).ToCString());
            header.SetUnits(eUnits);
            header.m_dUnitInMillimeters = HwUnitsInMillimeters(eUnits);
            // Keep the geometry in the file's units.
            double dUnitMM = eUnits == HW_UNITS_NONE ? 1.0 : HwUnitsInMillimeters(eUnits);
            // With the target unit equal to the file's own, nothing is scaled: an edge of 10
            // inches stays 10 and does not become 254. Document and reader both get the value, and
            // before Transfer. An unknown unit is treated as a millimetre.
            XCAFDoc_DocumentTool::SetLengthUnit(hDoc, dUnitMM, UnitsMethods_LengthUnit_Millimeter);
            rStep.SetSystemLengthUnit(dUnitMM);
            if (!reader.Transfer(hDoc)) {
                hApp->Close(hDoc);
                HwLog(pLog, HW_MSG_ERROR, "the STEP file holds nothing that could be translated");
                return HW_ERR_BAD_FILE;
            }
            StepWalker walker{crContext,
                              arrays,
                              pLog,
                              crOptions,
                              XCAFDoc_DocumentTool::ShapeTool(hDoc->Main()),
                              XCAFDoc_DocumentTool::ColorTool(hDoc->Main())};
            TDF_LabelSequence roots;
            walker.hShapes->GetFreeShapes(roots);
            // Free shapes are those that no assembly refers to. They start with a null instance
            // label, the identity placement and default properties to inherit.
            for (int i = 1; i <= roots.Length(); ++i)
                walker.Walk(roots.Value(i), TDF_Label(), TopLoc_Location(), HwEntityInfo(), 0);
            hApp->Close(hDoc);
            return IW_SUCCESS;
        });
    // On failure the caller's header and arrays stay as they were, since the run filled local
    // ones.
    if (status != IW_SUCCESS)
        return status;
    rHeader = header;
    HwImportArrays out{rPoints, rCurves, rSurfaces, rBreps};
    return buffers.Deliver(out, pLogger);
}
