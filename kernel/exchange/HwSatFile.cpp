/*
 * Turns SAT text into a table of records and reads one record's fields in order. Parse checks the
 * three header lines, has Tokenize split the rest, then cuts the tokens at each "#" and stores
 * every usable record under its index. A cursor then walks the tokens of one record, holding a
 * reference and a position, so the record must outlive it and stay where it is. A failed read sets
 * a flag that later reads leave set, so a caller can read a run of fields and test Failed once.
 */
#include "kernel/exchange/HwSatFile.h"

#include <cmath>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

// The match must begin at a "-" or at the start of the type: "surface" fits "cone-surface" but not
// "conesurface".
bool HwSatRecord::IsOf(const char* pszBase) const {
    size_t n = std::strlen(pszBase);
    if (m_sType.size() < n || m_sType.compare(m_sType.size() - n, n, pszBase) != 0)
        return false;
    return m_sType.size() == n || m_sType[m_sType.size() - n - 1] == '-';
}

bool HwSatRecord::StartsWith(const char* pszClass) const {
    size_t n = std::strlen(pszClass);
    // A type shorter than the class fails the compare, so the character at n is read only when it
    // exists or the sizes are equal.
    return m_sType.compare(0, n, pszClass) == 0 && (m_sType.size() == n || m_sType[n] == '-');
}

