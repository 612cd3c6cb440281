// The path reader of Illustrator, EPS and PDF files: operators, transforms, streams, units and damage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <zlib.h>

#include "core/UnitSystems.h"
#include "document/AiPathImporter.h"
#include "document/ImportAiFile.h"

namespace {

// Compresses into the zlib format that FlateDecode expects. compressBound gives the largest size
// the result can have; compress2 then lowers size to the bytes really used, and the string is cut
// to that.
std::string Deflate(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), 9);
    out.resize(size);
    return out;
}

// Encodes four bytes at a time as one big-endian number with five base-85 digits, counted from
// '!'. A short last group is padded with zero bytes and written as n + 1 characters: the single
// byte 'A' gives 0x41000000, whose first two digits are 20 and 75, so the result is "5l~>".
std::string Ascii85(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::size_t n = std::min<std::size_t>(4, bytes.size() - i);
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k)
            value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        // The short form 'z' stands for four zero bytes. A shorter group of zeros has to be
        // written out, because its length would otherwise be lost.
        if (n == 4 && value == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        // The division yields the lowest digit first, so the group is filled from its end.
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        out.append(group, n + 1);
    }
    return out + "~>";
}

// A one-page PDF whose content stream has the given dictionary entries and data.
std::string MakePdf(const std::string& streamEntries, const std::string& data) {
    // There is no cross-reference table, so the reader has to manage without one. /Length counts
    // only the data and not the line end written before "endstream".
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        << "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        << "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>\nendobj\n"
        << "4 0 obj\n<< /Length " << data.size() << streamEntries << " >>\nstream\n"
        << data << "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return pdf.str();
}

// Reads data and returns its curves. Without an error pointer a refused file fails the test; with
// one, the message is only handed to the caller. A file that yields no curves still has to be
// accepted.
std::vector<AiCurveRecord> Read(const std::string& data, double scale = 1, std::string* error = nullptr) {
    std::vector<AiCurveRecord> curves;
    std::string message;
    bool ok = ReadAiPathData(data, scale, curves, &message);
    if (error)
        *error = message;
    else
        EXPECT_TRUE(ok) << message;
    return curves;
}

// The body goes after %%EndSetup, because drawing before that line counts as prolog and is not
// read.
std::string Eps(const std::string& body) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%EndSetup\n" + body;
}

