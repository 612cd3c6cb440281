// The vector paths of Illustrator, EPS and PDF files: a line-oriented reader of the page-description text
// that tokenises every operator of a line, follows the PDF transformation matrix, decodes compressed PDF
// streams and turns every painted path into chains of straight and cubic segments in the XY plane.
// It knows nothing of the document: ImportAiFile turns its records into curve objects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the reader takes its bytes from.
class AiCharSource {
public:
    virtual ~AiCharSource() = default;
    // The next byte (0..255), or -1 at the end.
    virtual int GetByte() = 0;
    virtual int PeekByte() = 0;
    // False when the position lies beyond the end.
    virtual bool Seek(std::size_t position) = 0;
    virtual std::size_t Tell() const = 0;
    virtual std::size_t Size() const = 0;
};

// A source over bytes in memory (the whole file, or the PostScript part of a binary EPS).
class AiMemorySource final : public AiCharSource {
public:
    explicit AiMemorySource(std::string_view data) : m_data(data) {}
    int GetByte() override {
        return m_pos < m_data.size() ? static_cast<unsigned char>(m_data[m_pos++]) : -1;
    }
    int PeekByte() override { return m_pos < m_data.size() ? static_cast<unsigned char>(m_data[m_pos]) : -1; }
    bool Seek(std::size_t position) override {
        if (position > m_data.size())
            return false;
        m_pos = position;
        return true;
    }
    std::size_t Tell() const override { return m_pos; }
    std::size_t Size() const override { return m_data.size(); }
    std::string_view Data() const { return m_data; }

private:
    std::string_view m_data;
    std::size_t m_pos = 0;
};

struct AiPoint {
    double x = 0;
    double y = 0;
};

// One piece of a chain: a straight segment (points 0 and 1) or a cubic (control points 0 to 3).
struct AiSegment {
    bool cubic = false;
    std::array<AiPoint, 4> points{};
};

// The segments of one subpath, end to end: one curve object.
using AiCurveRecord = std::vector<AiSegment>;

enum AiFileKind_Type : std::int32_t {
    AiFileKind_Unknown = 0,
    AiFileKind_Pdf = 1,
    AiFileKind_Eps = 2,
    AiFileKind_Illustrator = 3, // PostScript without an EPSF header line
};

class AiPathImporter {
public:
    // pointScale: document units per point (AiPointScale).
    AiPathImporter(AiCharSource& source, double pointScale);

    // Reads the whole source. False with a message for input that is not an Illustrator, EPS or PDF file,
    // or that is damaged (a content stream that cannot be decoded, a PDF without its end marker); the
    // records are then empty.
    bool Read(std::string* error);

    AiFileKind_Type GetFileKind() const { return m_kind; }
    const std::vector<AiCurveRecord>& GetCurves() const { return m_curves; }
    std::vector<AiCurveRecord> TakeCurves() { return std::move(m_curves); }
    // Paths ended without painting in the pass that was kept.
    int GetDroppedPathCount() const { return m_droppedPaths; }
    // Empty, or how a PostScript file that ended early (inside a path or a line, without an end marker)
    // was read: what was read is kept.
    const std::string& GetTruncation() const { return m_truncation; }

    // Row-vector 2D affine transform a b c d e f: (x, y) -> (a x + c y + e, b x + d y + f).
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        AiPoint Apply(const AiPoint& p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
        // The transform "first this, then other".
        Matrix Then(const Matrix& other) const;
    };

private:
    struct Token {
        enum Kind_Type { Number, Operator, Other } kind = Other;
        std::string text;
        double value = 0;
    };
    struct PathSegment {
        std::string op;
        int count = 0;
        std::array<AiPoint, 3> points{};
    };
    enum StreamMode_Type { Stream_None, Stream_Decoded, Stream_RawLines };

    bool DetectKind(std::string* error);
    bool ReadPass(bool unpaintedAsPainted, std::string* error);
    void ResetPassState();
    // A line from the file: leading whitespace skipped, trailing removed; false at the end of input.
    bool ReadFileLine(std::string& line);
    // The next line to interpret; content is false for PDF object syntax outside streams.
    bool NextLine(std::string& line, bool& content);
    bool NextDecodedLine(std::string& line);
    void CollectDictionary(const std::string& line);
    bool StartsStream(const std::string& line) const;
    void StartStream();
    void SkipStreamData();
    bool InflateStream(bool ascii85);
    bool ReadAscii85(std::string& out);

    void ProcessLine(const std::string& line);
    void Tokenize(const std::string& line, std::vector<Token>& tokens);
    void ProcessOperator(std::string op);
    bool NumericOperands(std::size_t count) const;
    void AppendSegment(const std::string& op, int count);
    void CloseSubpath();
    void BuildPath();
    void Emit(std::vector<AiSegment>& collected);

    AiCharSource& m_source;
    double m_scale;
    AiFileKind_Type m_kind = AiFileKind_Unknown;
    bool m_unpaintedAsPainted = false;
    std::size_t m_bodyStart = 0;

    // PDF streams.
    std::string m_dictionary;
    std::string m_lastDictionary;
    int m_dictionaryDepth = 0;
    StreamMode_Type m_streamMode = Stream_None;
    std::string m_decoded;
    std::size_t m_decodedPos = 0;
    bool m_damaged = false;
    std::string m_damage;
    std::size_t m_totalDecoded = 0;

    // Interpretation.
    std::vector<Token> m_operands;
    std::vector<Matrix> m_matrices{Matrix{}};
    std::size_t m_excessSaves = 0;
    // Segments in m_curves; the bound a file ran into (empty: none).
    std::size_t m_segmentCount = 0;
    std::string m_limit;
    bool m_sawEnd = false;
    std::string m_truncation;
    int m_stringDepth = 0;
    int m_procedureDepth = 0;
    bool m_inInlineImage = false;
    bool m_inPath = false;
    AiPoint m_subpathStart;
    std::vector<PathSegment> m_path;
    int m_droppedPaths = 0;
    std::vector<AiCurveRecord> m_curves;
};

// Reads a whole file's bytes: a binary EPS header is followed to its PostScript part. False with a message
// as AiPathImporter::Read. The notice, when given, receives how a file that ended early was read.
bool ReadAiPathData(std::string_view data, double pointScale, std::vector<AiCurveRecord>& curves,
                    std::string* error, std::string* notice = nullptr);
