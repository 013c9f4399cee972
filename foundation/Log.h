#pragma once
// The log: modules write typed entries through their own named client into the one
// process-wide sink, which forwards them to an attached log window as posted commands and
// keeps the errors, warnings and messages in a log file and on standard error.
#include "foundation/Collections.h"
#include "platform/Window.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

enum eLogEventType : int
{
    eLogInternalError = 0,
    eLogError = 1,
    eLogWarning = 2,
    eLogMessage = 3,
    eLogEvent = 4,
    eLogProgramEvent = 5,
    eLogTrace1 = 6,
    eLogTrace2 = 7,
    eLogData = 8,
};

// "Unknown Type" for any value outside 0 to 8.
const std::string& LogEventTypeName(int type);

class CLogClient;
class CLogWindow;

// The abstract sink. Making one makes it the current sink; destroying one leaves no current sink.
class CLogInterface
{
public:
    CLogInterface();
    virtual ~CLogInterface();
    CLogInterface(const CLogInterface&) = delete;
    CLogInterface& operator=(const CLogInterface&) = delete;

    virtual void Write(int type, const std::string& module, unsigned long id, const std::string& text) = 0;
    // An entry already said on standard output: a sink that mirrors entries there leaves it out.
    virtual void WriteTold(int type, const std::string& module, unsigned long id, const std::string& text)
    {
        Write(type, module, id, text);
    }
    virtual int GetTraceLevel(CLogClient& client) = 0;
};

// The current sink, null while none exists. Only for looking: the log's own writers call
// the sink under a lock that keeps it alive for the call.
CLogInterface* CurrentLogInterface();

// The program's log file: <user state folder>/scribent/scribent.log.
std::filesystem::path ProgramLogFile();

class CLogFileWriter;

// The current sink's ReopenFileWhereItBelongs; false without one that writes a file.
bool ReopenLogFileWhereItBelongs();

// The one sink of the program.
class CLogImplementation : public CLogInterface
{
public:
    static constexpr std::uintmax_t DefaultMaxFileBytes = 1024 * 1024;

    // Entries reach only an attached log window; without one they are dropped.
    CLogImplementation();
    // Internal errors, errors, warnings and messages also go, one line each, to the file and to
    // `mirror` (none when null): "2024-05-01 13:45:07<TAB>Error<TAB>module<TAB>text", local time,
    // UTF-8, control characters turned into spaces. A line that would take the file past
    // maxFileBytes first turns it into "<file>.1", replacing the older copy. A line that follows one
    // a full disk or a size limit cut short, in this run or an earlier one, starts on a line of its
    // own. When the file cannot be written, that is said once on the mirror; the entries still reach
    // mirror and window. Something else in the file's place (a FIFO, a device) is never opened to
    // wait on or written into.
    explicit CLogImplementation(const std::filesystem::path& file, std::FILE* mirror = stderr,
                                std::uintmax_t maxFileBytes = DefaultMaxFileBytes);
    ~CLogImplementation() override;

    void Write(int type, const std::string& module, unsigned long id, const std::string& text) override;
    // To the file and the window, not to the mirror.
    void WriteTold(int type, const std::string& module, unsigned long id, const std::string& text) override;
    int GetTraceLevel(CLogClient& client) override;
    // Any thread, now and then, never per line: where the file at its path is no longer the one
    // written (its folder was moved, replaced or removed), the next lines go to a new file there;
    // the one moved keeps what it holds. True when it was opened anew. Two system calls otherwise.
    bool ReopenFileWhereItBelongs();

    // Not owned. Waits until no writer is inside the old window's PostEntry, so a detached
    // window may be destroyed as soon as this returns.
    void AttachLogWindow(CLogWindow* window);

private:
    void WriteEntry(int type, const std::string& module, unsigned long id, const std::string& text,
                    bool mirrored);

    std::atomic<CLogWindow*> m_logWindow{nullptr};
    std::unique_ptr<CLogFileWriter> m_fileWriter;
};

// One entry on its way to the log window; the receiving window owns and deletes it.
class CLogEntry
{
public:
    std::string m_time;
    std::string m_typeName;
    std::string m_module;
    std::string m_id;
    std::string m_text;
    int m_type = 0;
};

// The window side of the sink: a concrete log window derives from it and deletes every
// CLogEntry that arrives as the second parameter of its WM_COMMAND with the command id.
class CLogWindow : public CWnd
{
public:
    explicit CLogWindow(int commandId = 0) : m_commandId(commandId) {}

    void PostEntry(int type, const std::string& module, unsigned long id, const std::string& text);

    int GetCommandId() const { return m_commandId; }
    // While suspended, entries are dropped.
    void SetSuspended(bool suspended) { m_suspended.store(suspended); }
    bool IsSuspended() const { return m_suspended.load(); }

protected:
    int m_commandId;
    std::atomic<bool> m_suspended{false};
};

// Posts WM_COMMAND (commandId, payload). False, with nothing posted, when there is no live
// window to take the payload; the payload then stays the caller's.
bool PostCommandToWindow(CWnd* window, int commandId, void* payload);

// A named log source. Its trace level is asked of the sink once, when the client is made.
class CLogClient : public CCollectorsItem<CLogClient>
{
public:
    explicit CLogClient(const std::string& moduleName);
    ~CLogClient() override = default;

    void InternalError(const std::string& text);
    void Error(const std::string& text);
    void Warning(const std::string& text);
    void Message(const std::string& text);
    // The one way to the person who started the program: says the line (the program's own
    // Windows-1252) on standard output at once, after "Scribent: " unless it starts with the name
    // ("Scribent already runs ..."), going on in lower case there where it begins with an ordinary
    // capitalised word ("The lock file ..."; not "LIS ..." nor a name), and bounded as a log line is,
    // and keeps it as an entry of the given type, without that start (the entry names its source) and
    // begun in upper case as the other sources' entries are, which the log's mirror leaves out: a
    // terminal shows standard output and standard error both, and shows the line once. A message box
    // that falls back to standard error does not say it again.
    void Tell(int type, const std::string& line);
    // From trace level 1.
    void Trace1(const std::string& text);
    // From trace level 2.
    void Trace2(const std::string& text);
    // From trace level 3: "title: 02 41 0D", every given byte.
    void Data(const std::string& title, const void* bytes, unsigned int count);

    int GetTraceLevel() const { return m_traceLevel; }
    const std::string& GetModuleName() const { return m_moduleName; }

private:
    void WriteEntry(int type, const std::string& text, bool told = false);

    int m_traceLevel = 0;
    std::string m_moduleName;
};

// Every live log client; reached only as CSingleton<CLogList>.
class CLogList : public CObjectCollectorHandler<CLogClient>
{
};
