/*
 * Supplies the default prompt and validity test of every keyboard entry item and the return paths
 * and checks of the network and laboratory items. The IP items open their functor's view on both
 * Done and Cancel, clearing the value first on Cancel; the address and port items take their
 * prompt from the language texts and test the entered text before it is accepted.
 */
#include "ui/KeyboardItems.h"

#include "platform/InetAddr.h"
#include "texts/TextIds.h"
#include "ui/ViewFunctor.h"

std::string CKeyboardItemBase::GetPrompt(const CInstrumentLanguageText& /*texts*/, int /*dateFormat*/)
{
    return std::string();
}

bool CKeyboardItemBase::IsValid(const std::string& /*text*/)
{
    return true;
}

void CKeyboardItemBaseIP::OnDone()
{
    if (returnViewFunctor)
        returnViewFunctor->Open();
}

void CKeyboardItemBaseIP::OnCancel()
{
    Clear();
    if (returnViewFunctor)
        returnViewFunctor->Open();
}

void CKeyboardItemLabInfo::OnDone()
{
    if (returnViewFunctor)
        returnViewFunctor->Open();
}

std::string CKeyboardItemAddressIP::GetPrompt(const CInstrumentLanguageText& texts, int /*dateFormat*/)
{
    return texts.GetText(TextIpAddressFormat);
}

bool CKeyboardItemAddressIP::IsValid(const std::string& text)
{
    return !text.empty() && inet_addr(text.c_str()) != INADDR_NONE;
}

std::string CKeyboardItemPortIP::GetPrompt(const CInstrumentLanguageText& texts, int /*dateFormat*/)
{
    return texts.GetText(TextPortFormat);
}

bool CKeyboardItemPortIP::IsValid(const std::string& text)
{
    // Five digits at most keeps the accumulated value below 100000, so it cannot overflow; for
    // example "65536" passes this length test, accumulates to 65536 and fails the range check.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned long port = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        port = port * 10 + unsigned(c - '0');
    }
    return port >= 1 && port <= 65535;
}
