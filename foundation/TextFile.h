#pragma once
// A line reader with a maximum line length and a line writer that ends every line with CR LF.
// Both take program paths (Windows-1252, drive paths allowed) and pass bytes through unchanged, and
// open only a regular file, without waiting on whatever else stands there (CRegularFile).
#include <fstream>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

class TTextFileReader
{
public:
    // The maximum counts the terminator, as a line buffer would: 1000 gives lines of up to 999.
    explicit TTextFileReader(unsigned int maxLineLength);
    virtual ~TTextFileReader();
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;

    // Fails on a missing file, anything but a regular file, or a reader that is already open (its
    // stream then fails).
    bool Open(const std::string& path);

    // The next line without its line end (LF or CR LF), cut at a NUL byte. A line longer than the
    // maximum gives its first characters and fails the stream: every later read is empty.
    std::string ReadLine();

    // True once a read has met the end of the file, or once the open stream has failed, so that
    // read-until-end loops stop on an over-long line too.
    bool IsEof() const;

    void Close();

private:
    // The stream reads through the buffer; a buffer closed stays until the next open replaces it.
    std::unique_ptr<std::filebuf> m_buffer;
    std::istream m_stream{nullptr};
    unsigned int m_maxLineLength;
    bool m_open = false;
};

class TTextFileWriter
{
public:
    TTextFileWriter() = default;
    virtual ~TTextFileWriter();
    TTextFileWriter(const TTextFileWriter&) = delete;
    TTextFileWriter& operator=(const TTextFileWriter&) = delete;

    // The mode is the stream's own: the users give out|trunc|binary, or out|app|binary.
    bool Open(const std::string& path, std::ios_base::openmode mode);

    // Appends the text and CR LF at the end of the file; nothing once the stream has failed.
    void WriteLine(const std::string& text);

    // The stream's fail or bad state, for callers that must know whether writing worked.
    bool Fail() const { return m_stream.fail(); }
    // Why the stream first failed, as the system told it; empty while it has not failed.
    const std::string& FailureReason() const { return m_failure; }

    void Close();

private:
    // Keeps the reason of a failure the last operation brought; errno was cleared before it.
    void NoteFailure();

    bool m_open = false;
    std::string m_failure;
    std::unique_ptr<std::filebuf> m_buffer;
    std::ostream m_stream{nullptr};
};
