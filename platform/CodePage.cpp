/*
 * Converts between Windows-1252 bytes and Unicode code points, and between Windows-1252 strings
 * and UTF-8. Only the bytes 0x80 to 0x9F need the table; every other byte has the code point of
 * its own value. Both string conversions copy each run of ASCII whole and convert only the bytes
 * between runs.
 */
#include "platform/CodePage.h"

namespace
{
// Code points of the bytes 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined,
// which are passed through as the C1 control of the same value.
constexpr char32_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Picks one to four bytes by the code point's size: 0xE9 is below 0x800, so it gives 0xC3 (0xC0 |
// 0xE9 >> 6) and then 0xA9 (0x80 | 0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
// Where the run of ASCII bytes that starts at `from` ends.
size_t AsciiRunEnd(const std::string& text, size_t from)
{
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80)
        ++from;
    return from;
}
} // namespace

char32_t Cp1252ToUnicode(unsigned char byte)
{
    // Only a byte from 0x80 to 0x9F whose slot holds a mapping changes; every other byte,
    // undefined slots included, keeps its value.
    if (byte >= 0x80 && byte <= 0x9F && HighControls[byte - 0x80] != 0)
        return HighControls[byte - 0x80];
    return byte;
}

unsigned char UnicodeToCp1252(char32_t codePoint)
{
    // ASCII and 0xA0 to 0xFF are their own byte. Otherwise the table is searched, with undefined
    // slots counting as their C1 control, so those bytes come back unchanged; a C1 code point
    // whose slot holds a mapping has no byte and gives '?'.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<unsigned char>(codePoint);
    for (int i = 0; i < 32; ++i)
    {
        const char32_t mapped = HighControls[i] ? HighControls[i] : char32_t(0x80 + i);
        if (mapped == codePoint)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

std::string Cp1252ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A run of ASCII reads the same in both: copied whole, as a long name mostly is.
        const size_t run = AsciiRunEnd(text, i);
        out.append(text, i, run - i);
        if (run == text.size())
            break;
        // The loop's own increment then steps past the converted byte.
        i = run;
        AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(text[i])));
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t run = AsciiRunEnd(text, i);
        out.append(text, i, run - i);
        i = run;
        if (i == text.size())
            break;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the number of continuation bytes; a stray continuation
        // byte or any other lead gives -1. Zero cannot occur here, as the ASCII run was copied
        // above.
        int extra = lead < 0x80           ? 0
                    : (lead >> 5) == 0x6  ? 1
                    : (lead >> 4) == 0xE  ? 2
                    : (lead >> 3) == 0x1E ? 3
                                          : -1;
        // A bad lead, or a sequence cut off by the end of the text, becomes one '?' and only that
        // byte is skipped, so each continuation byte after it gives its own '?'.
        if (extra < 0 || i + extra >= text.size())
        {
            out += '?';
            ++i;
            continue;
        }
        // The lead keeps only its payload bits: 0x3F >> 1 is 0x1F for a two-byte lead, 0x0F for
        // three bytes, 0x07 for four.
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid)
        {
            out += '?';
            ++i;
            continue;
        }
        out += static_cast<char>(UnicodeToCp1252(cp));
        i += extra + 1;
    }
    return out;
}
