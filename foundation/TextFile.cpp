#include "foundation/TextFile.h"

#include "platform/Drives.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

TTextFileReader::TTextFileReader(unsigned int maxLineLength) : m_maxLineLength(maxLineLength) {}

TTextFileReader::~TTextFileReader()
{
    if (m_open)
        m_stream.close();
}

bool TTextFileReader::Open(const std::string& path)
{
    const std::filesystem::path file = MapProgramPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(file, error))
    {
        // Linux opens a folder for reading and fails only on the first read.
        m_stream.setstate(std::ios_base::failbit);
        return false;
    }
    m_stream.open(file, std::ios_base::in | std::ios_base::binary);
    if (!m_stream.good())
        return false;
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
    m_stream.close();
}

TTextFileWriter::~TTextFileWriter()
{
    if (m_open)
        m_stream.close();
}

bool TTextFileWriter::Open(const std::string& path, std::ios_base::openmode mode)
{
    const auto mapped = MapProgramPath(path);
    errno = 0;
    m_stream.open(mapped, mode);
    if (!m_stream.good())
    {
        NoteFailure();
        return false;
    }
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
    m_stream.close();
    NoteFailure();
}

void TTextFileWriter::NoteFailure()
{
    // The stream keeps no reason of its own; the system's is in errno right after the call.
    if (m_stream.fail() && m_failure.empty())
        m_failure = errno != 0 ? std::generic_category().message(errno) : "the stream failed";
}
