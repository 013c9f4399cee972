/*
 * Plays the analyser side of a lis link over a local TCP connection, using the ENQ, framed record,
 * ACK or NAK, and EOT exchange. Bytes received but not yet consumed wait in m_pending: ReadByte
 * drains it before it reads the socket, WaitForClose fills it, and Disconnect clears it. Connect
 * must succeed first. Enquire, SendFrame, SendMessage and Deliver send data and wait for
 * single-byte replies, while ReceiveTransmission answers a peer's transmission and collects the
 * text of its good frames.
 */
#include "tests/tools/AnalyzerSimulator.h"

#include "lis/FrameCodec.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lis
{
// Exposes the checksum in the lis namespace for tests; FrameCodec does the work.
std::string Checksum(const std::string& bytes)
{
    return FrameCodec::Checksum(bytes);
}

// Frame numbers wrap modulo 8 into one ASCII digit: frameNumber 9 gives '1' and 8 gives '0'.
std::string MakeFrame(int frameNumber, const std::string& text, bool lastPart)
{
    return FrameCodec::Build(static_cast<char>('0' + frameNumber % 8), text, lastPart);
}
} // namespace lis

namespace
{
// Milliseconds left until the deadline, clamped to 0 once it has passed, so poll returns at once
// instead of receiving a negative timeout, which would make it wait without limit.
int Remaining(AnalyzerSimulator::Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - AnalyzerSimulator::Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}
} // namespace

AnalyzerSimulator::~AnalyzerSimulator()
{
    Disconnect();
}

// Closes any previous connection first. The do-while makes at least one attempt even with a zero
// timeout, and failed attempts retry every 10 ms until the deadline, so a test may start before
// the server listens. Returns false at once if no socket can be created.
bool AnalyzerSimulator::Connect(std::uint16_t port, std::chrono::milliseconds timeout)
{
    Disconnect();
    const auto deadline = Clock::now() + timeout;
    do
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        {
            // TCP_NODELAY sends each single control byte immediately instead of holding it to
            // batch with later data.
            const int one = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_socket = s;
            return true;
        }
        ::close(s);
        ::usleep(10000);
    } while (Clock::now() < deadline);
    return false;
}

void AnalyzerSimulator::Disconnect()
{
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // Discards unread bytes so they cannot be returned after a reconnect.
    m_pending.clear();
}

bool AnalyzerSimulator::SendBytes(const std::string& bytes)
{
    size_t sent = 0;
    // Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a write to a closed peer
    // into an error instead of SIGPIPE. With no socket the result is true only for an empty
    // string.
    while (m_socket >= 0 && sent < bytes.size())
    {
        const ssize_t n = ::send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
}

std::optional<char> AnalyzerSimulator::ReadByte(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Buffered bytes come first. The socket is read only when m_pending is empty, up to 4096 bytes
    // at a time. Returns nullopt when there is no socket, when the deadline passes, or when the
    // peer closes or fails.
    while (m_pending.empty())
    {
        if (m_socket < 0)
            return std::nullopt;
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return std::nullopt;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
    const char c = m_pending.front();
    m_pending.erase(0, 1);
    return c;
}

// Returns true when the peer closes or recv fails, and false if the deadline passes first. Data
// that arrives meanwhile is kept in m_pending for ReadByte, and the socket itself stays open.
bool AnalyzerSimulator::WaitForClose(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (m_socket >= 0)
    {
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, Remaining(deadline));
        if (ready <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR))
            return true;
        if (n > 0)
            m_pending.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

std::optional<char> AnalyzerSimulator::Enquire(std::chrono::milliseconds timeout)
{
    if (!SendBytes(std::string(1, lis::ENQ)))
        return std::nullopt;
    return ReadByte(timeout);
}

std::optional<char> AnalyzerSimulator::SendFrame(int frameNumber, const std::string& text, bool lastPart)
{
    if (!SendBytes(lis::MakeFrame(frameNumber, text, lastPart)))
        return std::nullopt;
    return ReadByte();
}

// Numbers the frames 1 to 7, then 0 onward, and stops at the first reply that is not ACK. EOT is
// sent only after every frame is acknowledged.
bool AnalyzerSimulator::SendMessage(const std::vector<std::string>& records)
{
    if (Enquire() != lis::ACK)
        return false;
    int frameNumber = 1;
    for (const auto& record : records)
    {
        if (SendFrame(frameNumber, record) != lis::ACK)
            return false;
        frameNumber = (frameNumber + 1) % 8;
    }
    return SendBytes(std::string(1, lis::EOT));
}

// A NAKed frame is resent with the same number, at most 6 sends in all: five NAKs followed by an
// ACK still deliver, while six NAKs end the transmission with EOT and report Refused. A NAK to the
// ENQ means NotReady, and any other answer or silence means Lost.
AnalyzerSimulator::Delivery AnalyzerSimulator::Deliver(const std::vector<std::string>& records)
{
    const std::optional<char> link = Enquire();
    if (link == lis::NAK)
        return Delivery::NotReady;
    if (link != lis::ACK)
        return Delivery::Lost;
    int frameNumber = 1;
    for (const auto& record : records)
    {
        std::optional<char> answer = SendFrame(frameNumber, record);
        for (int sent = 1; answer == lis::NAK && sent < 6; ++sent)
            answer = SendFrame(frameNumber, record);
        if (answer == lis::NAK)
            return SendBytes(std::string(1, lis::EOT)) ? Delivery::Refused : Delivery::Lost;
        if (answer != lis::ACK)
            return Delivery::Lost;
        frameNumber = (frameNumber + 1) % 8;
    }
    // Forgotten once its last frame was acknowledged, whether or not the EOT arrives.
    SendBytes(std::string(1, lis::EOT));
    return Delivery::Acknowledged;
}

std::optional<std::vector<std::string>>
AnalyzerSimulator::ReceiveTransmission(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> frames;
    bool linked = false;
    std::string frame;
    bool inFrame = false;
    // One deadline covers the whole transmission. Bytes before the first ENQ are ignored, and so
    // is a repeated ENQ once linked. Inside a frame every byte, even STX or EOT, is collected
    // until CR LF.
    for (;;)
    {
        const auto c = ReadByte(std::chrono::milliseconds(Remaining(deadline)));
        if (!c)
            return std::nullopt;
        if (inFrame)
        {
            frame += *c;
            // A frame ends with its checksum and CR LF.
            if (frame.size() >= 2 && frame.compare(frame.size() - 2, 2, "\r\n") == 0)
            {
                inFrame = false;
                // Puts back the STX that opened the frame so Parse sees the whole frame. Good
                // frames are kept and ACKed; bad ones are NAKed and dropped, so the sender must
                // repeat them.
                const std::string whole = lis::STX + frame;
                const FrameCodec::CFrame parsed = FrameCodec::Parse(whole);
                const bool good = parsed.error == FrameCodec::eFrameOk;
                if (good)
                    frames.push_back(std::string(parsed.text));
                if (!SendBytes(std::string(1, good ? lis::ACK : lis::NAK)))
                    return std::nullopt;
            }
            continue;
        }
        if (*c == lis::ENQ && !linked)
        {
            linked = true;
            if (!SendBytes(std::string(1, lis::ACK)))
                return std::nullopt;
        }
        else if (*c == lis::STX && linked)
        {
            inFrame = true;
            frame.clear();
        }
        else if (*c == lis::EOT && linked)
        {
            // Returns the texts of the good frames in arrival order. A timeout at any point
            // returns nullopt and discards them.
            return frames;
        }
    }
}
