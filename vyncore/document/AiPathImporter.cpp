#include "document/AiPathImporter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <zlib.h>

namespace {

// Decoded stream bytes of one file beyond this make the file count as damaged (a compression bomb).
constexpr std::size_t kMaxDecodedBytes = std::size_t(256) << 20;
constexpr std::size_t kMaxDictionaryText = 4096;
// Bounds of what one file may make: a small compressed file can otherwise draw millions of paths.
constexpr std::size_t kMaxPathSegments = 200000;
constexpr std::size_t kMaxGraphicsStateDepth = 1024;
constexpr std::size_t kMaxOperands = 16;
constexpr double kDistanceThreshold = 0.00001;

struct PathOperator {
    const char* name;
    int count;
};
constexpr PathOperator PdfPathOperatorTable[] = {
    {"m", 1}, {"l", 1}, {"L", 1}, {"c", 3}, {"C", 3},  {"v", 2},
    {"V", 2}, {"y", 2}, {"Y", 2}, {"h", 0}, {"re", 2},
};
constexpr const char* kPaintingOperators[] = {"F", "f", "S", "s", "B", "b", "f*", "B*", "b*"};
constexpr const char* kClosingOperators[] = {"f", "s", "b", "f*", "b*"};

struct Alias {
    const char* word;
    const char* op;
};
constexpr Alias kEpsAliases[] = {
    {"mo", "m"}, {"mt", "m"},     {"moveto", "m"}, {"M", "m"},  {"li", "l"},
    {"lt", "l"}, {"lineto", "l"}, {"cv", "c"},     {"ct", "c"}, {"curveto", "c"},
};

struct SkippedSection {
    const char* open;
    const char* close;
};
constexpr SkippedSection kSkippedSections[] = {
    {"%AI5_Begin_NonPrinting", "%AI5_End_NonPrinting"},
    {"%AI3_BeginPattern", "%AI3_EndPattern"},
    {"%AI8_BeginBrushPattern", "%AI8_EndBrushPattern"},
    {"%AI10_BeginSymbol", "%AI10_EndSymbol"},
    {"%AI5_BeginGradient", "%AI5_EndGradient"},
    {"%AI10_BeginSVGFilter", "%AI10_EndSVGFilter"},
    // Embedded data (images, fonts) of PostScript files.
    {"%%BeginData", "%%EndData"},
    {"%%BeginBinary", "%%EndBinary"},
};

bool IsLineSpace(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
bool IsDelimiter(char c) {
    return std::strchr("()<>[]{}/%", c) != nullptr && c != 0;
}
bool IsTokenSpace(unsigned char c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c >= 0x80;
}
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A strict number: optional sign, digits with at most one point (at least one digit), optional exponent.
bool ParseNumber(const std::string& text, double& value) {
    std::size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false, point = false;
    for (; i < n; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j >= n)
            return false;
        for (; j < n; ++j)
            if (text[j] < '0' || text[j] > '9')
                return false;
        i = n;
    }
    if (i != n)
        return false;
    value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value);
}

// The name followed by a delimiter, whitespace or the end.
std::size_t FindName(std::string_view text, std::string_view name, std::size_t from = 0) {
    for (std::size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        std::size_t end = at + name.size();
        if (end >= text.size() || IsDelimiter(text[end]) ||
            IsTokenSpace(static_cast<unsigned char>(text[end])))
            return at;
    }
    return std::string_view::npos;
}
bool HasName(std::string_view text, std::string_view name) {
    return FindName(text, name) != std::string_view::npos;
}
// "/Key /Value" with any whitespace between.
bool HasKeyValue(std::string_view text, std::string_view key, std::string_view value) {
    for (std::size_t at = FindName(text, key); at != std::string_view::npos;
         at = FindName(text, key, at + 1)) {
        std::size_t i = at + key.size();
        while (i < text.size() && IsTokenSpace(static_cast<unsigned char>(text[i])))
            ++i;
        std::string_view rest = text.substr(i);
        if (StartsWith(rest, value) && (rest.size() == value.size() || IsDelimiter(rest[value.size()]) ||
                                        IsTokenSpace(static_cast<unsigned char>(rest[value.size()]))))
            return true;
    }
    return false;
}

