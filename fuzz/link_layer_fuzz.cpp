// Feeds one link layer arbitrary bytes in arbitrary blocks, mixed with ticks, queued
// messages, failing writes and well-framed frames, the way its owner would.
#include "foundation/Log.h"
#include "lis/LinkLayer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Keeps every trace path busy without keeping the entries.
class DiscardingSink : public CLogInterface
{
public:
    void Write(int, const std::string&, unsigned long, const std::string&) override {}
    int GetTraceLevel(CLogClient&) override { return m_traceLevel; }
    int m_traceLevel = 0;
};

class FuzzCallback : public CParserCallback
{
public:
    bool Send(const std::string& text, unsigned long) override
    {
        if (text.empty() || text.size() > CDataExportParserLIS01A2::MaxFrameSize)
            std::abort();
        return m_sendWorks;
    }
    bool m_sendWorks = true;
};

class FuzzLink : public CDataExportParserLIS01A2
{
public:
    using CDataExportParserLIS01A2::CDataExportParserLIS01A2;
    void OnFrame(const std::string& text, bool, unsigned long) override { m_frameBytes += text.size(); }
    std::size_t m_frameBytes = 0;
};

// The owner's bound on bytes kept for the layer.
constexpr std::size_t MaxBufferSize = 1000000;

std::string Framed(char number, const std::string& text, bool lastPart)
{
    std::string frame = CDataExportParserLIS01A2::STX + number + text +
                        (lastPart ? CDataExportParserLIS01A2::ETX : CDataExportParserLIS01A2::ETB);
    unsigned int sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        sum += static_cast<unsigned char>(frame[i]);
    static const char digits[] = "0123456789ABCDEF";
    frame += digits[(sum >> 4) & 0x0F];
    frame += digits[sum & 0x0F];
    return frame + CDataExportParserLIS01A2::CRLF;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static DiscardingSink sink;
    if (size == 0)
        return 0;
    sink.m_traceLevel = data[0] % 4;
    CLogClient log("LIS System");
    FuzzCallback callback;
    FuzzLink link(&log, &callback, 1);
    std::string buffer;

    auto feed = [&](const std::string& bytes)
    {
        buffer += bytes;
        if (buffer.size() > MaxBufferSize)
            buffer.clear();
        const std::size_t consumed = link.Receive(buffer);
        if (consumed > buffer.size())
            std::abort();
        buffer.erase(0, consumed);
    };

    std::size_t i = 1;
    while (i < size)
    {
        const std::uint8_t op = data[i++];
        const std::size_t length = std::min<std::size_t>(op & 0x3F, size - i);
        const std::string bytes(reinterpret_cast<const char*>(data + i), length);
        switch (op >> 6)
        {
        case 0:
            link.Tick();
            if (op & 1)
                callback.m_sendWorks = !callback.m_sendWorks;
            if (op & 2)
            {
                link.QueueMessage(bytes);
                i += length;
            }
            break;
        case 1:
            // Frames with a right checksum reach the paths behind the check.
            feed(Framed(static_cast<char>('0' + (op & 7)), bytes, (op & 8) != 0));
            i += length;
            break;
        default:
            feed(bytes);
            i += length;
            break;
        }
    }
    return 0;
}
