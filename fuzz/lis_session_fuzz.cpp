// Drives one session as its connection would: arbitrary bytes in arbitrary blocks, well-built
// frames whose texts are arbitrary records cut anywhere, ticks and queued messages. Checks that
// every entry belongs to the session, that it opens with one opened entry and ends with one
// closed entry, and that nothing is sent that no frame could carry.
#include "foundation/Log.h"
#include "lis/FrameCodec.h"
#include "lis/LisSession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
class DiscardingSink : public CLogInterface
{
public:
    void Write(int, const std::string&, unsigned long, const std::string&) override {}
    int GetTraceLevel(CLogClient&) override { return m_traceLevel; }
    int m_traceLevel = 0;
};

constexpr unsigned long Id = 3;

class Checker : public CParserCallback, public CLisEntrySink
{
public:
    bool Send(const std::string& text, unsigned long id) override
    {
        if (id != Id || text.empty() || text.size() > FrameCodec::MaxFrameSize)
            std::abort();
        return true;
    }
    void OnEntry(const CZelLisExportEntryTypeBase& entry) override
    {
        if (entry.GetConnectionId() != Id || m_closed)
            std::abort();
        const int kind = entry.GetKind();
        if ((kind == ZEL_LIS_EXPORT_CONNECTION_OPENED) != (m_entries == 0))
            std::abort();
        m_closed = kind == ZEL_LIS_EXPORT_CONNECTION_CLOSED;
        // Every kind copies whole.
        if (entry.Clone()->GetKind() != kind)
            std::abort();
        ++m_entries;
    }
    std::size_t m_entries = 0;
    bool m_closed = false;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static DiscardingSink sink;
    if (size == 0)
        return 0;
    sink.m_traceLevel = data[0] % 3;
    CLogClient log("LIS System");
    Checker checker;
    std::optional<CLisSession> session;
    session.emplace(Id, &checker, &checker, log);
    char number = '1';

    std::size_t i = 1;
    while (i < size)
    {
        const std::uint8_t op = data[i++];
        const std::size_t length = std::min<std::size_t>(op & 0x3F, size - i);
        const std::string bytes(reinterpret_cast<const char*>(data + i), length);
        i += length;
        switch (op >> 6)
        {
        case 0:
            session->Tick();
            if (op & 1)
                session->QueueQuery();
            break;
        case 1:
            // The link request and frames in order, so the records behind the link are reached.
            if (op & 1)
            {
                session->Receive(std::string(1, FrameCodec::ENQ));
                number = '1';
            }
            session->Receive(FrameCodec::Build(number, bytes, (op & 2) != 0));
            number = FrameCodec::NextNumber(number);
            break;
        case 2:
            session->Receive(std::string(1, (op & 1) ? FrameCodec::EOT : FrameCodec::ACK));
            session->Receive(bytes);
            break;
        default:
            session->Receive(bytes);
            break;
        }
    }
    session.reset();
    if (!checker.m_closed)
        std::abort();
    return 0;
}
