/*
 * Splits texts at delimiters, shows raw bytes as hex digits or control-character names, reads a
 * leading integer, and reports a failed window creation to the user. Split and the tokenizer in
 * the header both rest on SplitString; MakeReadableText hands each byte below 32 to
 * ControlCharName, which turns other bytes into text through ToString. Nothing here keeps state
 * between calls.
 */
#include "foundation/StringHelpers.h"

#include "platform/MessageBox.h"
#include "platform/System.h"

#include <charconv>

void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& list)
{
    const std::size_t length = text.length();
    std::size_t position = 0;
    // A one-character delimiter, the usual case, is searched as a character.
    const auto find = [&](std::size_t from)
    { return delimiter.size() == 1 ? text.find(delimiter[0], from) : text.find(delimiter, from); };
    // Each delimiter found closes one piece, possibly empty: "a,,b," with "," gives "a", "", "b",
    // and position ends at 5, the length, so no empty last piece follows.
    for (std::size_t found = find(position); found != std::string::npos; found = find(position))
    {
        list.push_back(text.substr(position, found - position));
        position = found + delimiter.length();
    }
    // A text without any delimiter gives itself as its one piece; the empty text gives no piece at
    // all.
    if (position != length)
        list.push_back(text.substr(position));
}

std::vector<std::string> Split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    SplitString(text, std::string(1, delimiter), pieces);
    return pieces;
}

std::string ByteToHex(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    // The high nibble picks the first digit: 0xA7 gives "A7".
    return std::string{digits[byte >> 4], digits[byte & 0x0F]};
}

std::string BytesToHexText(const void* bytes, std::size_t count)
{
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::string text;
    // Three characters per byte, a blank and two digits, so the text never grows again.
    text.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
    {
        text += ' ';
        text += ByteToHex(data[i]);
    }
    return text;
}

std::string ControlCharName(char character)
{
    static const char* const names[32] = {
        "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>", "<BS>",  "<HT>",  "<LF>",
        "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",  "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>",
        "<SYN>", "<ETB>", "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    // char is signed here: the bytes 128 to 255 must not be taken for negative indexes.
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 32)
        return names[byte];
    return ToString(character);
}

std::string MakeReadableText(const std::string& text)
{
    std::string readable;
    readable.reserve(text.size());
    for (const char character : text)
    {
        // The same unsigned test as ControlCharName, so bytes 127 to 255 are kept as they are.
        if (static_cast<unsigned char>(character) < 32)
            readable += ControlCharName(character);
        else
            readable += character;
    }
    return readable;
}

void ReportWindowCreateError(int id)
{
    // Taken first: building the text may itself change the thread's last error.
    const unsigned long errorCode = GetLastError();
    const std::string text =
        "Could not create or load ID = " + ToString(id) + ", ErrorCode = " + ToString(errorCode);
    AfxMessageBox(text, MB_OK);
}

int LeadingInt(const std::string& text)
{
    // Only spaces are skipped here; a tab or other blank before the number gives 0.
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos)
        return 0;
    // from_chars reads a minus sign but not a plus, so the plus is stepped over here: " +42x"
    // starts reading at "42" and stops at the x.
    if (text[at] == '+')
        ++at;
    int value = 0;
    // With no digits, or a number outside int's range, from_chars leaves value untouched, so 0
    // comes back.
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}