double Distance(const AiPoint& a, const AiPoint& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

AiSegment MakeLine(const AiPoint& a, const AiPoint& b) {
    AiSegment s;
    s.points[0] = a;
    s.points[1] = b;
    return s;
}

AiSegment MakeCubic(const AiPoint& p0, AiPoint p1, AiPoint p2, const AiPoint& p3) {
    const AiPoint original1 = p1;
    if (Distance(p1, p0) <= 1e-12)
        p1 = {p1.x + 0.05 * (p2.x - p0.x), p1.y + 0.05 * (p2.y - p0.y)};
    if (Distance(p2, p3) <= 1e-12)
        p2 = {p2.x + 0.05 * (original1.x - p3.x), p2.y + 0.05 * (original1.y - p3.y)};
    AiSegment s;
    s.cubic = true;
    s.points = {p0, p1, p2, p3};
    return s;
}

AiPoint& SegmentEndRef(AiSegment& s) {
    return s.cubic ? s.points[3] : s.points[1];
}

// Streams whose data are never page content: images, fonts, metadata, cross references, object streams,
// functions, shadings, tiling cells and embedded files.
bool IsNonContentStream(std::string_view dictionary) {
    static constexpr std::pair<const char*, const char*> kKeyValues[] = {
        {"/Subtype", "/Image"},         {"/Type", "/Metadata"},
        {"/Subtype", "/XML"},           {"/Type", "/XRef"},
        {"/Type", "/ObjStm"},           {"/Subtype", "/Type1C"},
        {"/Subtype", "/CIDFontType0C"}, {"/Subtype", "/OpenType"},
        {"/Type", "/EmbeddedFile"},     {"/Subtype", "/PS"},
    };
    for (const auto& [key, value] : kKeyValues)
        if (HasKeyValue(dictionary, key, value))
            return true;
    static constexpr const char* kNames[] = {"/Length1",      "/Length2",     "/Length3",
                                             "/FunctionType", "/ShadingType", "/PatternType"};
    for (const char* name : kNames)
        if (HasName(dictionary, name))
            return true;
    return false;
}

// Compressed or binary data (and the artwork copy that Illustrator keeps beside the page) are no content.
bool LooksLikeContent(std::string_view data) {
    if (StartsWith(data, "%AI12_CompressedData") || StartsWith(data, "%!PS-Adobe"))
        return false;
    std::size_t control = 0;
    for (unsigned char c : data)
        if (c < 9 || (c > 13 && c < 32) || c == 127)
            ++control;
    return control * 20 <= data.size();
}

} // namespace

AiPathImporter::Matrix AiPathImporter::Matrix::Then(const Matrix& o) const {
    Matrix r;
    r.a = a * o.a + b * o.c;
    r.b = a * o.b + b * o.d;
    r.c = c * o.a + d * o.c;
    r.d = c * o.b + d * o.d;
    r.e = e * o.a + f * o.c + o.e;
    r.f = e * o.b + f * o.d + o.f;
    return r;
}

AiPathImporter::AiPathImporter(AiCharSource& source, double pointScale)
    : m_source(source), m_scale(pointScale) {}

