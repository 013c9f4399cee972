#include "foundation/Log.h"

#include "foundation/LoggedText.h"
#include "foundation/SettingsStore.h"
#include "foundation/StringHelpers.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/System.h"
#include "platform/Time.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <unistd.h>

namespace
{
// The shell deletes the sink while connection threads may still be writing. Writers hold
// this shared while they look up and call the sink; setting or clearing the pointer takes
// it exclusively, so it waits for every writer that may still be inside the old sink.
// Never destroyed: static log clients may write during process exit.
std::shared_mutex& SinkMutex()
{
    static auto* mutex = new std::shared_mutex;
    return *mutex;
}

std::atomic<CLogInterface*> currentSink{nullptr};

// A sink call may come back into the log on the same thread (a trace level reader or a
// window that logs); a second shared lock by one thread is not allowed, so only the
// outermost call locks.
thread_local int sinkReadDepth = 0;

class SinkReadLock
{
public:
    SinkReadLock()
    {
        if (sinkReadDepth++ == 0)
            SinkMutex().lock_shared();
    }
    ~SinkReadLock()
    {
        if (--sinkReadDepth == 0)
            SinkMutex().unlock_shared();
    }
    SinkReadLock(const SinkReadLock&) = delete;
    SinkReadLock& operator=(const SinkReadLock&) = delete;
};

void SetCurrentSink(CLogInterface* sink)
{
    // Stored before the lock is taken: writers that come later see the new value at once and
    // leave quickly, so the exclusive lock only waits for those already inside the old sink.
    currentSink.store(sink, std::memory_order_release);
    std::unique_lock lock(SinkMutex());
}

bool GoesToLogFile(int type)
{
    return type >= eLogInternalError && type <= eLogMessage;
}

std::string LogFileLine(int type, const std::string& module, const std::string& text)
{
    std::tm local{};
    const std::string time = CTime::GetCurrentTime().GetLocalTm(local)
                                 ? FormatTimeC("%Y-%m-%d %H:%M:%S", local, 32)
                                 : std::string("0000-00-00 00:00:00");
    return time + "\t" + LogEventTypeName(type) + "\t" + OneLineUtf8(module) + "\t" + OneLineUtf8(text) +
           "\n";
}
} // namespace

// Every writer thread comes through here with whole lines, so one mutex keeps the lines of
// the file and of the mirror apart. It is taken inside the sink's shared lock; nothing done
// under it may reach the log again, so failures are said on the mirror directly.
class CLogFileWriter
{
public:
    CLogFileWriter(const std::filesystem::path& file, std::FILE* mirror, std::uintmax_t maxBytes)
        : m_path(file), m_mirror(mirror), m_maxBytes(maxBytes)
    {
    }
    ~CLogFileWriter() { Close(); }
    CLogFileWriter(const CLogFileWriter&) = delete;
    CLogFileWriter& operator=(const CLogFileWriter&) = delete;

    void WriteLine(const std::string& line, bool mirrored)
    {
        Critical lock(&m_mutex);
        if (!m_file)
            Open(false);
        if (m_file && m_size > 0 && m_size + line.size() > m_maxBytes)
            Rotate();
        if (m_file)
        {
            // A line cut short by a full disk or a size limit, in this run or an earlier one, is
            // ended first, so that the next one starts on a line of its own.
            if ((!m_lineCut || std::fputc('\n', m_file) != EOF) &&
                std::fwrite(line.data(), 1, line.size(), m_file) == line.size() && std::fflush(m_file) == 0)
            {
                m_size += line.size() + (m_lineCut ? 1 : 0);
                m_lineCut = false;
                m_failureSaid = false;
            }
            else
            {
                Fail(Reason(errno));
                // Opened again for the next line: the disk may have room by then.
                Close();
            }
        }
        if (m_mirror && mirrored)
        {
            std::fwrite(line.data(), 1, line.size(), m_mirror);
            std::fflush(m_mirror);
        }
    }

    // Where the file at its path is no longer the one open (its folder was moved, replaced or
    // removed), the next lines go to a new file at its path. True when it was opened there.
    bool ReopenWhereItBelongs()
    {
        Critical lock(&m_mutex);
        if (!m_file || IsOpenAt(::fileno(m_file), m_path.string()))
            return false;
        Close();
        Open(false);
        return m_file != nullptr;
    }

private:
    void Open(bool truncate)
    {
        std::error_code error;
        if (m_path.has_parent_path())
            std::filesystem::create_directories(m_path.parent_path(), error);
        // Something else in the file's place (a FIFO, a device) would hold every writer of the log.
        CRegularFile opened(m_path.string(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), 0666);
        const std::uintmax_t size = opened.IsOpen() ? std::uintmax_t(opened.Status().st_size) : 0;
        // Whether it ends inside a line; a file that cannot be read here is taken to end with a line.
        bool lineCut = false;
        if (size > 0)
        {
            const CRegularFile reading(m_path.string(), O_RDONLY);
            char last = '\n';
            lineCut =
                reading.IsOpen() && ::pread(reading.Fd(), &last, 1, off_t(size - 1)) == 1 && last != '\n';
        }
        m_file = opened.IsOpen() ? ::fdopen(opened.Fd(), truncate ? "wb" : "ab") : nullptr;
        if (!m_file)
        {
            Fail(error ? error.message() : opened.IsOpen() ? Reason(errno) : opened.Failure());
            return;
        }
        opened.Release();
        m_size = size;
        m_lineCut = lineCut;
    }

