#include "results/VirginizeResultHistory.h"

#include "foundation/SafeVar.h"
#include "foundation/StoragePaths.h"
#include "platform/Drives.h"
#include "results/ResultHistory.h"

#include <filesystem>
#include <system_error>

// Made before the observers below, so they outlive them.
CMutex ResultHistoryMutex;
CLogClient ResultHistoryLogClient("ResultHistory");

// A reset runs its observers in registration order: the settings first, then the result data.
CVirginizeInstrumentSettings VirginizeInstrumentSettings;
CVirginizeResultHistory VirginizeResultHistory;

void CVirginizeResultHistory::Virginize(CLogClient* logClient)
{
    DeleteResultHistory(logClient);
}

void CVirginizeResultHistory::DeleteResultData(CLogClient* logClient)
{
    const std::string directory = GetDataDirectory();
    if (!DeletePath(directory) && logClient)
        logClient->Warning("Could not delete data files");
    // New results need the directory; if it cannot be made they report that themselves.
    std::error_code ignored;
    std::filesystem::create_directory(MapProgramPath(directory), ignored);
}

void CVirginizeResultHistory::DeleteResultHistory(CLogClient* logClient)
{
    DeleteResultData(logClient);
    if (CInformerResultHistory* history = CSingleton<CInformerResultHistory>::Instance())
    {
        history->DeleteHistoryFile();
        return;
    }
    // Only at process exit, once the history is gone.
    Critical lock(&ResultHistoryMutex);
    if (!DeletePath(GetHistoryFilePath()))
        ResultHistoryLogClient.Warning("Could not delete history file");
}
