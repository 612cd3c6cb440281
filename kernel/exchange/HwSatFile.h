// The records of an ACIS text (SAT) file: header, then entity records of type words, pointers, numbers,
// words and strings, each ended by '#'.
#pragma once

#include <string>
#include <vector>

struct HwSatRecord {
    std::string m_sType;               // for example "cone-surface" or "string_attrib-name_attrib-gen-attrib"
    std::vector<std::string> m_tokens; // the fields after the type; strings keep a leading '@'
    bool IsOf(const char* pszBase) const; // the last part of the type, for example "surface" or "attrib"
    bool StartsWith(const char* pszClass) const;
};

class HwSatFile {
public:
    // Parses the text. False with a message for text that is not SAT (a binary SAB file included).
    bool Parse(const std::string& crText, std::string& rError);

    long m_lVersion = 0; // the save version, for example 700 for 7.0
    double m_dUnitInMillimeters = 0;
    double m_dResabs = 1e-6;
    std::string m_sProduct; // the writing product and the ACIS version
    std::string m_sDate;
    // Records by index; a record missing from the file is empty (no type).
    std::vector<HwSatRecord> m_records;
};

// Reads fields of one record in order. A failed read sets the failed flag and gives a neutral value.
class HwSatCursor {
public:
    HwSatCursor(const HwSatRecord& crRecord, long lVersion, bool bAttribute);

    int Pointer(); // $N; -1 for none
    double Number();
    std::string Word(); // a word or a string's text
    bool AtPointer() const;
    bool AtNumber() const;
    bool AtEnd() const { return m_i >= m_r.m_tokens.size(); }
    const std::string& Peek() const;
    void Skip(size_t n = 1) { m_i += n; }
    // Reads an interval bound pair ("I I", "F a F b") when one is next.
    void SkipInterval();
    size_t Position() const { return m_i; }
    void SetPosition(size_t i) { m_i = i; }
    bool Failed() const { return m_bFailed; }
    int AttributePointer() const { return m_iAttribute; }

private:
    const HwSatRecord& m_r;
    size_t m_i = 0;
    bool m_bFailed = false;
    int m_iAttribute = -1;
};