    void Close()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
        m_size = 0;
        m_lineCut = false;
    }

    // One older copy is kept: the full file replaces it and a new file starts.
    void Rotate()
    {
        Close();
        std::filesystem::path older = m_path;
        older += ".1";
        std::error_code error;
        std::filesystem::rename(m_path, older, error);
        if (error)
            Fail(error.message());
        // A file that could not be moved aside starts again, so that it stays within its bound.
        Open(static_cast<bool>(error));
    }

    static std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

    // Said once until the file works again, so that a full disk does not flood the mirror.
    void Fail(const std::string& reason)
    {
        if (m_failureSaid || !m_mirror)
            return;
        m_failureSaid = true;
        std::fprintf(m_mirror, "Scribent: cannot write the log file %s: %s\n", m_path.c_str(),
                     reason.c_str());
        std::fflush(m_mirror);
    }

    CMutex m_mutex;
    const std::filesystem::path m_path;
    std::FILE* const m_mirror;
    const std::uintmax_t m_maxBytes;
    std::FILE* m_file = nullptr;
    std::uintmax_t m_size = 0;
    // The file ends within a line.
    bool m_lineCut = false;
    bool m_failureSaid = false;
};

std::filesystem::path ProgramLogFile()
{
    return UserStateFolder() / "scribent" / "scribent.log";
}

const std::string& LogEventTypeName(int type)
{
    static const std::string names[] = {"Internal Error", "Error",  "Warning", "Message", "Event",
                                        "Program Event",  "Trace1", "Trace2",  "Data"};
    static const std::string unknown = "Unknown Type";
    if (type < 0 || type >= static_cast<int>(std::size(names)))
        return unknown;
    return names[type];
}

CLogInterface* CurrentLogInterface()
{
    return currentSink.load(std::memory_order_acquire);
}

// The sink is made on the user-interface thread before any writer thread runs, so no
// writer can find it before the derived part is built.
CLogInterface::CLogInterface()
{
    SetCurrentSink(this);
}

CLogInterface::~CLogInterface()
{
    SetCurrentSink(nullptr);
}

CLogImplementation::CLogImplementation() = default;

CLogImplementation::CLogImplementation(const std::filesystem::path& file, std::FILE* mirror,
                                       std::uintmax_t maxFileBytes)
    : m_fileWriter(std::make_unique<CLogFileWriter>(file, mirror, maxFileBytes))
{
}

CLogImplementation::~CLogImplementation()
{
    // First thing: after this no writer is inside Write or can reach this sink again.
    SetCurrentSink(nullptr);
}

void CLogImplementation::Write(int type, const std::string& module, unsigned long id, const std::string& text)
{
    WriteEntry(type, module, id, text, true);
}

void CLogImplementation::WriteTold(int type, const std::string& module, unsigned long id,
                                   const std::string& text)
{
    WriteEntry(type, module, id, text, false);
}

void CLogImplementation::WriteEntry(int type, const std::string& module, unsigned long id,
                                    const std::string& text, bool mirrored)
{
    if (m_fileWriter && GoesToLogFile(type))
        m_fileWriter->WriteLine(LogFileLine(type, module, text), mirrored);
    if (CLogWindow* window = m_logWindow.load(std::memory_order_acquire))
        window->PostEntry(type, module, id, text);
}

bool CLogImplementation::ReopenFileWhereItBelongs()
{
    return m_fileWriter && m_fileWriter->ReopenWhereItBelongs();
}

bool ReopenLogFileWhereItBelongs()
{
    SinkReadLock lock;
    auto* sink = dynamic_cast<CLogImplementation*>(CurrentLogInterface());
    return sink && sink->ReopenFileWhereItBelongs();
}

int CLogImplementation::GetTraceLevel(CLogClient& client)
{
    // Without a window nobody would see trace entries, so the store is not asked.
    if (!m_logWindow.load(std::memory_order_acquire))
        return 0;
    CSettingsInterface* store = CurrentSettingsInterface.load();
    return store ? store->GetInt("Trace", client.GetModuleName(), 0) : 0;
}

void CLogImplementation::AttachLogWindow(CLogWindow* window)
{
    m_logWindow.store(window, std::memory_order_release);
    // Writers load the window under the shared lock: once we get it exclusively, none is
    // left inside the old window.
    std::unique_lock lock(SinkMutex());
}

