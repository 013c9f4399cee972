/*
 * Builds LIS traffic events and raises them through the informer that CSingleton<CInformerLisCom>
 * returns; an observer built without an informer joins that same one.
 */
#include "lis/LisCom.h"

#include "foundation/StringHelpers.h"
#include "platform/Time.h"

CLisCom::CLisCom(bool status, int kind, const std::string& text, std::int64_t time,
                 std::uint32_t connectionId)
    : m_status(status), m_kind(kind), m_text(text), m_time(time), m_connectionId(connectionId)
{
}

std::string CLisCom::GetReadableText() const
{
    return MakeReadableText(m_text);
}

void CInformerLisCom::Notify(int kind, const std::string& text, std::uint32_t connectionId)
{
    // Notify is static, so the event goes to the singleton whatever informer it is called on; when
    // Instance() returns null the event is dropped.
    CInformerLisCom* informer = CSingleton<CInformerLisCom>::Instance();
    if (!informer)
        return;
    const CLisCom event(true, kind, text, CTime::GetCurrentTime().GetTime(), connectionId);
    informer->Inform(event);
}

CObserverLisCom::CObserverLisCom() : CObserverLisCom(CSingleton<CInformerLisCom>::Instance()) {}

CObserverLisCom::CObserverLisCom(CInformerLisCom* informer) : CObserver(informer) {}
