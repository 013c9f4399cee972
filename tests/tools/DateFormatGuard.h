#pragma once
// A reset reaches every settings item linked into a test program, and the date-format items
// do not come back to their construction value; this puts them back for later tests.
#include "foundation/Collections.h"
#include "foundation/SettingsCollection.h"
#include "foundation/SettingsItems.h"

#include <utility>
#include <vector>

class DateFormatGuard
{
public:
    DateFormatGuard()
    {
        for (CInstrumentSettingsItemBase* item :
             CSingleton<CInstrumentSettingsCollection>::Instance()->GetMembers())
        {
            if (auto* dateFormat = dynamic_cast<CInstrumentSettingsDateFormat*>(item))
                m_saved.emplace_back(dateFormat, dateFormat->Get());
        }
    }
    ~DateFormatGuard()
    {
        for (const auto& [item, value] : m_saved)
            item->Set(value);
    }
    DateFormatGuard(const DateFormatGuard&) = delete;
    DateFormatGuard& operator=(const DateFormatGuard&) = delete;

private:
    std::vector<std::pair<CInstrumentSettingsDateFormat*, eInstrumentDateFormat>> m_saved;
};
