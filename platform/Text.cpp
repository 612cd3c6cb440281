/*
 * Converts between UTF-16 and UTF-8, and compares, changes case and trims UTF-16 text. Decoding
 * validates one sequence at a time and appends its code point; encoding joins surrogate pairs
 * first and then writes one to four bytes. Both comparisons and the lower-casing share one folding
 * function, so they agree on which characters are equal.
 */
#include "platform/Text.h"

namespace platform {

namespace {

// Expects a valid code point and does not check it. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(WString& out, char32_t cp) {
    if (cp < 0x10000) {
        out += WChar(cp);
    } else {
        // U+1F600 leaves 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
        // give DE00.
        cp -= 0x10000;
        out += WChar(0xD800 + (cp >> 10));
        out += WChar(0xDC00 + (cp & 0x3FF));
    }
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when it is not valid.
size_t ValidSequence(const unsigned char* p, size_t left, char32_t& cp) {
    unsigned char c = p[0];
    size_t n;
    // The smallest code point that needs this many bytes; anything below it is an overlong form.
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Keeps the loop from reading past the end when the text stops in the middle of a sequence.
    if (left < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // C0 80, for example, decodes to 0, which is below the minimum 0x80, and so counts as invalid.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string ToUtf8(WStringView text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

WString FromUtf8(std::string_view text) {
    WString out;
    out.reserve(text.size());
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        size_t n = ValidSequence(p + i, text.size() - i, cp);
        if (n == 0) {
            // Only one byte is consumed, so valid text after a broken sequence survives: E9 41
            // gives U+00E9 and then "A".
            out += WChar(p[i]);
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += n;
        }
    }
    return out;
}

WChar FoldCase(WChar c) {
    if (c >= u'A' && c <= u'Z')
        return WChar(c + 32);
    // Capitals and small letters lie 32 apart here. 0xD7 is the multiplication sign, not a letter.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return WChar(c + 32);
    return c;
}

static WChar UpperCase(WChar c) {
    if (c >= u'a' && c <= u'z')
        return WChar(c - 32);
    // 0xFF stays as it is, since its capital, U+0178, lies outside Latin-1.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return WChar(c - 32);
    return c;
}

bool EqualsNoCase(WStringView a, WStringView b) {
    // Folding maps one unit to one unit, so texts of different length cannot be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

// Orders by folded code unit, not by language rules, so "_" sorts before "Z", which counts as "z".
// When one text is the beginning of the other, the shorter comes first.
int CompareNoCase(WStringView a, WStringView b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        WChar x = FoldCase(a[i]), y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

WString ToLower(WStringView text) {
    WString out(text);
    for (auto& c : out)
        c = FoldCase(c);
    return out;
}

WString ToUpper(WStringView text) {
    WString out(text);
    for (auto& c : out)
        c = UpperCase(c);
    return out;
}

WString Trim(WStringView text) {
    auto blank = [](WChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    // The kept part is [b, e). For text made up of blanks, b reaches e and the result is empty.
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return WString(text.substr(b, e - b));
}

} // namespace platform
