// What a translator reads from a file's header.
#pragma once

#include "kernel/exchange/HwTypes.h"

#include <string>

class HwHeaderInfo {
public:
    // The file's length units; GetUnits is HW_UNITS_NONE unless HasUnits.
    bool HasUnits() const { return m_bHasUnits; }
    HwUnits GetUnits() const { return m_bHasUnits ? m_eUnits : HW_UNITS_NONE; }
    void SetUnits(HwUnits eUnits) {
        m_eUnits = eUnits;
        m_bHasUnits = eUnits != HW_UNITS_NONE;
    }

    // The length of one file unit in millimetres as the file states it (0 when unknown); also set for
    // units that have no HwUnits value.
    double m_dUnitInMillimeters = 0;
    // The file's model tolerance in file units (0 when the file gives none).
    double m_dTolerance = 0;
    // Texts of the header, UTF-8; empty when absent.
    std::string m_sFileName;
    std::string m_sAuthor;
    std::string m_sOrganization;
    std::string m_sOriginatingSystem;
    std::string m_sDate;
    // The format's version as the file gives it (for SAT the save version, for example 700).
    long m_lVersion = 0;
    // Empty, or how a file that ended before its end (an IGES file without its terminate section) was
    // read: what it held up to there is delivered.
    std::string m_sEndedEarly;

private:
    bool m_bHasUnits = false;
    HwUnits m_eUnits = HW_UNITS_NONE;
};
