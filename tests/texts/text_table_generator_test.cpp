// The build's text table generator, run on a copy of the data with one fault at a time.
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

// Reads in binary so that CR and code page bytes stay as written. A missing file gives an empty
// string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class TextTableGeneratorTest : public ::testing::Test
{
protected:
    // Each test gets a fresh temporary folder with its own copy of the data, so edits never reach
    // the build's data. The out folder is not made here, so the intact run needs the generator to
    // create it.
    void SetUp() override
    {
        m_root = MakeTemporaryFolder("scribent-texts-");
        ASSERT_FALSE(m_root.empty());
        fs::copy(SCRIBENT_TEXT_DATA, m_root / "data");
        m_output = m_root / "out" / "TextTableData.cpp";
    }

    void TearDown() override { fs::remove_all(m_root); }

    // Runs the generator; returns its exit status and keeps what it printed.
    int Generate()
    {
        // Single quotes guard the paths for the shell. 2>&1 sends the generator's error output
        // into the pipe, so m_messages holds its diagnostics.
        const std::string command = std::string("'") + SCRIBENT_TEXT_TABLE_GENERATOR + "' '" +
                                    (m_root / "data").string() + "' '" + m_output.string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        m_messages.clear();
        char buffer[512];
        // fgets reads at most 511 characters per call; longer lines arrive in pieces but are
        // joined back in order.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            m_messages += buffer;
        const int status = pclose(pipe);
        // A generator killed by a signal gives -1, so it can pass neither as success (0) nor as
        // the expected failure (1).
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Rewrites the lines of one data file.
    void Edit(const std::string& table, const std::function<void(std::vector<std::string>&)>& edit)
    {
        const fs::path path = m_root / "data" / (table + ".txt");
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(path));
        // getline drops each '\n' but keeps any '\r'. The rewrite ends every line with '\n', so
        // the file ends with a newline.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        edit(lines);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
    }

    fs::path m_root;
    fs::path m_output;
    std::string m_messages;
};

TEST_F(TextTableGeneratorTest, WritesWindows1252ArraysFromIntactData)
{
    ASSERT_EQ(Generate(), 0) << m_messages;
    const std::string source = ReadFile(m_output);
    // Octal escapes: "ç" (E7) cannot take the "a" after it, as a hexadecimal escape would.
    EXPECT_NE(source.find("\"Fran\\347ais\"sv"), std::string::npos);
    // The "\n\r" pair inside text 162 must come out as the octal escapes \012\015.
    EXPECT_NE(source.find("\"Insert USB stick with the install files\\012\\015for"), std::string::npos);
    EXPECT_EQ(source.find("Fran\xC3\xA7"), std::string::npos) << "UTF-8 must not reach the tables";
}

TEST_F(TextTableGeneratorTest, FailsOnFaultyDataAndLeavesNoTables)
{
    struct Case
    {
        const char* what;
        const char* table;
        std::function<void(std::vector<std::string>&)> edit; // none: the file is removed
        const char* message;
    };
    const Case cases[] = {
        {"character outside the code page", "en", [](auto& lines) { lines[1] = "1\tLanguage \xE2\x98\x83"; },
         "does not encode in Windows-1252"},
        {"Latin-1 byte instead of UTF-8", "fr",
         [](auto& lines)
         {
             // The literal is split so the \xE7 escape ends before "ais". A lone E7 byte is not
             // valid UTF-8, so it is reported as not encoding.
             lines[86] = "86\tFran\xE7"
                         "ais";
         },
         "does not encode in Windows-1252"},
        {"control character", "dk", [](auto& lines) { lines[2] = "2\tIndstil\x01linger"; },
         "control character"},
        {"undefined byte of the code page", "se",
         [](auto& lines)
         {
             // Split for the same reason. The inserted bytes are valid UTF-8 for a character the
             // code page has no place for, and it is reported as a control character.
             lines[3] = "3\tA\xC2\x81"
                        "B";
         },
         "control character"},
        {"missing id", "dk", [](auto& lines) { lines.erase(lines.begin() + 5); }, "text id 5 is missing"},
        {"repeated id", "se", [](auto& lines) { lines.push_back("7\tSearch"); }, "text id 7 is repeated"},
        {"id beyond the table", "common", [](auto& lines) { lines.push_back("660\tToo far"); },
         "text id 660 is outside this table"},
        {"language id in the common table", "common", [](auto& lines) { lines[0] = "576\t"; },
         "text id 576 is outside this table"},
        {"line without a TAB", "it", [](auto& lines) { lines[12] = "12 Cartridge"; }, "malformed line"},
        {"id with a sign", "nl", [](auto& lines) { lines[12] = "+12\tCartridge"; }, "malformed line"},
        {"blank line", "de", [](auto& lines) { lines.insert(lines.begin() + 3, ""); }, "malformed line"},
        {"unknown escape", "nl", [](auto& lines) { lines[13] = "13\tA\\tB"; }, "unknown escape"},
        {"raw carriage return", "sp", [](auto& lines) { lines[14] = "14\tA\rB"; }, "a TAB or CR"},
        {"second TAB", "sp", [](auto& lines) { lines[14] = "14\tA\tB"; }, "a TAB or CR"},
        {"pending marker in the English table", "en", [](auto& lines) { lines[20] = "20\t@english"; },
         "not a marker"},
        {"unknown marker", "de", [](auto& lines) { lines[20] = "20\t@german"; }, "not a marker"},
        {"missing table", "en-type1", nullptr, "cannot read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh data for every case, so each run carries exactly one fault.
        fs::remove_all(m_root / "data");
        fs::copy(SCRIBENT_TEXT_DATA, m_root / "data");
        if (c.edit)
            Edit(c.table, c.edit);
        else
            fs::remove(m_root / "data" / (std::string(c.table) + ".txt"));
        // Tables of an earlier run must not survive a failed one.
        fs::create_directories(m_output.parent_path());
        std::ofstream(m_output) << "earlier tables";

        // Exit status 1 in particular, and the message must name both the fault and the faulty
        // table's file.
        EXPECT_EQ(Generate(), 1);
        EXPECT_NE(m_messages.find(c.message), std::string::npos) << m_messages;
        EXPECT_NE(m_messages.find(std::string(c.table) + ".txt"), std::string::npos) << m_messages;
        EXPECT_FALSE(fs::exists(m_output));
    }
}
} // namespace
