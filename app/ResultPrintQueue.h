#pragma once
// The road from a listed result to paper, on a thread of its own: whoever prints hands over a copy
// of the printout's inputs and goes on; no list lock is held while the print system is asked.
// Printouts go out in the order they were handed over, each once. One that the print system did
// not take waits, with those behind it, and is tried again before the next one and every 5 s, so a
// printer that was away for a while loses nothing.
#include "foundation/Log.h"
#include "results/ResultPrintout.h"
#include "ui/EnumEvent.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Printouts that wait for the printer, as Home tells the user; count 0 when none waits.
struct CResultPrintWait
{
    int count = 0;
    std::string printer;
    std::string reason;
    bool operator==(const CResultPrintWait&) const = default;
};

// The process's state of waiting printouts; may be read on any thread.
CResultPrintWait GetResultPrintWait();
// The line Home shows for it; empty when nothing waits.
std::string ResultPrintWaitText(const CResultPrintWait& wait);

using CResultPrintQueueValue = CResultPrintInputs*;

class CResultPrintQueue : public CEnumEventThreadHandler<CResultPrintQueueValue>
{
public:
    // Far more than a clinic makes while a printer is repaired; past it the oldest go, logged.
    static constexpr std::size_t MaxWaiting = 1000;
    static constexpr DWORD RetryInterval = 5000;
    // How long shutdown lets a printer that is taking jobs go on printing what waits.
    static constexpr DWORD ShutdownPrintTime = 3000;

    static CResultPrintQueueValue StopValue()
    {
        return reinterpret_cast<CResultPrintQueueValue>(std::uintptr_t(12));
    }

    CResultPrintQueue();
    ~CResultPrintQueue() override;

    void Start();
    // Any thread; printed in the order handed over.
    void Add(const CResultPrintInputs& inputs);
    // Ends the thread after what was handed over, prints what waits while the printer takes it
    // (bounded: a hung print system does not hold the program), and logs every printout left
    // unprinted by patient and sample. Runs once.
    void Shutdown();

    enum class Outcome
    {
        Printed,
        // No printer is chosen: results are listed, not printed.
        NotPrinting,
        Failed,
    };

protected:
    // Prints one result on the chosen printer; on failure says which printer and why. Tests
    // count instead.
    virtual Outcome Print(const CResultPrintInputs& inputs, std::string& printer, std::string& reason);

    void OnEvent(CResultPrintQueueValue value) override;

private:
    // Prints from the oldest on until one fails or none waits; false when one failed.
    bool PrintWaiting();
    void Keep(CResultPrintInputs inputs);
    void Publish();

    CLogClient m_log;
    bool m_shutDown = false;
    // Print thread only (and Shutdown once the thread has ended).
    std::deque<CResultPrintInputs> m_waiting;
    std::string m_printer;
    std::string m_reason;
    DWORD m_lastTry = 0;
};
