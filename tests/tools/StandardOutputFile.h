#pragma once
// Standard output goes to a file of its own while this captures it, to be read at any time. GoogleTest
// writes its failures there too: those that came meanwhile are written out with everything said
// around them when the capture ends, so that a failing test still says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

class StandardOutputFile
{
public:
    StandardOutputFile()
    {
        std::fflush(stdout);
        m_file = std::tmpfile();
        m_saved = ::dup(STDOUT_FILENO);
        if (m_file == nullptr || m_saved < 0 || ::dup2(::fileno(m_file), STDOUT_FILENO) < 0)
            ADD_FAILURE() << "standard output cannot be captured";
        m_failures = Failures();
    }
    ~StandardOutputFile()
    {
        if (m_saved >= 0)
            Take();
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    StandardOutputFile(const StandardOutputFile&) = delete;
    StandardOutputFile& operator=(const StandardOutputFile&) = delete;

    // Everything said so far.
    std::string Text() const
    {
        std::fflush(stdout);
        std::string text;
        char block[65536];
        for (ssize_t got; m_file != nullptr &&
                          (got = ::pread(::fileno(m_file), block, sizeof block, off_t(text.size()))) > 0;)
            text.append(block, std::size_t(got));
        return text;
    }
    // Ends the capture: everything said.
    std::string Take()
    {
        const std::string text = Text();
        if (m_saved < 0)
            return text;
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
        if (Failures() > m_failures)
            std::printf("Standard output while it was captured, failures included:\n%s\n", text.c_str());
        return text;
    }

private:
    static int Failures()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        int failures = 0;
        for (int i = 0; test != nullptr && i < test->result()->total_part_count(); ++i)
            failures += test->result()->GetTestPartResult(i).failed() ? 1 : 0;
        return failures;
    }

    std::FILE* m_file = nullptr;
    int m_saved = -1;
    int m_failures = 0;
};
