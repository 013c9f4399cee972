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
    bool OnFrame(const std::string& text, bool, unsigned long) override
    {
        m_frameBytes += text.size();
        return true;
    }
    std::size_t m_frameBytes = 0;
};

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

    auto feed = [&](const std::string& bytes)
    {
        link.Receive(bytes);
        // The layer keeps at most a frame's worth past its buffer bound.
        if (link.GetPendingSize() > CDataExportParserLIS01A2::MaxReceiveBuffer)
            std::abort();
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
            feed(FrameCodec::Build(static_cast<char>('0' + (op & 7)), bytes, (op & 8) != 0));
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