namespace {

bool IsInteger(const std::string& s) {
    if (s.empty())
        return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// The whole token must be used up by strtod. Overflowing values such as "1e999" still pass, which
// is why Number checks the result again.
bool IsNumber(const std::string& s) {
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end && *end == '\0' && end != s.c_str();
}

// Splits the record part of the file into tokens; "@N text" strings become "@text".
bool Tokenize(const std::string& crText, size_t pos, std::vector<std::string>& rTokens, std::string& rError,
              bool& rEnded) {
    rEnded = false;
    const size_t n = crText.size();
    while (pos < n) {
        unsigned char c = static_cast<unsigned char>(crText[pos]);
        if (std::isspace(c)) {
            ++pos;
            continue;
        }
        if (c == '@' && pos + 1 < n && std::isdigit(static_cast<unsigned char>(crText[pos + 1]))) {
            size_t p = pos + 1;
            size_t len = 0;
            // The limit on len stops the sum long before it could overflow; a length that large
            // then fails the check against the remaining text.
            while (p < n && std::isdigit(static_cast<unsigned char>(crText[p])) && len < 100000000)
                len = len * 10 + (crText[p++] - '0');
            if (p < n && crText[p] == ' ')
                ++p;
            if (len > n - p) {
                rError = "a string runs past the end of the file";
                return false;
            }
            // The text is taken by count, so blanks, braces, "#" or an end mark inside it stay in
            // one token: "@5 a # b" gives "@a # b". The leading "@" keeps a string "#" from
            // looking like a record end.
            std::string text(1, '@');
            text.append(crText, p, len);
            rTokens.push_back(std::move(text));
            pos = p + len;
            continue;
        }
        // These stand alone even without blanks around them: "5#" gives "5" and "#".
        if (c == '{' || c == '}' || c == '#') {
            rTokens.emplace_back(1, static_cast<char>(c));
            ++pos;
            continue;
        }
        size_t p = pos;
        while (p < n && !std::isspace(static_cast<unsigned char>(crText[p])) && crText[p] != '#' &&
               crText[p] != '{' && crText[p] != '}')
            ++p;
        std::string word = crText.substr(pos, p - pos);
        // Only the start of the word is compared. Whatever follows the end mark is ignored.
        if (word.rfind("End-of-ACIS-data", 0) == 0 || word.rfind("End-of-ASM-data", 0) == 0) {
            rEnded = true;
            return true;
        }
        rTokens.push_back(std::move(word));
        pos = p;
    }
    return true;
}

} // namespace

bool HwSatFile::Parse(const std::string& crText, std::string& rError) {
    if (crText.rfind("ACIS BinaryFile", 0) == 0 || crText.rfind("ASM BinaryFile", 0) == 0) {
        rError = "binary SAB files are not supported";
        return false;
    }
    // Header: "version records bodies flags", the product line, "units resabs resnor".
    size_t eol1 = crText.find('\n');
    if (eol1 == std::string::npos) {
        rError = "no SAT header";
        return false;
    }
    {
        std::istringstream line(crText.substr(0, eol1));
        std::string a, b, c, d;
        line >> a >> b >> c >> d;
        if (!IsInteger(a) || !IsInteger(b) || !IsInteger(c) || !IsInteger(d)) {
            rError = "the first line is not a SAT header";
            return false;
        }
        m_lVersion = std::atol(a.c_str());
        if (m_lVersion < 100 || m_lVersion > 100000) {
            rError = "unknown SAT version";
            return false;
        }
    }
    size_t eol2 = crText.find('\n', eol1 + 1);
    if (eol2 == std::string::npos) {
        rError = "the SAT header is cut short";
        return false;
    }
    {
        // Counted strings: product, ACIS version, date.
        std::string line = crText.substr(eol1 + 1, eol2 - eol1 - 1);
        std::vector<std::string> parts;
        size_t p = 0;
        // For "3 abc 5 hello", the first pass reads length 3, steps over one blank, takes "abc"
        // and leaves p at 5; the second takes "hello". A line without a leading count ends the
        // loop, and the fields stay empty, which is no error.
        while (p < line.size() && parts.size() < 3) {
            while (p < line.size() && line[p] == ' ')
                ++p;
            size_t q = p;
            while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q])))
                ++q;
            if (q == p)
                break;
            size_t len = std::strtoul(line.substr(p, q - p).c_str(), nullptr, 10);
            if (q < line.size())
                ++q;
            // The length is clipped to what is left of the line, so a count that is too large
            // gives a shorter string.
            parts.push_back(line.substr(q, std::min(len, line.size() - std::min(q, line.size()))));
            p = q + len;
        }
        if (!parts.empty())
            m_sProduct = parts[0] + (parts.size() > 1 ? " / " + parts[1] : std::string());
        if (parts.size() > 2)
            m_sDate = parts[2];
    }
    size_t eol3 = crText.find('\n', eol2 + 1);
    {
        std::istringstream line(
            crText.substr(eol2 + 1, eol3 == std::string::npos ? std::string::npos : eol3 - eol2 - 1));
        std::string u, r;
        line >> u >> r;
        if (!IsNumber(u)) {
            rError = "the SAT header has no unit line";
            return false;
        }
        m_dUnitInMillimeters = std::strtod(u.c_str(), nullptr);
        // Without a readable second number the default tolerance stays.
        if (IsNumber(r))
            m_dResabs = std::strtod(r.c_str(), nullptr);
    }
    if (eol3 == std::string::npos) {
        rError = "the SAT file has no records";
        return false;
    }
    std::vector<std::string> tokens;
    bool ended = false;
    if (!Tokenize(crText, eol3 + 1, tokens, rError, ended))
        return false;
    // Tokenize also succeeds when it merely runs out of text, so the missing end mark has to be
    // caught here.
    if (!ended) {
        rError = "the SAT data are cut short (no end mark)";
        return false;
    }
    // Records: ["-N"] type fields... "#". Records before the first entity (extra header lines) are skipped.
    size_t i = 0;
    long next = 0;
    // Records are numbered from 0 in order, so no index of a whole file reaches its number of records;
    // a larger one is damage and must not size the table.
    const long kMaxRecords =
        static_cast<long>(std::min<size_t>(50000000, std::count(tokens.begin(), tokens.end(), "#")));
    while (i < tokens.size()) {
        size_t j = i;
        while (j < tokens.size() && tokens[j] != "#")
            ++j;
        if (j == tokens.size())
            break; // a last record without its end mark is dropped
        long index = next;
        size_t k = i;
        // Extra header lines (entity id strings of newer versions) run into the first record.
        if (m_records.empty() && !(tokens[k].size() > 1 && tokens[k][0] == '-' && IsInteger(tokens[k])))
            for (size_t m = i; m + 1 < j; ++m)
                if (tokens[m].size() > 1 && tokens[m][0] == '-' && IsInteger(tokens[m]) &&
                    std::isalpha(static_cast<unsigned char>(tokens[m + 1][0]))) {
                    // For "12 -0 body $-1 #" the record starts at "-0", the first negative-signed
                    // integer followed by a word; "12" is dropped.
                    k = m;
                    break;
                }
        if (k < j && tokens[k].size() > 1 && tokens[k][0] == '-' && IsInteger(tokens[k])) {
            // strtoull reports overflow only through errno, which must be cleared first. An index
            // that overflows or reaches the limit becomes -1, and the record is skipped: with
            // three "#" tokens, "-2" is kept and "-3" is not.
            errno = 0;
            const unsigned long long n = std::strtoull(tokens[k++].c_str() + 1, nullptr, 10);
            index = errno == ERANGE || n >= static_cast<unsigned long long>(kMaxRecords) ? -1 : long(n);
        }
        if (k < j && std::isalpha(static_cast<unsigned char>(tokens[k][0])) && index >= 0 &&
            index < kMaxRecords) {
            // Growing to the index leaves the skipped places as empty records. The reference below
            // is taken after the resize, which may move the table.
            if (static_cast<size_t>(index) >= m_records.size())
                m_records.resize(index + 1);
            HwSatRecord& r = m_records[index];
            // A repeated index replaces the earlier record.
            r.m_sType = tokens[k];
            r.m_tokens.assign(tokens.begin() + k + 1, tokens.begin() + j);
            // An unnumbered record continues from the last stored one: after index 5 it gets 6.
            next = index + 1;
        }
        i = j + 1;
    }
    if (m_records.empty()) {
        rError = "the SAT file has no entity records";
        return false;
    }
    return true;
}

