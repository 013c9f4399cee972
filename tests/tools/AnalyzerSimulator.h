#pragma once
// A small analyzer for protocol tests and benchmarks: it connects to the program over TCP
// and speaks LIS01-A2 as an analyzer does, in both directions.
#include "lis/FrameCodec.h"
#include "tests/tools/HangBound.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lis
{
using FrameCodec::ACK;
using FrameCodec::ENQ;
using FrameCodec::EOT;
using FrameCodec::ETB;
using FrameCodec::ETX;
using FrameCodec::NAK;
using FrameCodec::STX;

// Two upper-case hex digits of the sum of the bytes, modulo 256.
std::string Checksum(const std::string& bytes);
// STX, the frame number, the text, ETX (ETB for an intermediate part), checksum, CR LF.
std::string MakeFrame(int frameNumber, const std::string& text, bool lastPart = true);
} // namespace lis

class AnalyzerSimulator
{
public:
    using Clock = std::chrono::steady_clock;

    // As long as an analyzer waits for the program's answer before it gives up on the link: a
    // program slowed by a sanitizer on a loaded machine still answers in time.
    static constexpr std::chrono::seconds ReplyTimeout{15};

    AnalyzerSimulator() = default;
    ~AnalyzerSimulator();
    AnalyzerSimulator(const AnalyzerSimulator&) = delete;
    AnalyzerSimulator& operator=(const AnalyzerSimulator&) = delete;

    bool Connect(std::uint16_t port, std::chrono::milliseconds timeout = HangBound);
    void Disconnect();
    bool IsConnected() const { return m_socket >= 0; }

    bool SendBytes(const std::string& bytes);
    // The next received byte, or nothing when none arrives in time or the connection ends.
    std::optional<char> ReadByte(std::chrono::milliseconds timeout = ReplyTimeout);
    // True when the program closed the connection within the time.
    bool WaitForClose(std::chrono::milliseconds timeout);

    // ENQ, answered by the program: ACK, NAK or nothing.
    std::optional<char> Enquire(std::chrono::milliseconds timeout = ReplyTimeout);
    // One frame, answered ACK or NAK.
    std::optional<char> SendFrame(int frameNumber, const std::string& text, bool lastPart = true);

    // A whole transmission, one record a frame (each record ends with CR): ENQ, frames, EOT.
    // False when any step is not acknowledged.
    bool SendMessage(const std::vector<std::string>& records);

    // What became of a transmission, as the analyzer sees it.
    enum class Delivery
    {
        // The last frame was acknowledged: the analyzer may forget the result.
        Acknowledged,
        // The link request was answered NAK: the analyzer keeps the result for a later try.
        NotReady,
        // A frame was answered NAK six times: the transfer was ended with EOT, the result kept.
        Refused,
        // No answer, or the connection ended.
        Lost,
    };
    // SendMessage as an analyzer does it when the program may not be ready: a frame answered NAK
    // goes again, up to six times in all.
    Delivery Deliver(const std::vector<std::string>& records);

    // Answers the program's own link: waits for its ENQ, acknowledges every frame whose
    // checksum is right, and returns the frame texts once EOT arrives.
    std::optional<std::vector<std::string>> ReceiveTransmission(std::chrono::milliseconds timeout);

private:
    int m_socket = -1;
    std::string m_pending; // bytes read but not yet taken
};