void ExpectPoint(const AiPoint& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

// The rectangle 0 0 100 50 as four straight segments counter-clockwise from the corner.
void ExpectRectangle(const AiCurveRecord& record, double scale = 1) {
    // The fatal check leaves the function before record[i] could be read past its end.
    ASSERT_EQ(record.size(), 4u);
    // The first corner is repeated at the end, so segment i runs from corner i to corner i + 1,
    // including the closing one.
    const double corners[5][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(record[i].cubic);
        ExpectPoint(record[i].points[0], corners[i][0] * scale, corners[i][1] * scale);
        ExpectPoint(record[i].points[1], corners[i + 1][0] * scale, corners[i + 1][1] * scale);
    }
}

TEST(AiPathImporterTest, RectangleThenFillGivesFourLines) {
    // The same drawing goes through both containers and must give the same record.
    for (const std::string& file : {MakePdf("", "0 0 100 50 re\nf\n"), Eps("0 0 100 50 re\nf\n")}) {
        std::vector<AiCurveRecord> curves = Read(file);
        ASSERT_EQ(curves.size(), 1u);
        ExpectRectangle(curves[0]);
    }
}

TEST(AiPathImporterTest, EveryOperatorOfALineIsActedOn) {
    struct Case {
        const char* name;
        std::string content;
        std::size_t curves;
        std::size_t segments; // of the first curve
    };
    // Segments count the lines drawn, including a closing one: three "l" and an "h" give 3 + 1 =
    // 4, while an open path with two "l" gives 2. In the text row the string between BT and ET
    // contains path operators; acting on them would give a second curve.
    const Case cases[] = {
        {"rectangle and fill on one line", "0 0 100 50 re f", 1, 4},
        {"two rectangles on one line", "0 0 100 50 re f 200 0 10 10 re f", 2, 4},
        {"a whole path on one line", "0 0 m 10 0 l 10 10 l 0 10 l h S", 1, 4},
        {"operands and operator on separate lines", "0 0\nm\n10 0 l\n10 10\nl S", 1, 2},
        {"graphics state around the path", "q 1 0 0 1 0 0 cm 0 0 m 5 0 l 5 5 l S Q", 1, 2},
        {"a curve and a line", "0 0 m 0 10 10 10 10 0 c 20 0 l S", 1, 2},
        {"unknown operators between", "0 0 m 1 g 10 0 l /GS1 gs 10 10 l S", 1, 2},
        {"text is no path", "BT /F1 12 Tf (0 0 m 9 9 l S) Tj ET 0 0 m 1 1 l S", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AiCurveRecord> curves = Read(MakePdf("", c.content));
        // Fatal, because the next line uses the first curve and must not run on an empty vector.
        ASSERT_EQ(curves.size(), c.curves);
        EXPECT_EQ(curves[0].size(), c.segments);
    }
}

TEST(AiPathImporterTest, LongLinesAreReadWhole) {
    // Content written as one long line: every path on it counts.
    std::string line;
    // The rectangles are 10 wide and start 20 apart, so they do not touch. Each takes at least 15
    // characters, which makes the line longer than 3000 and satisfies the check below.
    for (int i = 0; i < 200; ++i)
        line += std::to_string(i * 20) + " 0 10 10 re f ";
    ASSERT_GT(line.size(), 2000u);
    EXPECT_EQ(Read(MakePdf("", line)).size(), 200u);
}

TEST(AiPathImporterTest, LastLineWithoutLineEndIsRead) {
    // The data ends directly after "S", so the last operator has to be acted on when the data ends
    // and not only at a separator.
    std::vector<AiCurveRecord> curves = Read(Eps("0 0 m 10 0 l 10 10 l S"));
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].size(), 2u);
}

