#pragma once
// Windows-1252 <-> Unicode. The program keeps every text as Windows-1252 bytes;
// these conversions run only at the edges (drawing, captions, dialogs, file names).
#include <string>

char32_t Cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a code point, or '?' where the code page has none.
unsigned char UnicodeToCp1252(char32_t codePoint);

std::string Cp1252ToUtf8(const std::string& text);
// Invalid UTF-8 sequences and unmapped code points become '?'.
std::string Utf8ToCp1252(const std::string& text);
