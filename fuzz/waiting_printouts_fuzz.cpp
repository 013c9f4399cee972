// Reads arbitrary bytes as the file of waiting printouts an earlier version kept, and checks what
// its reader promises: a damaged file gives no printouts, and what a whole one gives writes back
// and reads the same.
#include "fuzz/FuzzFile.h"
#include "print/Printout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The heading before the input, or the input alone.
    const std::string empty = WaitingPrintoutsText({});
    const std::string heading = (data[0] & 1) ? empty.substr(0, empty.find('\n') + 1) : std::string();
    const CWaitingPrintouts read = ReadWaitingPrintoutsFile(
        CFuzzFile(heading + std::string(reinterpret_cast<const char*>(data) + 1, size - 1)).Path());
    if (!read.damage.empty())
    {
        if (!read.printouts.empty())
            std::abort();
        return 0;
    }
    const CWaitingPrintouts again =
        ReadWaitingPrintoutsFile(CFuzzFile(WaitingPrintoutsText(read.printouts)).Path());
    if (!again.damage.empty() || again.printouts.size() != read.printouts.size())
        std::abort();
    for (std::size_t i = 0; i < read.printouts.size(); ++i)
        if (!read.printouts[i].waited || PrintoutText(again.printouts[i]) != PrintoutText(read.printouts[i]))
            std::abort();
    return 0;
}