TEST(AiPathImporterTest, PointsConvertExactlyInEveryUnitSystem) {
    struct Case {
        std::int32_t units;
        double perPoint;
    };
    // A point is 1/72 inch, so a foot is 12 * 72 = 864 points and a mile is 63360 inches of 72
    // points. Without a unit system there is no physical size, and the fixed factor 0.05 applies.
    const Case cases[] = {
        {UnitSystem_Millimeters, 25.4 / 72},
        {UnitSystem_Centimeters, 2.54 / 72},
        {UnitSystem_Meters, 0.0254 / 72},
        {UnitSystem_Kilometers, 0.0000254 / 72},
        {UnitSystem_Inches, 1.0 / 72},
        {UnitSystem_Feet, 1.0 / 864},
        {UnitSystem_Miles, 1.0 / (72.0 * 63360)},
        {UnitSystem_None, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const double scale = AiPointScale(c.units);
        // The ratio makes the tolerance relative. The factors run from about 0.35 for millimetres
        // down to about 2e-7 for miles, where a fixed tolerance would accept badly wrong values.
        EXPECT_NEAR(scale / c.perPoint, 1, 1e-12);
        std::vector<AiCurveRecord> curves = Read(MakePdf("", "0 0 100 50 re f"), scale);
        ASSERT_EQ(curves.size(), 1u);
        ExpectRectangle(curves[0], c.perPoint);
    }
}

TEST(AiPathImporterTest, CompressedStreams) {
    const std::string content = "0 0 100 50 re\nf\n";
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        std::size_t curves;
    };
    // Filters are undone in the order listed, so the data for ASCII85 then Flate is deflated first
    // and encoded as text afterwards. The rows with 0 curves are streams that must be passed over:
    // an unsupported filter, an image, or a font program marked by /Length1.
    const Case cases[] = {
        {"FlateDecode", " /Filter /FlateDecode", Deflate(content), 1},
        {"FlateDecode in an array", " /Filter [/FlateDecode]", Deflate(content), 1},
        {"ASCII85 then FlateDecode", " /Filter [/ASCII85Decode /FlateDecode]", Ascii85(Deflate(content)), 1},
        {"with ASCIIHexDecode as well", " /Filter [/ASCIIHexDecode /FlateDecode]", Deflate(content), 0},
        {"an image", " /Subtype /Image /Filter /FlateDecode", Deflate(content), 0},
        {"a font program", " /Length1 20 /Filter /FlateDecode", Deflate(content), 0},
        {"another filter", " /Filter /LZWDecode", content, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read also checks that the file is accepted, so a stream that is passed over must not
        // turn into an error for the whole file.
        std::vector<AiCurveRecord> curves = Read(MakePdf(c.entries, c.data));
        EXPECT_EQ(curves.size(), c.curves);
    }
}

TEST(AiPathImporterTest, StreamWithIndirectLengthAndSeveralStreams) {
    // Both lengths refer to objects 6 and 8, which do not occur in the data, so the end of each
    // stream has to be found from "endstream". The second dictionary is followed by "stream"
    // without a line break.
    std::string pdf = "%PDF-1.5\n5 0 obj\n<</Length 6 0 R/Filter /FlateDecode>>\nstream\n" +
                      Deflate("0 0 m 10 0 l S\n") +
                      "\nendstream\nendobj\n7 0 obj\n<</Length 8 0 R>>stream\n" +
                      "20 0 m 30 0 l S\nendstream\nendobj\n%%EOF";
    std::vector<AiCurveRecord> curves = Read(pdf);
    ASSERT_EQ(curves.size(), 2u);
    // Curves come in the order of their streams, so the one starting at 20 is second.
    ExpectPoint(curves[1][0].points[0], 20, 0);
}

TEST(AiPathImporterTest, TransformsNestInPdfOrder) {
    // Translate by 100, then scale by 2 inside: a point at 10 lands at 2 * 10 + 100.
    std::vector<AiCurveRecord> curves =
        Read(MakePdf("", "1 0 0 1 100 0 cm\nq 2 0 0 2 0 0 cm\n0 0 m 10 0 l S\nQ\n0 0 m 10 0 l S\n"));
    ASSERT_EQ(curves.size(), 2u);
    ExpectPoint(curves[0][0].points[0], 100, 0);
    ExpectPoint(curves[0][0].points[1], 120, 0);
    // Q has removed the scale but kept the translation made before q, so 10 lands at 10 + 100 =
    // 110.
    ExpectPoint(curves[1][0].points[1], 110, 0);
    // A rectangle under a rotation keeps its corners.
    curves = Read(MakePdf("", "0 1 -1 0 0 0 cm 0 0 10 5 re f"));
    ASSERT_EQ(curves.size(), 1u);
    // The matrix maps (x, y) to (-y, x). The second side of the rectangle runs from (10, 0) to
    // (10, 5) and therefore from (0, 10) to (-5, 10).
    ExpectPoint(curves[0][1].points[0], 0, 10);
    ExpectPoint(curves[0][1].points[1], -5, 10);
}

TEST(AiPathImporterTest, EpsAliasesAndPdfWords) {
    // In EPS data the long PostScript names work like m, l and c, while S still paints the path.
    std::vector<AiCurveRecord> curves = Read(Eps("0 0 moveto\n10 0 lineto\n10 10 20 10 20 0 curveto\nS\n"));
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(curves[0].size(), 2u);
    EXPECT_TRUE(curves[0][1].cubic);
    // PDF has no operators with these names, so the same words build no path there and S has
    // nothing to paint.
    EXPECT_TRUE(Read(MakePdf("", "0 0 moveto 10 0 lineto S")).empty());
    // Procedure bodies are definitions, not drawing.
    EXPECT_TRUE(Read(Eps("/box { 0 0 m 10 0 l 10 10 l f } def\n")).empty());
}

TEST(AiPathImporterTest, ClosingAndDegenerateSegments) {
    // A subpath back on its start is emitted without "h"; "f" closes the open one.
    std::vector<AiCurveRecord> curves =
        Read(MakePdf("", "0 0 m 10 0 l 10 10 l 0 0 l 50 50 m 60 50 l 60 60 l f"));
    // One "f" paints both subpaths. The first is already back at 0 0 and keeps its three lines
    // without a closing one of zero length; the second has two lines and gains a third back to 50
    // 50.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].size(), 3u);
    ASSERT_EQ(curves[1].size(), 3u);
    ExpectPoint(curves[1][2].points[1], 50, 50);
    // A cubic whose first handle sits on its start gets a handle along the chord.
    curves = Read(MakePdf("", "0 0 m 0 0 10 10 10 0 c S"));
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_TRUE(curves[0][0].cubic);
    // Both points coincide in the file, so a distance above 1e-3 shows that the handle was moved
    // off the start. Its exact place is not fixed here.
    EXPECT_GT(std::hypot(curves[0][0].points[1].x, curves[0][0].points[1].y), 1e-3);
    // A segment that lands beyond any drawing is left out.
    curves = Read(MakePdf("", "q 1e300 0 0 1e300 0 0 cm 0 0 m 10 0 l S Q 0 0 m 1 1 l 1e299 0 l S"));
    // Under the scale, 10 becomes 1e301, which is still a finite double, so a test for infinity
    // alone would let it through. The first path loses its only segment and disappears; the second
    // keeps the line to 1 1 and loses the one to 1e299.
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(curves[0].size(), 1u);
    ExpectPoint(curves[0][0].points[1], 1, 1);
    // "v" and "y" repeat the current and the end point.
    curves = Read(MakePdf("", "0 0 m 5 5 10 0 v 15 5 20 0 y S"));
    ASSERT_EQ(curves.size(), 1u);
    ASSERT_EQ(curves[0].size(), 2u);
    // "v" ends at 10 0 and "y" goes on from there to 20 0. Both give cubics with four points, so
    // points[3] is the end.
    ExpectPoint(curves[0][1].points[3], 20, 0);
}

TEST(AiPathImporterTest, UnpaintedPathsImportOnlyWhenNothingElseIs) {
    // Both n and N end a path without painting it. As nothing else is drawn, both paths are taken.
    std::vector<AiCurveRecord> curves = Read(Eps("0 0 m 10 0 l 10 10 l n\n20 0 m 30 0 l N\n"));
    EXPECT_EQ(curves.size(), 2u);
    // One stroked path is enough for the unpainted one to be left out.
    curves = Read(Eps("0 0 m 10 0 l 10 10 l n\n20 0 m 30 0 l S\n"));
    EXPECT_EQ(curves.size(), 1u);
}

TEST(AiPathImporterTest, IllustratorSectionsAndEndOfArtwork) {
    // Each line ends at a different point, so the end point tells which one survived. Only the
    // line to 3 3 lies outside the marked sections and before %%Trailer.
    const std::string body = "%AI5_Begin_NonPrinting\n0 0 m 1 1 l S\n%AI5_End_NonPrinting\n"
                             "%AI5_BeginGradient\n0 0 m 2 2 l S\n%AI5_EndGradient\n"
                             "0 0 m 3 3 l S\n%%Trailer\n0 0 m 4 4 l S\n";
    std::vector<AiCurveRecord> curves = Read(Eps(body));
    ASSERT_EQ(curves.size(), 1u);
    ExpectPoint(curves[0][0].points[1], 3, 3);
    // Embedded data is no artwork.
    curves = Read(Eps("%%BeginData: 2 Hex Lines\n0 0 m 9 9 l S\n%%EndData\n0 0 m 3 3 l S\n"));
    ASSERT_EQ(curves.size(), 1u);
    ExpectPoint(curves[0][0].points[1], 3, 3);
    // Everything before the end of the setup is prolog.
    curves = Read("%!PS-Adobe-3.0 EPSF-3.0\n0 0 m 9 9 l S\n%%EndSetup\n0 0 m 1 0 l S\n");
    ASSERT_EQ(curves.size(), 1u);
    ExpectPoint(curves[0][0].points[1], 1, 0);
}

TEST(AiPathImporterTest, BinaryEpsHeaderIsFollowed) {
    const std::string ps = Eps("0 0 100 50 re f\n");
    // A binary EPS file starts with a 30-byte header: four magic bytes, then the offset and the
    // length of the PostScript part as 32-bit numbers, lowest byte first. The remaining fields
    // stay zero.
    std::string file(30, '\0');
    const unsigned char magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    for (int i = 0; i < 4; ++i)
        file[i] = static_cast<char>(magic[i]);
    auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(4, 30);
    put(8, static_cast<std::uint32_t>(ps.size()));
    std::vector<AiCurveRecord> curves = Read(file + ps);
    ASSERT_EQ(curves.size(), 1u);
    ExpectRectangle(curves[0]);
}

TEST(AiPathImporterTest, BadFilesGiveAClearError) {
    const std::string good = MakePdf(" /Filter /FlateDecode", Deflate("0 0 100 50 re f\n"));
    std::string corrupt = good;
    // The data starts 7 characters after the start of "stream\n". The flip turns its first byte
    // from 0x78 into 0x2D, so the low four bits no longer name the deflate method and
    // decompression fails at once.
    corrupt[good.find("stream\n") + 7] ^= 0x55; // the zlib header
    struct Case {
        const char* name;
        std::string data;
        const char* says;
    };
    // Strings that contain zero bytes or end in odd ones are given an explicit length. The short
    // binary EPS names 255 bytes of PostScript at offset 30 (0x1e), but the file is only 12 + 18 =
    // 30 bytes long.
    const Case cases[] = {
        {"empty", "", "not an Illustrator, EPS or PDF file"},
        {"garbage", std::string("\x01\x02garbage\xff\xfe", 11), "not an Illustrator, EPS or PDF file"},
        {"another format", "ISO-10303-21;\nHEADER;\n", "not an Illustrator, EPS or PDF file"},
        {"encrypted",
         good.substr(0, good.find("trailer")) + "trailer\n<< /Root 1 0 R /Encrypt 9 0 R >>\n%%EOF\n",
         "encrypted"},
        {"truncated PDF", good.substr(0, good.size() / 2), "truncated"},
        {"damaged compressed stream", corrupt, "damaged"},
        {"binary EPS cut short",
         std::string("\xC5\xD0\xD3\xC6\x1e\0\0\0\xff\0\0\0", 12) + std::string(18, '\0'), "truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::vector<AiCurveRecord> curves;
        // The importer is called directly, because Read without an error pointer would report the
        // expected refusal as a failure. The message only has to contain the given words.
        EXPECT_FALSE(ReadAiPathData(c.data, 1, curves, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(curves.empty());
    }
}

TEST(AiPathImporterTest, RealWorldFilesImport) {
    const std::filesystem::path root(VYN_SHARED_DATA);
    // The sample folder is optional: without it the test is skipped, and a single missing file is
    // passed over below.
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "no sample files";
    struct Case {
        const char* name;
        bool paths; // false: the page holds only text
    };
    const Case files[] = {{"pdf/spots2.pdf", true},
                          {"pdf/architecture.pdf", true},
                          {"pdf/ghostscriptR_stack_RGBclr_CS6.pdf", true},
                          {"ai/1-liners_logo.ai", true},
                          {"ai/cliprz_logo.ai", false},
                          {"eps/cliprz_logo.eps", true},
                          {"eps/golfer.eps", true}};
    for (const Case& c : files) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        if (!std::filesystem::exists(root / name))
            continue;
        std::ifstream in(root / name, std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<AiCurveRecord> curves;
        std::string error;
        ASSERT_TRUE(ReadAiPathData(data, 1, curves, &error)) << error;
        // A page that holds only text is read successfully and gives no curves, so success and the
        // presence of paths are checked separately.
        EXPECT_EQ(!curves.empty(), c.paths);
        for (const AiCurveRecord& record : curves)
            for (const AiSegment& s : record)
                for (const AiPoint& p : s.points)
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

} // namespace
