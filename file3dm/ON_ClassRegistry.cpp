// The classes this library reads and writes by class id. Some writers store records under the ids of
// classes of their own derived from these; those ids are entered as aliases of the base record.
#include "file3dm/ON_3dmObjectAttributes.h"
#include "file3dm/ON_ArcCurve.h"
#include "file3dm/ON_Brep.h"
#include "file3dm/ON_Layer.h"
#include "file3dm/ON_LineCurve.h"
#include "file3dm/ON_NurbsCurve.h"
#include "file3dm/ON_NurbsSurface.h"
#include "file3dm/ON_PlaneSurface.h"
#include "file3dm/ON_Point.h"
#include "file3dm/ON_PolyCurve.h"
#include "file3dm/ON_PolylineCurve.h"
#include "file3dm/ON_RevSurface.h"
#include "file3dm/ON_SumSurface.h"

template <class T> static ON_Object* Create() {
    return new T;
}

void ON_RegisterBuiltInClasses(void (*add)(void* registry, const char*, const char*, ON_Object* (*)(),
                                           const char*),
                               void* registry) {
    add(registry, "ON_Point", "ON_Geometry", Create<ON_Point>, "C3101A1D-F157-11d3-BFE7-0010830122F0");
    add(registry, "ON_NurbsCurve", "ON_Curve", Create<ON_NurbsCurve>, "4ED7D4DD-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_LineCurve", "ON_Curve", Create<ON_LineCurve>, "4ED7D4DB-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_ArcCurve", "ON_Curve", Create<ON_ArcCurve>, "CF33BE2A-09B4-11d4-BFFB-0010830122F0");
    add(registry, "ON_PolylineCurve", "ON_Curve", Create<ON_PolylineCurve>,
        "4ED7D4E6-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_PolyCurve", "ON_Curve", Create<ON_PolyCurve>, "4ED7D4E0-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_NurbsSurface", "ON_Surface", Create<ON_NurbsSurface>,
        "4ED7D4DE-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_PlaneSurface", "ON_Surface", Create<ON_PlaneSurface>,
        "4ED7D4DF-E947-11d3-BFE5-0010830122F0");
    add(registry, "ON_RevSurface", "ON_Surface", Create<ON_RevSurface>,
        "A16220D3-163B-11d4-8000-0010830122F0");
    add(registry, "ON_SumSurface", "ON_Surface", Create<ON_SumSurface>,
        "C4CD5359-446D-4690-9FF5-29059732472B");
    add(registry, "ON_Brep", "ON_Geometry", Create<ON_Brep>, "60B5DBC5-E660-11d3-BFE4-0010830122F0");
    // Breps of older writers carry the id of their own brep class; the record is an ON_Brep's.
    add(registry, "ON_Brep", "ON_Geometry", Create<ON_Brep>, "F06FC243-A32A-4608-9DD8-A7D2C4CE2A36");
    add(registry, "ON_NurbsCurve", "ON_Curve", Create<ON_NurbsCurve>, "5EAF1119-0B51-11D4-BFFE-0010830122F0");
    // Version 2 archives: poly-curves and the NURBS curves of their segments.
    add(registry, "ON_PolyCurve", "ON_Curve", Create<ON_PolyCurve>, "EF638317-154B-11D4-8000-0010830122F0");
    add(registry, "ON_NurbsCurve", "ON_Curve", Create<ON_NurbsCurve>, "76A709D5-1550-11D4-8000-0010830122F0");
    add(registry, "ON_NurbsSurface", "ON_Surface", Create<ON_NurbsSurface>,
        "4760C817-0BE3-11D4-BFFE-0010830122F0");
    add(registry, "ON_RevSurface", "ON_Surface", Create<ON_RevSurface>,
        "0A8401B6-4D34-4B99-8615-1B4E723DC4E5");
    add(registry, "ON_SumSurface", "ON_Surface", Create<ON_SumSurface>,
        "665F6331-2A66-4CCE-81D0-B5EEBD9B5417");
    add(registry, "ON_Layer", "ON_Object", Create<ON_Layer>, "95809813-E985-11d3-BFE5-0010830122F0");
    add(registry, "ON_3dmObjectAttributes", "ON_Object", Create<ON_3dmObjectAttributes>,
        "A828C015-09F5-477c-8665-F0482F5D6996");
}
