#pragma once
// Puts the instrument's screen type for one test and the one before it back afterwards: items
// answer differently on the other screen type, and later tests expect the usual one.
#include "foundation/InstrumentIdentity.h"

class ScreenTypeGuard
{
public:
    explicit ScreenTypeGuard(eInstrumentType screenType)
        : m_saved(static_cast<eInstrumentType>(InstrumentTypeVariable.Get()))
    {
        InstrumentTypeVariable.Set(screenType);
    }
    ~ScreenTypeGuard() { InstrumentTypeVariable.Set(m_saved); }
    ScreenTypeGuard(const ScreenTypeGuard&) = delete;
    ScreenTypeGuard& operator=(const ScreenTypeGuard&) = delete;

private:
    eInstrumentType m_saved;
};
