// Feeds arbitrary bytes to the record interpreter as one message, reading every view of every
// scanner, and checks that each record ends in exactly one handler or one OnError.
#include "lis/LisInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// Counts every handler call and every OnError in m_calls, and adds the sizes of everything each
// view returns into m_bytesSeen, so that every accessor's result is used.
class CRecordingInterpreter : public CLisInterpreter
{
public:
    // One per record the interpreter finished; the entry point compares it with the number of
    // records found by splitting at CR.
    std::size_t m_calls = 0;
    std::size_t m_bytesSeen = 0;

protected:
    // A rejected record counts once, as a handled one does, so a record that reached both a
    // handler and OnError would break the count.
    void OnError() override { ++m_calls; }

    bool OnHeader(const CHeaderScanner& scanner) override
    {
        Touch(scanner);
        Touch(scanner.GetSenderName());
        Touch(scanner.GetComment());
        for (const std::string& component : scanner.GetLabInfo())
            m_bytesSeen += component.size();
        // Only the lowest bit of the time is added, so any time value adds at most one.
        m_bytesSeen += static_cast<std::size_t>(scanner.GetMessageTime() & 1);
        return true;
    }

    bool OnQuery(const CQueryScanner& scanner) override
    {
        Touch(scanner);
        Touch(scanner.GetStartingRange());
        m_bytesSeen += scanner.IsAll() ? 1 : 0;
        return true;
    }

    bool OnPatient(const CPatientScanner& scanner) override
    {
        Touch(scanner);
        m_bytesSeen += static_cast<std::size_t>(LisTextToInt(scanner.GetField(2)) & 1);
        return true;
    }

    bool OnResult(const CResultScanner& scanner) override
    {
        Touch(scanner);
        Touch(scanner.GetTestId());
        m_bytesSeen += LisTimeToText(scanner.GetTestTime()).size();
        m_bytesSeen += static_cast<std::size_t>(scanner.GetStatus());
        return true;
    }

    bool OnComment(const CCommentScanner& scanner) override
    {
        Touch(scanner);
        Touch(scanner.GetCommentText());
        m_bytesSeen += static_cast<std::size_t>(scanner.GetCommentCode());
        return true;
    }

    bool OnTerminator(const CTerminScanner& scanner) override
    {
        Touch(scanner);
        m_bytesSeen += static_cast<std::size_t>(scanner.GetTerminationCode());
        return true;
    }

    bool OnCartQC(const CCartQCScanner& scanner) override
    {
        Touch(scanner);
        return true;
    }

    bool OnFuncQC(const CFuncQCScanner& scanner) override
    {
        Touch(scanner);
        return true;
    }

    bool OnSpecCmd(const CSpecCmdScanner& scanner) override
    {
        Touch(scanner);
        Touch(scanner.GetCommandFields());
        return true;
    }

private:
    // The only place a handler's call is counted: each handler calls this overload exactly once
    // with its scanner.
    void Touch(const CLisRecordScanner& scanner)
    {
        ++m_calls;
        // Past the last field on purpose: missing fields must read as empty.
        for (unsigned int n = 0; n <= scanner.GetFieldCount() + 1 && n < 64; ++n)
            m_bytesSeen += scanner.GetField(n).size();
    }

    // Counts no call; it reads two components past the count, bounded at 64 so that a huge count
    // cannot make one input run long.
    void Touch(const CLisComponents& components)
    {
        for (unsigned int n = 0; n <= components.GetComponentCount() + 1 && n < 64; ++n)
            m_bytesSeen += components.GetComponent(n).size();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built with the size, so NUL bytes inside the input stay part of the message.
    const std::string message(reinterpret_cast<const char*>(data), size);
    CRecordingInterpreter interpreter;
    interpreter.Parse(message);

    // A message ending in CR gives no extra empty record, and the empty message gives none, so
    // zero calls are then expected.
    const TStringTokenizer<std::string, char> records(message, '\r');
    if (interpreter.m_calls != records.GetTokenCount())
        std::abort();

    // The first 14 bytes are read as a time and the result formatted back; both results are
    // ignored, only the calls themselves are exercised.
    std::int64_t time = 0;
    LisTextToTime(message.substr(0, 14), time);
    LisTimeToText(time);
    return 0;
}
