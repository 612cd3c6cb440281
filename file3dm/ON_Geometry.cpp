/*
 * Reads curve and surface records through one template that checks the class found in the archive
 * against the base the caller needs.
 */
#include "file3dm/ON_Geometry.h"

#include "file3dm/ON_BinaryArchive.h"

template <class T> static std::unique_ptr<T> ReadAs(ON_BinaryArchive& archive) {
    std::unique_ptr<ON_Object> object;
    if (archive.ReadObject(object) == 0)
        return nullptr;
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed) {
        archive.ReportError(std::string("unexpected record class ") + object->ClassName() + " " +
                            object->ClassUuid().ToString());
        return nullptr;
    }
    // Ownership moves over only once the cast has succeeded; on a mismatch the object pointer
    // still owns the record and frees it.
    object.release();
    return std::unique_ptr<T>(typed);
}

std::unique_ptr<ON_Curve> ON_ReadCurve(ON_BinaryArchive& archive) {
    return ReadAs<ON_Curve>(archive);
}
std::unique_ptr<ON_Surface> ON_ReadSurface(ON_BinaryArchive& archive) {
    return ReadAs<ON_Surface>(archive);
}

bool ON_Curve::GetNurbForm(ON_NurbsCurve&) const {
    return false;
}