HwSatCursor::HwSatCursor(const HwSatRecord& crRecord, long lVersion, bool bAttribute) : m_r(crRecord) {
    // Every entity starts with its attribute pointer; from 7.0 on, history numbers follow, and entities
    // other than attributes then have one more pointer.
    m_iAttribute = Pointer();
    if (lVersion >= 700) {
        // For version 700 and "$-1 -1 -1 $-1 $5", the first pointer is the attribute, the two
        // integers are skipped, the next pointer is dropped and reading starts at "$5". An
        // attribute record would start at the second "$-1".
        while (!AtEnd() && !AtPointer() && IsInteger(Peek()))
            ++m_i;
        if (!bAttribute)
            Pointer();
    }
}

const std::string& HwSatCursor::Peek() const {
    // A static string lets the reference stay valid when the record has no more tokens.
    static const std::string s_empty;
    return AtEnd() ? s_empty : m_r.m_tokens[m_i];
}

bool HwSatCursor::AtPointer() const {
    return !AtEnd() && m_r.m_tokens[m_i].size() > 1 && m_r.m_tokens[m_i][0] == '$';
}

bool HwSatCursor::AtNumber() const {
    return !AtEnd() && IsNumber(m_r.m_tokens[m_i]);
}

int HwSatCursor::Pointer() {
    // A token of another kind is not consumed, so the caller can still read it differently. "$-1"
    // also gives -1 but does not set the flag, so Failed tells the two apart.
    if (!AtPointer()) {
        m_bFailed = true;
        return -1;
    }
    long v = std::atol(m_r.m_tokens[m_i++].c_str() + 1);
    return v < 0 || v > 2000000000 ? -1 : static_cast<int>(v);
}

double HwSatCursor::Number() {
    if (!AtNumber()) {
        m_bFailed = true;
        return 0;
    }
    const double v = std::strtod(m_r.m_tokens[m_i++].c_str(), nullptr);
    // "1e999" is a number to strtod but no coordinate.
    if (!std::isfinite(v)) {
        // Here the token has already been consumed, unlike in the case above.
        m_bFailed = true;
        return 0;
    }
    return v;
}

std::string HwSatCursor::Word() {
    if (AtEnd()) {
        m_bFailed = true;
        return std::string();
    }
    const std::string& s = m_r.m_tokens[m_i++];
    // The "@" is removed here, so a caller that must tell a string from a plain word has to look
    // at Peek first.
    return !s.empty() && s[0] == '@' ? s.substr(1) : s;
}

void HwSatCursor::SkipInterval() {
    // "F 0 I" moves three tokens: two for the finite bound and one for the infinite one. Anything
    // else ends the skip without setting the failed flag.
    for (int bound = 0; bound < 2; ++bound) {
        if (Peek() == "I")
            ++m_i;
        else if (Peek() == "F")
            m_i += 2;
        else
            return;
    }
}
