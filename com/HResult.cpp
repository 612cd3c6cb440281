/*
 * Turns result codes into text by searching one constant table of codes, symbolic names and
 * English descriptions. FormatHResult gives the number and adds the name when it is known;
 * DescribeHResult gives the description alone and falls back on FormatHResult for codes without a
 * row.
 */
#include "com/HResult.h"

#include <cstdio>

namespace {

struct HResultName {
    HRESULT hr;
    const char* name;
    const char* description;
};

// The codes are distinct, so the order of rows does not matter. A code added to the header needs a
// row here to be named, and its description is text that scripts can see.
constexpr HResultName kNames[] = {
    {S_OK, "S_OK", "Success"},
    {S_FALSE, "S_FALSE", "Success (false)"},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    {E_POINTER, "E_POINTER", "Invalid pointer"},
    {E_ABORT, "E_ABORT", "Operation aborted"},
    {E_FAIL, "E_FAIL", "Unspecified error"},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access denied"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "Invalid argument"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE", "Unknown interface"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", "Parameter not found"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Object doesn't support this property or method"},
    {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS", "Named arguments not supported"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "Bad variable type"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "Exception occurred"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "Out of present range"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX", "Invalid index"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Wrong number of arguments"},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL", "Argument not optional"},
    {TYPE_E_ELEMENTNOTFOUND, "TYPE_E_ELEMENTNOTFOUND", "Element not found"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "Class does not support aggregation"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    {CO_E_OBJNOTCONNECTED, "CO_E_OBJNOTCONNECTED", "Object is not connected to the server"},
    {SCRIPT_E_TIMEOUT, "SCRIPT_E_TIMEOUT", "Script stopped: time limit exceeded"},
    {SCRIPT_E_REPORTED, "SCRIPT_E_REPORTED", "Script error"},
};

// The result points into the static table, so it stays valid and must not be freed; null means the
// code has no row.
const HResultName* Find(HRESULT hr) {
    for (const auto& n : kNames)
        if (n.hr == hr)
            return &n;
    return nullptr;
}

} // namespace

std::string FormatHResult(HRESULT hr) {
    char buf[16];
    // The cast keeps the bits of a negative code: E_INVALIDARG, -2147024809 as a signed number,
    // prints as 0x80070057.
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    std::string text = buf;
    if (const HResultName* n = Find(hr))
        text += std::string(" (") + n->name + ")";
    return text;
}

std::string DescribeHResult(HRESULT hr) {
    if (const HResultName* n = Find(hr))
        return n->description;
    // Find has already failed here, so only the number follows: 0x80070002 gives "Error
    // 0x80070002".
    return "Error " + FormatHResult(hr);
}
