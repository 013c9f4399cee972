#pragma once
// What the shell answers when the server asks whether it may take a message, set for the stand-in's
// lifetime: it takes everything until told otherwise. A server with no intake at all takes nothing,
// so every test that has analyzers send to a server without the shell makes one.
#include "lis/ResultServer.h"

#include <atomic>

class CIntakeStandIn : public CMessageIntake
{
public:
    CIntakeStandIn() { CurrentMessageIntake.store(this); }
    ~CIntakeStandIn() override { CurrentMessageIntake.store(nullptr); }
    CIntakeStandIn(const CIntakeStandIn&) = delete;
    CIntakeStandIn& operator=(const CIntakeStandIn&) = delete;

    bool MayTakeMessage() override { return ready; }

    std::atomic<bool> ready{true};
};
