// The ghosted pass: objects a transform previews over (their `ghosted` flag set) are left out of the normal
// passes and drawn here as dimmed wires, halfway between their own colour and the background; their control
// points, drawn with everyone's, are dimmed as well.
#include "display/LineStyles.h"
#include "display/PaintSupport.h"
#include "display/ViewportPaint.h"
#include "document/GeometryDatabase.h"
#include "geometry/BRep.h"
#include "geometry/Curve.h"
#include "geometry/ObjectKinds.h"

using namespace paintsupport;

std::uint32_t GhostedLineColor(std::uint32_t color, const ViewDisplaySettings& view) {
    std::uint32_t out = kOpaque;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t a = (color >> shift) & 0xFF, b = (view.backgroundColor >> shift) & 0xFF;
        out |= ((a + b + 1) / 2) << shift;
    }
    return out;
}

std::uint32_t ControlPointAlpha(const GeomObjectBase* object) {
    return IsOnTop(object) || object->GetGhosted() ? 96 : 255;
}

void ViewportPainter::DrawGhostedObjects() {
    std::vector<const Curve*> curves;
    for (const auto& object : m_document.GetCurves())
        if (const Curve* curve = AsCurve(object.Get()); curve && curve->GetGhosted() && !curve->IsHidden())
            curves.push_back(curve);
    std::vector<const BRep*> breps;
    for (const auto& object : m_document.GetBReps())
        if (const BRep* brep = AsBRep(object.Get()); brep && brep->GetGhosted() && !brep->IsHidden())
            breps.push_back(brep);
    if (curves.empty() && breps.empty())
        return;
    WideLinePen pen;
    if (!SelectLines(m_view.lineWidth, LineStyle_Solid, pen))
        return;
    WideLineBatch batch(m_record);
    for (const BRep* brep : breps) {
        m_camera.SetDepthBias(brep->GetSizeTolerance());
        for (const Curve* edge : brep->GetEdgeCurves())
            if (edge && !edge->IsHidden()) {
                pen.color = GhostedLineColor(edge->GetDisplayColor(), m_view);
                DrawCurveObject(*edge, pen, batch);
            }
    }
    m_camera.SetDepthBias(m_document.GetMaxObjectTolerance());
    for (const Curve* curve : curves) {
        pen.color = GhostedLineColor(curve->GetDisplayColor(), m_view);
        DrawCurveObject(*curve, pen, batch);
    }
    m_camera.SetDepthBias(0);
}
