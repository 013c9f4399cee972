// A print system named by a name whose lookup never ends: the check gives up with its time-out, as
// it does when the print system takes the connection and never answers.
#include "platform/Printing.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// The name whose lookup waits until the test lets it end.
constexpr char HangingLookupName[] = "print-host.lookup-hangs.test";

struct CHangingLookups
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int ended = 0;
    bool released = false;
};

CHangingLookups& HangingLookups()
{
    static CHangingLookups lookups;
    return lookups;
}
} // namespace

// Takes the C library's place for the whole test program: the hanging name waits, every other
// name is looked up as always.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && std::strcmp(node, HangingLookupName) == 0)
    {
        CHangingLookups& lookups = HangingLookups();
        std::unique_lock lock(lookups.mutex);
        ++lookups.started;
        lookups.changed.notify_all();
        // A check that waits for the lookup fails the test here instead of holding it for ever.
        lookups.changed.wait_for(lock, std::chrono::seconds(60), [&] { return lookups.released; });
        ++lookups.ended;
        lookups.changed.notify_all();
        return EAI_NONAME;
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace
{
struct LookupCase
{
    const char* what;
    std::function<BOOL()> ask;
    // Shortens the process's time-out once the lookup runs, as the end of the program does.
    bool shortened;
};

TEST(PrintSystemLookup, ALookupThatNeverEndsEndsTheCheckWithItsTimeOut)
{
    const LookupCase cases[] = {
        {"the check's own time-out", [] { return PrintSystemAnswers(200); }, false},
        {"the process's time-out, shortened meanwhile", [] { return IsPrinterTakingJobs("lab"); }, true},
    };
    CHangingLookups& lookups = HangingLookups();
    for (const LookupCase& check : cases)
    {
        SCOPED_TRACE(check.what);
        {
            const std::lock_guard lock(lookups.mutex);
            lookups.started = lookups.ended = 0;
            lookups.released = false;
        }
        BOOL answered = TRUE;
        std::string error;
        int endedBeforeTheCheck = -1;
        std::thread asking(
            [&]
            {
                // The server is the asking thread's own setting.
                cupsSetServer((std::string(HangingLookupName) + ":631").c_str());
                answered = check.ask();
                error = GetLastPrintError();
                const std::lock_guard lock(lookups.mutex);
                endedBeforeTheCheck = lookups.ended;
            });
        if (check.shortened)
        {
            std::unique_lock lock(lookups.mutex);
            EXPECT_TRUE(lookups.changed.wait_for(lock, std::chrono::seconds(60),
                                                 [&] { return lookups.started > 0; }));
            lock.unlock();
            SetPrintSystemTimeout(100);
        }
        asking.join();
        SetPrintSystemTimeout(DefaultPrintSystemTimeout);
        EXPECT_FALSE(answered);
        EXPECT_EQ(error, "the print system does not answer");
        EXPECT_EQ(endedBeforeTheCheck, 0) << "the check waited for the lookup";

        // The lookup left behind (one per check) ends before the next case counts.
        std::unique_lock lock(lookups.mutex);
        lookups.released = true;
        lookups.changed.notify_all();
        EXPECT_TRUE(
            lookups.changed.wait_for(lock, std::chrono::seconds(60), [&] { return lookups.ended == 1; }));
    }
}
} // namespace