bool AiPathImporter::ReadFileLine(std::string& line) {
    line.clear();
    int c = m_source.PeekByte();
    while (c >= 0 && IsLineSpace(c)) {
        m_source.GetByte();
        c = m_source.PeekByte();
    }
    if (c < 0)
        return false;
    while ((c = m_source.GetByte()) >= 0) {
        if (c == '\n')
            break;
        if (c == '\r') {
            if (m_source.PeekByte() == '\n')
                m_source.GetByte();
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    while (!line.empty() && IsLineSpace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return true;
}

bool AiPathImporter::NextDecodedLine(std::string& line) {
    line.clear();
    const std::string& d = m_decoded;
    std::size_t& i = m_decodedPos;
    while (i < d.size() && IsLineSpace(static_cast<unsigned char>(d[i])))
        ++i;
    if (i >= d.size())
        return false;
    std::size_t end = i;
    while (end < d.size() && d[end] != '\n' && d[end] != '\r')
        ++end;
    line.assign(d, i, end - i);
    i = end;
    while (!line.empty() && IsLineSpace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return true;
}

void AiPathImporter::CollectDictionary(const std::string& line) {
    bool hex = false;
    int stringDepth = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (stringDepth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++stringDepth;
            else if (c == ')')
                --stringDepth;
        } else if (hex) {
            hex = c != '>';
        } else if (c == '<' && i + 1 < line.size() && line[i + 1] == '<') {
            if (m_dictionaryDepth++ == 0)
                m_dictionary.clear();
            if (m_dictionary.size() < kMaxDictionaryText)
                m_dictionary += "<<";
            ++i;
            continue;
        } else if (c == '<') {
            hex = true;
        } else if (c == '>' && i + 1 < line.size() && line[i + 1] == '>' && m_dictionaryDepth > 0) {
            if (m_dictionary.size() < kMaxDictionaryText)
                m_dictionary += ">>";
            ++i;
            if (--m_dictionaryDepth == 0)
                m_lastDictionary = m_dictionary;
            continue;
        } else if (c == '(') {
            stringDepth = 1;
        }
        if (m_dictionaryDepth > 0 && m_dictionary.size() < kMaxDictionaryText)
            m_dictionary.push_back(c);
    }
    if (m_dictionaryDepth > 0 && m_dictionary.size() < kMaxDictionaryText)
        m_dictionary.push_back(' ');
    if (m_dictionaryDepth == 0 && FindName(line, "endobj") != std::string::npos)
        m_lastDictionary.clear();
}

bool AiPathImporter::StartsStream(const std::string& line) const {
    if (line.size() < 6 || line.compare(line.size() - 6, 6, "stream") != 0)
        return false;
    if (line.size() == 6)
        return true;
    unsigned char before = static_cast<unsigned char>(line[line.size() - 7]);
    return before == '>' || IsTokenSpace(before);
}

void AiPathImporter::SkipStreamData() {
    static constexpr char kEnd[] = "endstream";
    std::size_t matched = 0;
    int c;
    while ((c = m_source.GetByte()) >= 0) {
        if (c == kEnd[matched]) {
            if (++matched == sizeof(kEnd) - 1)
                return;
        } else {
            matched = c == kEnd[0] ? 1 : 0;
        }
    }
}

bool AiPathImporter::ReadAscii85(std::string& out) {
    out.clear();
    std::uint32_t group[5];
    int n = 0;
    auto flush = [&](int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < 5; ++i)
            value = value * 85 + (i < count ? group[i] : 84);
        if (value > 0xFFFFFFFFull)
            return false;
        for (int i = 0; i < count - 1; ++i)
            out.push_back(static_cast<char>((value >> (24 - 8 * i)) & 0xFF));
        return true;
    };
    if (m_source.PeekByte() == '<') {
        m_source.GetByte();
        if (m_source.GetByte() != '~')
            return false;
    }
    int c;
    while ((c = m_source.GetByte()) >= 0) {
        if (IsLineSpace(c))
            continue;
        if (c == '~') {
            if (m_source.GetByte() != '>')
                return false;
            if (n == 1)
                return false;
            return n == 0 || flush(n);
        }
        if (c == 'z' && n == 0) {
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u')
            return false;
        group[n++] = static_cast<std::uint32_t>(c - '!');
        if (n == 5) {
            if (!flush(5))
                return false;
            n = 0;
        }
        if (out.size() > kMaxDecodedBytes)
            return false;
    }
    return false; // the data ended before "~>"
}

bool AiPathImporter::InflateStream(bool ascii85) {
    const std::size_t dataStart = m_source.Tell();
    std::string encoded;
    if (ascii85 && !ReadAscii85(encoded))
        return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::string out;
    unsigned char in[8192];
    unsigned char buffer[8192];
    std::size_t fed = 0;
    bool encodedGiven = false, ok = false;
    for (;;) {
        if (zs.avail_in == 0) {
            if (ascii85) {
                if (encodedGiven)
                    break;
                encodedGiven = true;
                zs.next_in = reinterpret_cast<Bytef*>(encoded.data());
                zs.avail_in = static_cast<uInt>(encoded.size());
            } else {
                std::size_t n = 0;
                int c;
                while (n < sizeof(in) && (c = m_source.GetByte()) >= 0)
                    in[n++] = static_cast<unsigned char>(c);
                zs.next_in = in;
                zs.avail_in = static_cast<uInt>(n);
                fed += n;
            }
            if (zs.avail_in == 0)
                break; // the input ended before the compressed data did
        }
        int status;
        do {
            zs.next_out = buffer;
            zs.avail_out = sizeof(buffer);
            status = inflate(&zs, Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buffer), sizeof(buffer) - zs.avail_out);
        } while (status == Z_OK && zs.avail_out == 0 && out.size() <= kMaxDecodedBytes);
        if (status == Z_STREAM_END ||
            (status == Z_DATA_ERROR && zs.msg && std::strcmp(zs.msg, "incorrect data check") == 0)) {
            ok = true; // a wrong checksum after complete data still gives the data
            break;
        }
        if ((status != Z_OK && status != Z_BUF_ERROR) || out.size() > kMaxDecodedBytes ||
            m_totalDecoded + out.size() > kMaxDecodedBytes)
            break;
    }
    std::size_t left = zs.avail_in;
    inflateEnd(&zs);
    if (!ok)
        return false;
    if (!ascii85)
        m_source.Seek(dataStart + (fed - left));
    m_totalDecoded += out.size();
    m_decoded = std::move(out);
    m_decodedPos = 0;
    return true;
}

void AiPathImporter::StartStream() {
    const std::string dictionary = m_dictionaryDepth == 0 ? m_lastDictionary : std::string();
    m_lastDictionary.clear();
    m_decoded.clear();
    m_decodedPos = 0;
    m_matrices.assign(1, Matrix{});
    m_operands.clear();
    m_stringDepth = 0;
    m_inInlineImage = false;
    const std::size_t dataStart = m_source.Tell();
    if (IsNonContentStream(dictionary)) {
        SkipStreamData();
        return;
    }
    const bool flate = HasName(dictionary, "/FlateDecode");
    const bool ascii85 = HasName(dictionary, "/ASCII85Decode");
    const bool otherFilter = HasName(dictionary, "/ASCIIHexDecode") || HasName(dictionary, "/LZWDecode") ||
                             HasName(dictionary, "/RunLengthDecode") || HasName(dictionary, "/DCTDecode") ||
                             HasName(dictionary, "/CCITTFaxDecode") || HasName(dictionary, "/JBIG2Decode") ||
                             HasName(dictionary, "/JPXDecode") || HasName(dictionary, "/Crypt");
    if (flate) {
        if (otherFilter) {
            SkipStreamData();
            return;
        }
        if (!InflateStream(ascii85)) {
            m_damaged = true;
            m_damage = "a compressed stream at byte " + std::to_string(dataStart) + " cannot be decoded";
            m_source.Seek(dataStart);
            SkipStreamData();
            return;
        }
    } else if (HasName(dictionary, "/Filter")) {
        SkipStreamData();
        return;
    } else {
        std::size_t at = FindName(dictionary, "/Length");
        std::string digits;
        if (at != std::string::npos) {
            std::size_t i = at + 7;
            while (i < dictionary.size() && IsTokenSpace(static_cast<unsigned char>(dictionary[i])))
                ++i;
            while (i < dictionary.size() && dictionary[i] != '/' && dictionary[i] != '>')
                digits.push_back(dictionary[i++]);
            while (!digits.empty() && IsTokenSpace(static_cast<unsigned char>(digits.back())))
                digits.pop_back();
        }
        const bool allDigits =
            !digits.empty() && digits.size() < 16 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const unsigned long long length = allDigits ? std::strtoull(digits.c_str(), nullptr, 10) : 0;
        if (length == 0) {
            m_streamMode = Stream_RawLines; // lines up to "endstream"
            return;
        }
        if (length > m_source.Size() - std::min(m_source.Size(), dataStart)) {
            m_damaged = true;
            m_damage = "a stream at byte " + std::to_string(dataStart) + " runs past the end of the file";
            SkipStreamData();
            return;
        }
        m_decoded.resize(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < m_decoded.size(); ++i)
            m_decoded[i] = static_cast<char>(m_source.GetByte());
    }
    if (!LooksLikeContent(m_decoded)) {
        m_decoded.clear();
        return;
    }
    m_streamMode = Stream_Decoded;
}

bool AiPathImporter::NextLine(std::string& line, bool& content) {
    for (;;) {
        if (m_streamMode == Stream_Decoded) {
            if (NextDecodedLine(line)) {
                content = true;
                return true;
            }
            m_streamMode = Stream_None;
            m_decoded.clear();
        }
        if (!ReadFileLine(line))
            return false;
        if (m_kind != AiFileKind_Pdf) {
            content = true;
            return true;
        }
        if (m_streamMode == Stream_RawLines) {
            std::size_t end = line.find("endstream");
            if (end != std::string::npos) {
                m_streamMode = Stream_None;
                line.resize(end);
            }
            content = true;
            return true;
        }
        CollectDictionary(line);
        if (StartsStream(line)) {
            StartStream();
            continue;
        }
        content = false;
        return true;
    }
}

void AiPathImporter::Tokenize(const std::string& line, std::vector<Token>& tokens) {
    tokens.clear();
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        if (m_stringDepth > 0) {
            for (; i < n && m_stringDepth > 0; ++i) {
                if (line[i] == '\\')
                    ++i;
                else if (line[i] == '(')
                    ++m_stringDepth;
                else if (line[i] == ')')
                    --m_stringDepth;
            }
            if (m_stringDepth == 0)
                tokens.push_back({Token::Other, "()", 0});
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsTokenSpace(c)) {
            ++i;
        } else if (c == '%') {
            break;
        } else if (c == '(') {
            m_stringDepth = 1;
            ++i;
        } else if (c == '<' || c == '>') {
            if (i + 1 < n && line[i + 1] == static_cast<char>(c)) {
                tokens.push_back({Token::Other, c == '<' ? "<<" : ">>", 0});
                i += 2;
            } else if (c == '<') {
                std::size_t end = line.find('>', i);
                i = end == std::string::npos ? n : end + 1;
                tokens.push_back({Token::Other, "<>", 0});
            } else {
                ++i;
            }
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ')') {
            tokens.push_back({Token::Other, std::string(1, static_cast<char>(c)), 0});
            ++i;
        } else {
            std::size_t start = i++;
            while (i < n && !IsTokenSpace(static_cast<unsigned char>(line[i])) && !IsDelimiter(line[i]))
                ++i;
            Token t;
            t.text.assign(line, start, i - start);
            if (c == '/')
                t.kind = Token::Other;
            else if (ParseNumber(t.text, t.value))
                t.kind = Token::Number;
            else
                t.kind = Token::Operator;
            tokens.push_back(std::move(t));
        }
    }
}

bool AiPathImporter::NumericOperands(std::size_t count) const {
    if (m_operands.size() < count)
        return false;
    for (std::size_t i = m_operands.size() - count; i < m_operands.size(); ++i)
        if (m_operands[i].kind != Token::Number)
            return false;
    return true;
}

void AiPathImporter::AppendSegment(const std::string& op, int count) {
    PathSegment s;
    s.op = op;
    s.count = count;
    const std::size_t first = m_operands.size() - 2 * count;
    for (int k = 0; k < count; ++k)
        s.points[k] = {m_operands[first + 2 * k].value, m_operands[first + 2 * k + 1].value};
    if (m_path.size() + m_segmentCount >= kMaxPathSegments) {
        if (m_limit.empty())
            m_limit = "the file draws more than " + std::to_string(kMaxPathSegments) +
                      " path segments, the most one import takes";
        return;
    }
    m_path.push_back(s);
}

void AiPathImporter::CloseSubpath() {
    if (m_path.empty()) {
        m_path.push_back({"h", 0, {}});
        return;
    }
    PathSegment& last = m_path.back();
    if (last.op == "h" || last.op == "re")
        return;
    if (last.count > 0 && Distance(last.points[last.count - 1], m_subpathStart) <= 0.01)
        last.points[last.count - 1] = m_subpathStart;
    else
        m_path.push_back({"h", 0, {}});
}

void AiPathImporter::ProcessOperator(std::string op) {
    struct ClearOperands {
        std::vector<Token>& operands;
        ~ClearOperands() { operands.clear(); }
    } clear{m_operands};
    if (m_inInlineImage) {
        m_inInlineImage = op != "EI";
        return;
    }
    if (m_kind == AiFileKind_Pdf) {
        if (op == "ID") {
            m_inInlineImage = true;
            return;
        }
        if (op == "q") {
            // Saves nested deeper than any real page are counted, not stored.
            if (m_matrices.size() < kMaxGraphicsStateDepth)
                m_matrices.push_back(m_matrices.back());
            else
                ++m_excessSaves;
            return;
        }
        if (op == "Q") {
            if (m_excessSaves > 0)
                --m_excessSaves;
            else if (m_matrices.size() > 1)
                m_matrices.pop_back();
            return;
        }
        if (op == "cm") {
            if (!NumericOperands(6))
                return;
            const std::size_t f = m_operands.size() - 6;
            Matrix m{m_operands[f].value,     m_operands[f + 1].value, m_operands[f + 2].value,
                     m_operands[f + 3].value, m_operands[f + 4].value, m_operands[f + 5].value};
            m_matrices.back() = m.Then(m_matrices.back());
            return;
        }
    }
    if (m_kind == AiFileKind_Eps) {
        for (const Alias& alias : kEpsAliases)
            if (op == alias.word) {
                op = alias.op;
                break;
            }
    }
    int count = -1;
    for (const PathOperator& p : PdfPathOperatorTable)
        if (op == p.name)
            count = p.count;
    if (count >= 0 && !NumericOperands(static_cast<std::size_t>(2 * count)))
        return;
    const bool painting =
        std::find_if(std::begin(kPaintingOperators), std::end(kPaintingOperators),
                     [&](const char* p) { return op == p; }) != std::end(kPaintingOperators) ||
        (m_unpaintedAsPainted && (op == "N" || op == "n"));
    const bool closing =
        std::find_if(std::begin(kClosingOperators), std::end(kClosingOperators),
                     [&](const char* p) { return op == p; }) != std::end(kClosingOperators) ||
        (m_unpaintedAsPainted && op == "n");
    if (m_inPath) {
        if (count >= 0) {
            AppendSegment(op, count);
            if (op == "m")
                m_subpathStart = m_path.back().points[0];
        } else if (painting) {
            if (closing)
                CloseSubpath();
            BuildPath();
            m_inPath = false;
            m_path.clear();
        } else if (op == "N" || op == "n") {
            ++m_droppedPaths;
            m_inPath = false;
            m_path.clear();
        }
        return;
    }
    if (op == "m") {
        AppendSegment(op, 1);
        m_subpathStart = m_path.back().points[0];
        m_path.clear();
        m_inPath = true;
    } else if (op == "re") {
        AppendSegment(op, 2);
        m_subpathStart = m_path.back().points[0];
        m_inPath = true;
    }
}

void AiPathImporter::ProcessLine(const std::string& line) {
    std::vector<Token> tokens;
    Tokenize(line, tokens);
    for (Token& t : tokens) {
        if (t.kind == Token::Other && t.text == "{") {
            ++m_procedureDepth;
            continue;
        }
        if (t.kind == Token::Other && t.text == "}") {
            m_procedureDepth = std::max(0, m_procedureDepth - 1);
            m_operands.clear();
            continue;
        }
        if (t.kind == Token::Operator && m_procedureDepth == 0) {
            ProcessOperator(std::move(t.text));
            continue;
        }
        if (m_operands.size() >= kMaxOperands)
            m_operands.erase(m_operands.begin());
        m_operands.push_back(std::move(t));
    }
}

void AiPathImporter::Emit(std::vector<AiSegment>& collected) {
    // Coordinates beyond any drawing (or not numbers after the transform) leave their segment out.
    collected.erase(std::remove_if(collected.begin(), collected.end(),
                                   [](const AiSegment& s) {
                                       for (const AiPoint& p : s.points)
                                           if (!(std::fabs(p.x) < 1e15 && std::fabs(p.y) < 1e15))
                                               return true;
                                       return false;
                                   }),
                    collected.end());
    if (!collected.empty()) {
        m_segmentCount += collected.size();
        m_curves.push_back(std::move(collected));
    }
    collected.clear();
}

void AiPathImporter::BuildPath() {
    Matrix t = m_matrices.back().Then(Matrix{m_scale, 0, 0, m_scale, 0, 0});
    AiPoint start = t.Apply(m_subpathStart);
    AiPoint current = start;
    std::vector<AiSegment> collected;
    for (const PathSegment& s : m_path) {
        AiPoint p[3];
        for (int k = 0; k < s.count; ++k)
            p[k] = t.Apply(s.points[k]);
        const std::string& op = s.op;
        if (op == "m") {
            Emit(collected);
            current = start = p[0];
        } else if (op == "l" || op == "L") {
            if (Distance(p[0], current) > kDistanceThreshold) {
                collected.push_back(MakeLine(current, p[0]));
                current = p[0];
            }
        } else if (op == "c" || op == "C") {
            if (Distance(p[0], current) > kDistanceThreshold ||
                Distance(p[1], current) > kDistanceThreshold ||
                Distance(p[2], current) > kDistanceThreshold) {
                collected.push_back(MakeCubic(current, p[0], p[1], p[2]));
                current = p[2];
            }
        } else if (op == "v" || op == "V") {
            if (Distance(p[0], current) > kDistanceThreshold ||
                Distance(p[1], current) > kDistanceThreshold) {
                collected.push_back(MakeCubic(current, current, p[0], p[1]));
                current = p[1];
            }
        } else if (op == "y" || op == "Y") {
            if (Distance(p[0], current) > kDistanceThreshold ||
                Distance(p[1], current) > kDistanceThreshold) {
                collected.push_back(MakeCubic(current, p[0], p[1], p[1]));
                current = p[1];
            }
        } else if (op == "h") {
            if (!collected.empty()) {
                const AiPoint first = collected.front().points[0];
                AiPoint& last = SegmentEndRef(collected.back());
                if (Distance(first, last) > kDistanceThreshold)
                    collected.push_back(MakeLine(last, first));
                else if (first.x != last.x || first.y != last.y)
                    last = first;
            }
            Emit(collected);
            current = start;
        } else if (op == "re") {
            Emit(collected);
            const double x = s.points[0].x, y = s.points[0].y, w = s.points[1].x, h = s.points[1].y;
            const AiPoint c0 = t.Apply({x, y});
            if (std::fabs(w) > 1e-12 || std::fabs(h) > 1e-12) {
                const AiPoint c1 = t.Apply({x + w, y}), c2 = t.Apply({x + w, y + h}),
                              c3 = t.Apply({x, y + h});
                if (w != 0)
                    collected.push_back(MakeLine(c0, c1));
                if (w != 0 && h != 0) {
                    collected.push_back(MakeLine(c1, c2));
                    collected.push_back(MakeLine(c2, c3));
                }
                if (h != 0)
                    collected.push_back(MakeLine(c3, c0));
                Emit(collected);
            }
            current = start = c0;
        }
        if (!collected.empty() && current.x == start.x && current.y == start.y)
            Emit(collected);
    }
    Emit(collected);
}

void AiPathImporter::ResetPassState() {
    m_dictionary.clear();
    m_lastDictionary.clear();
    m_dictionaryDepth = 0;
    m_streamMode = Stream_None;
    m_decoded.clear();
    m_decodedPos = 0;
    m_operands.clear();
    m_matrices.assign(1, Matrix{});
    m_excessSaves = 0;
    m_segmentCount = 0;
    m_limit.clear();
    m_sawEnd = false;
    m_stringDepth = 0;
    m_procedureDepth = 0;
    m_inInlineImage = false;
    m_inPath = false;
    m_path.clear();
    m_droppedPaths = 0;
    m_curves.clear();
}

bool AiPathImporter::DetectKind(std::string* error) {
    m_source.Seek(0);
    // A PDF may carry a few bytes before its header.
    std::string head;
    for (int i = 0; i < 1024 && m_source.PeekByte() >= 0; ++i)
        head.push_back(static_cast<char>(m_source.GetByte()));
    std::size_t pdf = head.find("%PDF-");
    m_source.Seek(0);
    std::string first;
    if (pdf != std::string::npos) {
        m_source.Seek(pdf);
        ReadFileLine(first);
        m_kind = AiFileKind_Pdf;
        // The end marker sits within the last kilobytes of a complete file.
        const std::size_t size = m_source.Size();
        const std::size_t from = size > 4096 ? size - 4096 : 0;
        const std::size_t here = m_source.Tell();
        m_source.Seek(from);
        std::string tail;
        int c;
        while ((c = m_source.GetByte()) >= 0)
            tail.push_back(static_cast<char>(c));
        m_source.Seek(here);
        if (tail.find("%%EOF") == std::string::npos) {
            if (error)
                *error = "the PDF file is truncated (it has no end marker)";
            return false;
        }
        return true;
    }
    if (!ReadFileLine(first) || !StartsWith(first, "%!")) {
        if (error)
            *error = "not an Illustrator, EPS or PDF file";
        return false;
    }
    m_kind = first.find("EPSF-") != std::string::npos ? AiFileKind_Eps : AiFileKind_Illustrator;
    return true;
}

bool AiPathImporter::ReadPass(bool unpaintedAsPainted, std::string* error) {
    m_unpaintedAsPainted = unpaintedAsPainted;
    m_source.Seek(m_bodyStart);
    std::string line;
    bool content = false;
    while (m_limit.empty() && NextLine(line, content)) {
        if (!content || line.empty())
            continue;
        if (m_kind != AiFileKind_Pdf) {
            const SkippedSection* section = nullptr;
            for (const SkippedSection& s : kSkippedSections)
                if (StartsWith(line, s.open))
                    section = &s;
            if (section) {
                const std::size_t after = m_source.Tell();
                bool closed = false;
                while (ReadFileLine(line))
                    if (StartsWith(line, section->close)) {
                        closed = true;
                        break;
                    }
                if (!closed)
                    m_source.Seek(after);
                continue;
            }
            if (EqualsNoCase(line, "%%EOF") || EqualsNoCase(line, "%%Trailer")) {
                m_sawEnd = true;
                break;
            }
        }
        if (line[0] == '%')
            continue;
        ProcessLine(line);
    }
    const bool openPath = m_inPath;
    if (m_inPath) {
        BuildPath();
        m_inPath = false;
        m_path.clear();
    }
    // A PostScript file cut short ends inside a path or inside a line; the end marker is optional, so a
    // file that has one is whole.
    m_truncation.clear();
    if (m_kind != AiFileKind_Pdf && !m_sawEnd && m_source.Size() > 0) {
        m_source.Seek(m_source.Size() - 1);
        const int last = m_source.GetByte();
        if (openPath || (last != '\n' && last != '\r'))
            m_truncation = std::string("the file ended early, in the middle of ") +
                           (openPath ? "a path" : "a line") + ": " + std::to_string(m_curves.size()) +
                           " paths were read from its " + std::to_string(m_source.Size()) + " bytes";
    }
    if (m_damaged) {
        if (error)
            *error = "the file is damaged: " + m_damage;
        m_curves.clear();
        return false;
    }
    if (!m_limit.empty()) {
        if (error)
            *error = m_limit;
        m_curves.clear();
        return false;
    }
    return true;
}

bool AiPathImporter::Read(std::string* error) {
    ResetPassState();
    m_damaged = false;
    m_totalDecoded = 0;
    if (!DetectKind(error))
        return false;
    if (m_kind != AiFileKind_Pdf) {
        // The artwork follows the setup section; without one it starts at the top.
        std::string line;
        bool found = false;
        while (ReadFileLine(line))
            if (StartsWith(line, "%%EndSetup")) {
                found = true;
                break;
            }
        if (!found)
            m_source.Seek(0);
    }
    m_bodyStart = m_source.Tell();
    if (!ReadPass(false, error))
        return false;
    if (m_curves.empty() && m_droppedPaths > 0) {
        const int dropped = m_droppedPaths;
        ResetPassState();
        m_totalDecoded = 0;
        if (!ReadPass(true, error))
            return false;
        m_droppedPaths = m_curves.empty() ? dropped : 0;
    }
    return true;
}

bool ReadAiPathData(std::string_view data, double pointScale, std::vector<AiCurveRecord>& curves,
                    std::string* error, std::string* notice) {
    curves.clear();
    if (notice)
        notice->clear();
    // A binary EPS: a 30-byte header giving the offset and length of the PostScript part.
    if (data.size() >= 30 && static_cast<unsigned char>(data[0]) == 0xC5 &&
        static_cast<unsigned char>(data[1]) == 0xD0 && static_cast<unsigned char>(data[2]) == 0xD3 &&
        static_cast<unsigned char>(data[3]) == 0xC6) {
        auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
        };
        const std::uint32_t offset = word(4), length = word(8);
        if (offset > data.size() || length > data.size() - offset) {
            if (error)
                *error = "the EPS file is truncated (its PostScript part runs past the end)";
            return false;
        }
        data = data.substr(offset, length);
    }
    if (data.substr(0, 1024).find("%PDF-") != std::string_view::npos && HasName(data, "/Encrypt")) {
        if (error)
            *error = "the PDF file is encrypted";
        return false;
    }
    AiMemorySource source(data);
    AiPathImporter importer(source, pointScale);
    if (!importer.Read(error))
        return false;
    curves = importer.TakeCurves();
    if (notice)
        *notice = importer.GetTruncation();
    return true;
}