void CLogWindow::PostEntry(int type, const std::string& module, unsigned long id, const std::string& text)
{
    if (IsSuspended() || !CurrentLogInterface())
        return;
    auto entry = std::make_unique<CLogEntry>();
    entry->m_time = ToString(static_cast<unsigned long>(GetTickCount()));
    entry->m_typeName = LogEventTypeName(type);
    entry->m_module = module;
    entry->m_id = ToString(id);
    entry->m_text = text;
    entry->m_type = type;
    if (PostCommandToWindow(this, m_commandId, entry.get()))
        entry.release(); // the window deletes it now
}

bool PostCommandToWindow(CWnd* window, int commandId, void* payload)
{
    if (!window || !IsWindow(window->m_hWnd))
        return false;
    // The window may go between the check and the post; a payload that was not posted is
    // reported as such so that its sender frees it.
    return PostMessage(window->m_hWnd, WM_COMMAND, static_cast<WPARAM>(commandId),
                       reinterpret_cast<LPARAM>(payload)) != FALSE;
}

CLogClient::CLogClient(const std::string& moduleName)
    : CCollectorsItem<CLogClient>(this, CSingleton<CLogList>::Instance()), m_moduleName(moduleName)
{
    SinkReadLock lock;
    if (CLogInterface* sink = currentSink.load(std::memory_order_acquire))
        m_traceLevel = sink->GetTraceLevel(*this);
}

void CLogClient::WriteEntry(int type, const std::string& text, bool told)
{
    SinkReadLock lock;
    CLogInterface* sink = currentSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    const auto write = [&](const std::string& line)
    {
        if (told)
            sink->WriteTold(type, m_moduleName, 0, line);
        else
            sink->Write(type, m_moduleName, 0, line);
    };
    if (GoesToLogFile(type) && text.size() > MaxLoggedLineLength)
        write(CutLoggedText(text, MaxLoggedLineLength));
    else
        write(text);
}

namespace
{
// Whether the line begins with an ordinary capitalised word ("The", "A"), which reads in lower case
// after "Scribent: ". "LIS", "McKesson", "A4" or "Caf\xe9" may be names, and stay as they are.
bool StartsWithOrdinaryWord(const std::string& line)
{
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // Letters of other alphabets count as part of the word, and keep it as it is.
    const auto wordChar = [&](char c)
    {
        return lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    if (line.empty() || line[0] < 'A' || line[0] > 'Z')
        return false;
    std::size_t end = 1;
    while (end < line.size() && lower(line[end]))
        ++end;
    if (end < line.size() && wordChar(line[end]))
        return false;
    // Of the words of one letter only the article; the program's name is a name.
    return (end > 1 || line[0] == 'A') && line.compare(0, end, "Scribent") != 0;
}
} // namespace

void CLogClient::Tell(int type, const std::string& line)
{
    // Bounded as a log line is: it may carry a name from the profile of any length. Among other
    // programs' lines it says whose it is, unless the program is what it speaks of ("Scribent already
    // runs ..."); in the log the source column says so. After "Scribent: " every line goes on in
    // lower case, whichever source began it.
    const bool named = line.rfind("Scribent ", 0) == 0;
    std::string said = CutLoggedText(line, MaxLoggedLineLength);
    if (!named && StartsWithOrdinaryWord(said))
        said[0] = char(said[0] - 'A' + 'a');
    std::printf("%s%s\n", named ? "" : "Scribent: ", OneLineUtf8(said).c_str());
    std::fflush(stdout);
    NoteToldLine(line);
    // Standard output's "Scribent: " leads into it; the entry stands alone, as every other
    // source's, which begin in upper case.
    std::string entry = line;
    if (!entry.empty() && entry[0] >= 'a' && entry[0] <= 'z')
        entry[0] = char(entry[0] - 'a' + 'A');
    WriteEntry(type, entry, true);
}

void CLogClient::InternalError(const std::string& text)
{
    WriteEntry(eLogInternalError, text);
}

void CLogClient::Error(const std::string& text)
{
    WriteEntry(eLogError, text);
}

void CLogClient::Warning(const std::string& text)
{
    WriteEntry(eLogWarning, text);
}

void CLogClient::Message(const std::string& text)
{
    WriteEntry(eLogMessage, text);
}

void CLogClient::Trace1(const std::string& text)
{
    if (m_traceLevel >= 1)
        WriteEntry(eLogTrace1, text);
}

void CLogClient::Trace2(const std::string& text)
{
    if (m_traceLevel >= 2)
        WriteEntry(eLogTrace2, text);
}

void CLogClient::Data(const std::string& title, const void* bytes, unsigned int count)
{
    // Checked before the dump is built: the link layer calls this for every frame.
    if (m_traceLevel < 3)
        return;
    WriteEntry(eLogData, title + TextColon + BytesToHexText(bytes, count));
}
