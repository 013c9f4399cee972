#pragma once
// LIS01-A2 frames as bytes, with no state: the checksum, building a frame and taking one apart.
// The link layer, the analyzer simulator, the tests and the fuzz targets all frame through here.
#include <cstddef>
#include <string>
#include <string_view>

namespace FrameCodec
{
// The control characters of the link; everything else that names one uses these.
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char ETB = 0x17;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;

// A whole frame is at most 64,000 characters: STX, frame number, text, ETB or ETX, two
// checksum characters, CR LF.
constexpr std::size_t MaxFrameSize = 64000;
constexpr std::size_t MaxFrameTextSize = MaxFrameSize - 1 - 2 - 4;

enum eFrameError : int
{
    eFrameOk = 0,
    eFrameTooShort,  // less than STX, number, end mark, checksum, CR LF
    eFrameTooLong,   // more than MaxFrameSize
    eFrameNoStart,   // not STX first or not CR LF last
    eFrameNoEndMark, // no ETB or ETX just before the checksum (or an ETB elsewhere)
    eFrameChecksum,  // the two checksum characters differ from the sum
};

struct CFrame
{
    eFrameError error = eFrameOk;
    char number = 0;
    // Points into the parsed bytes.
    std::string_view text;
    bool lastPart = false;
};

// Sum of the bytes as unsigned values, modulo 256, as two upper-case hex digits.
std::string Checksum(std::string_view covered);
// STX, the number, the text, ETX for the last part (ETB otherwise), checksum, CR LF.
std::string Build(char number, std::string_view text, bool lastPart);
// One whole frame from STX to CR LF. An ETB anywhere in the body makes it an intermediate part,
// so it must stand at the end as ETX would; lower-case checksum digits do not match.
CFrame Parse(std::string_view frame);
// The frame number that follows: '7' is followed by '0'.
inline char NextNumber(char number)
{
    return number >= '7' ? '0' : static_cast<char>(number + 1);
}
} // namespace FrameCodec
