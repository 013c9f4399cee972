#pragma once
// Value-to-text conversion, splitting and joining of texts, and the hex and control-character
// forms in which raw bytes are shown. Texts are Windows-1252 bytes; nothing here depends on
// the user's locale.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// The decimal text of an integer, the character itself for a char, the %.6g form of a double.
template <class V> std::string ToString(V value)
{
    // Characters and integers are formed directly: the same text as the stream gives, without
    // a stream per call (the record scanners convert a delimiter for every record).
    if constexpr (std::is_same_v<V, char> || std::is_same_v<V, signed char> ||
                  std::is_same_v<V, unsigned char>)
    {
        return std::string(1, static_cast<char>(value));
    }
    else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    }
    if constexpr (std::is_floating_point_v<V>)
    {
        // The stream would give "-nan" for a NaN with its sign bit set; one spelling is enough.
        if (std::isnan(value))
            return "nan";
    }
    std::ostringstream stream;
    // A global locale with digit grouping or a decimal comma must never reach stored texts.
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

// "1 printout", "2 printouts": a count with its noun.
inline std::string Counted(long long count, const char* one, const char* many)
{
    return ToString(count) + " " + (count == 1 ? one : many);
}

// The leading decimal number, blanks and a plus sign allowed before it, as atoi reads it; 0
// without digits.
int LeadingInt(const std::string& text);

// Appends the pieces of text between the delimiters to list; a delimiter at the very end
// gives no empty last piece. The delimiter must not be empty.
void SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& list);
// The pieces of text between the delimiters, as SplitString gives them.
std::vector<std::string> Split(const std::string& text, char delimiter);

// The tokens of a text split at a delimiter character; the base of the record scanners.
template <class S = std::string, class C = char> class TStringTokenizer
{
public:
    TStringTokenizer(const S& text, C delimiter) { SplitString(text, ToString(delimiter), tokens); }
    virtual ~TStringTokenizer() = default;

    // An index out of range gives the one shared empty text.
    const S& GetToken(unsigned int index) const
    {
        if (index < tokens.size())
            return tokens[index];
        static const S empty;
        return empty;
    }

    std::size_t GetTokenCount() const { return tokens.size(); }

protected:
    std::vector<S> tokens;
};

// A text built by joining tokens with a separator character.
template <class S = std::string, class C = char> class TTokenString
{
public:
    explicit TTokenString(C separatorChar) : separator(ToString(separatorChar)) {}
    virtual ~TTokenString() = default;

    // The separator goes in only once something has been joined, so leading empty tokens vanish.
    void AddToken(const S& token)
    {
        if (!joined.empty())
            joined += separator;
        joined += token;
    }

    S GetString() const { return joined; }

protected:
    S separator;
    S joined;
};

// Two upper-case hexadecimal digits, high nibble first.
std::string ByteToHex(unsigned char byte);
// A blank and two hex digits per byte; no bytes give the empty text.
std::string BytesToHexText(const void* bytes, std::size_t count);
// "<NUL>" to "<US>" for the bytes 0 to 31; any other byte stands for itself.
std::string ControlCharName(char character);
// The text with every byte 0 to 31 replaced by its name; embedded NULs included.
std::string MakeReadableText(const std::string& text);

// Inline so that static objects of any file that includes this header see them made.
inline const std::string TextComma = ",";
inline const std::string TextColon = ":";
inline const std::string TextBlank = " ";

// Tells the user which window could not be made and the system error code behind it.
void ReportWindowCreateError(int id);
