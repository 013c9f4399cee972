/*
 * Builds and takes apart single frames with no state kept between calls. Build and Parse share one
 * checksum routine, so a built frame always parses back. Parse checks size, then the STX and CR LF
 * ends, then the end mark's place, then the checksum, and reports only the first failure.
 */
#include "lis/FrameCodec.h"

namespace FrameCodec
{
namespace
{
void AppendChecksum(std::string& out, std::string_view covered)
{
    unsigned int sum = 0;
    for (const char c : covered)
        sum += static_cast<unsigned char>(c);
    // The byte sum's low eight bits as two hex digits: number '1' then ETX sums to 0x31 + 0x03 =
    // 0x34, giving "34".
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(sum >> 4) & 0x0F];
    out += digits[sum & 0x0F];
}
} // namespace

std::string Checksum(std::string_view covered)
{
    std::string out;
    AppendChecksum(out, covered);
    return out;
}

std::string Build(char number, std::string_view text, bool lastPart)
{
    std::string frame;
    frame.reserve(text.size() + 7);
    frame += STX;
    frame += number;
    frame += text;
    frame += lastPart ? ETX : ETB;
    // The checksum covers the number through the end mark; STX is left out.
    AppendChecksum(frame, std::string_view(frame).substr(1));
    frame += CR;
    frame += LF;
    return frame;
}

CFrame Parse(std::string_view frame)
{
    CFrame result;
    if (frame.size() > MaxFrameSize)
    {
        result.error = eFrameTooLong;
        return result;
    }
    if (frame.size() < 7)
    {
        result.error = eFrameTooShort;
        return result;
    }
    if (frame.front() != STX || frame[frame.size() - 2] != CR || frame.back() != LF)
    {
        result.error = eFrameNoStart;
        return result;
    }
    // Number, text, end mark, two checksum characters.
    const std::string_view body = frame.substr(1, frame.size() - 3);
    // Only the first ETX is looked for, so an ETX inside the text fails the end mark check.
    std::size_t endMark = body.find(ETB);
    result.lastPart = endMark == std::string_view::npos;
    if (result.lastPart)
        endMark = body.find(ETX);
    if (endMark == std::string_view::npos || endMark != body.size() - 3)
    {
        result.error = eFrameNoEndMark;
        return result;
    }
    std::string checksum;
    // The sum is recomputed over the same span Build covered, then compared as text.
    AppendChecksum(checksum, body.substr(0, endMark + 1));
    if (body.substr(body.size() - 2) != checksum)
    {
        result.error = eFrameChecksum;
        return result;
    }
    result.number = body[0];
    result.text = body.substr(1, endMark - 1);
    return result;
}
} // namespace FrameCodec
