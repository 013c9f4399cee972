#include "foundation/TextFile.h"

#include "platform/Drives.h"
#include "platform/Files.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace
{
// A stream buffer on the file's descriptor, which it then owns; null where none can be made.
std::unique_ptr<std::filebuf> BufferOn(CRegularFile& file, std::ios_base::openmode mode)
{
    auto buffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(file.Fd(), mode);
    if (!buffer->is_open())
        return nullptr;
    file.Release();
    return buffer;
}

// Closes the buffer as a file stream's close does; false where that fails, or none is open.
bool CloseBuffer(std::filebuf* buffer)
{
    return buffer && buffer->close() != nullptr;
}
} // namespace

TTextFileReader::TTextFileReader(unsigned int maxLineLength) : m_maxLineLength(maxLineLength) {}

TTextFileReader::~TTextFileReader() = default;

bool TTextFileReader::Open(const std::string& path)
{
    if (m_buffer && m_buffer->is_open())
    {
        m_stream.setstate(std::ios_base::failbit);
        return false;
    }
    // Linux would open a folder for reading and fail only on the first read, and a FIFO would hold
    // the reader until a writer comes.
    CRegularFile file(MapProgramPath(path).string(), O_RDONLY);
    std::unique_ptr<std::filebuf> buffer =
        file.IsOpen() ? BufferOn(file, std::ios_base::in | std::ios_base::binary) : nullptr;
    if (!buffer)
    {
        m_stream.setstate(std::ios_base::failbit);
        return false;
    }
    // Attached before the old buffer goes; attaching clears the stream's state, as an open does.
    m_stream.rdbuf(buffer.get());
    m_buffer = std::move(buffer);
    m_open = true;
    return true;
}

std::string TTextFileReader::ReadLine()
{
    std::string line;
    if (!m_stream.good())
    {
        m_stream.setstate(std::ios_base::failbit);
        return line;
    }
    const size_t limit = m_maxLineLength > 0 ? m_maxLineLength - 1 : 0;
    std::streambuf* buffer = m_stream.rdbuf();
    std::ios_base::iostate state = std::ios_base::goodbit;
    bool extracted = false;
    try
    {
        for (;;)
        {
            const int c = buffer->sgetc();
            if (c == std::char_traits<char>::eof())
            {
                state |= std::ios_base::eofbit;
                break;
            }
            if (c == '\n')
            {
                buffer->sbumpc();
                extracted = true;
                break;
            }
            if (c == '\r')
            {
                // The files come from Windows: CR LF ends a line, a lone CR is text.
                buffer->sbumpc();
                extracted = true;
                if (buffer->sgetc() == '\n')
                {
                    buffer->sbumpc();
                    break;
                }
                if (line.size() >= limit)
                {
                    state |= std::ios_base::failbit;
                    break;
                }
                line += '\r';
                continue;
            }
            if (line.size() >= limit)
            {
                state |= std::ios_base::failbit;
                break;
            }
            line += static_cast<char>(c);
            buffer->sbumpc();
            extracted = true;
        }
    }
    catch (...)
    {
        state |= std::ios_base::badbit;
    }
    if (!extracted)
        state |= std::ios_base::failbit;
    m_stream.setstate(state);

    if (const size_t nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    return line;
}

bool TTextFileReader::IsEof() const
{
    return m_stream.eof() || (m_open && m_stream.fail());
}

void TTextFileReader::Close()
{
    m_open = false;
    if (!CloseBuffer(m_buffer.get()))
        m_stream.setstate(std::ios_base::failbit);
}

TTextFileWriter::~TTextFileWriter() = default;

bool TTextFileWriter::Open(const std::string& path, std::ios_base::openmode mode)
{
    if (m_buffer && m_buffer->is_open())
    {
        m_stream.setstate(std::ios_base::failbit);
        return false;
    }
    // As a file stream opens for `mode`: appended to, or emptied.
    const int flags = O_WRONLY | O_CREAT | ((mode & std::ios_base::app) ? O_APPEND : O_TRUNC);
    CRegularFile file(MapProgramPath(path).string(), flags, 0666);
    std::unique_ptr<std::filebuf> buffer = file.IsOpen() ? BufferOn(file, mode) : nullptr;
    if (!buffer)
    {
        m_stream.setstate(std::ios_base::failbit);
        if (m_failure.empty())
            m_failure = file.IsOpen() ? std::generic_category().message(errno) : file.Failure();
        return false;
    }
    m_stream.rdbuf(buffer.get());
    m_buffer = std::move(buffer);
    m_open = true;
    return true;
}

void TTextFileWriter::WriteLine(const std::string& text)
{
    errno = 0;
    m_stream.seekp(0, std::ios_base::end);
    m_stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    m_stream.write("\r\n", 2);
    NoteFailure();
}

void TTextFileWriter::Close()
{
    m_open = false;
    errno = 0;
    if (!CloseBuffer(m_buffer.get()))
        m_stream.setstate(std::ios_base::failbit);
    NoteFailure();
}

void TTextFileWriter::NoteFailure()
{
    // The stream keeps no reason of its own; the system's is in errno right after the call.
    if (m_stream.fail() && m_failure.empty())
        m_failure = errno != 0 ? std::generic_category().message(errno) : "the stream failed";
}
