#pragma once
// A peer that floods the program with results whose patient ids are long enough to matter for
// its memory: each result a transmission of its own, the patient record split into intermediate
// frames. Several connections send at once, each on a thread of its own. The whole-program test
// and the memory benchmark send the same flood.
#include "tests/tools/AnalyzerSimulator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct ResultFlood
{
    int connections = 2;
    int results = 250;
    std::size_t patientIdBytes = 900 * 1000;
};

// The patient id of one result: a head that names it ("F<connection>-<result>-"), then filler.
inline std::string FloodPatientId(int connection, int result, std::size_t bytes)
{
    std::string id = "F" + std::to_string(connection) + "-" + std::to_string(result) + "-";
    if (id.size() < bytes)
        id.append(bytes - id.size(), 'p');
    return id;
}

inline std::string FloodSampleId(int connection, int result)
{
    return "S" + std::to_string(connection) + "-" + std::to_string(result);
}

// One result as a transmission: ENQ, the records with the patient record in parts, EOT. False
// when a step was not acknowledged.
inline bool SendFloodResult(AnalyzerSimulator& analyzer, int connection, int result,
                            std::size_t patientIdBytes)
{
    // Well below the link's largest frame.
    constexpr std::size_t PartSize = 60000;
    const std::string patient = "P|1|" + FloodPatientId(connection, result, patientIdBytes) + "||||||||||||" +
                                FloodSampleId(connection, result) + "\r";
    if (analyzer.Enquire() != lis::ACK)
        return false;
    int frame = 1;
    const auto send = [&](const std::string& text, bool lastPart)
    {
        const bool acknowledged = analyzer.SendFrame(frame, text, lastPart) == lis::ACK;
        frame = (frame + 1) % 8;
        return acknowledged;
    };
    if (!send("H|\\^&|||Tolvane Analyzer^2.0^^F" + std::to_string(connection) + "|||||||USA^English\r", true))
        return false;
    for (std::size_t offset = 0; offset < patient.size(); offset += PartSize)
        if (!send(patient.substr(offset, PartSize), offset + PartSize >= patient.size()))
            return false;
    return send("R|1|^^^PT|12.3|s|10.0-14.0|||F|||20240305070809\r", true) && send("C|1||C^X9\r", true) &&
           send("L|1|N\r", true) && analyzer.SendBytes(std::string(1, lis::EOT));
}

// Sends the flood from threads of its own; the owner looks at the program meanwhile.
class ResultFloodSender
{
public:
    ResultFloodSender(std::uint16_t port, const ResultFlood& flood)
    {
        for (int connection = 1; connection <= flood.connections; ++connection)
            m_threads.emplace_back(
                [this, port, flood, connection]
                {
                    AnalyzerSimulator analyzer;
                    if (analyzer.Connect(port))
                        for (int result = 0; result < flood.results; ++result)
                        {
                            if (!SendFloodResult(analyzer, connection, result, flood.patientIdBytes))
                                break;
                            ++m_acknowledged;
                        }
                    ++m_finished;
                });
    }
    ~ResultFloodSender() { Join(); }
    ResultFloodSender(const ResultFloodSender&) = delete;
    ResultFloodSender& operator=(const ResultFloodSender&) = delete;

    bool Done() const { return m_finished == int(m_threads.size()); }
    void Join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
    }
    // Results whose transmission was acknowledged to the end.
    int Acknowledged() const { return m_acknowledged; }

private:
    std::atomic<int> m_acknowledged{0};
    std::atomic<int> m_finished{0};
    std::vector<std::thread> m_threads;
};
