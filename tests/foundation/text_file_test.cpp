/*
 * Checks TextFile's line reader and writer against files that the fixture writes and reads back as
 * raw bytes on a temporary drive reached as "d:". The reader is built with a maximum line size,
 * opened, read with ReadLine until IsEof, and closed or dropped. The writer is opened with stream
 * flags, given whole lines, and closed explicitly or by its destructor. The cases cover line ends,
 * an open last line, overlong lines, failing or repeated opens, paths in the program's code page,
 * and places where something other than a regular file stands.
 */
#include "foundation/TextFile.h"

#include "tests/tools/HangWatch.h"
#include "tests/tools/NoRegularFile.h"
#include "tests/tools/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class TextFile : public TempDrivesTest
{
protected:
    std::string ReadFile(const std::string& rest) const
    {
        std::ifstream in(OnDrive(rest), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads as the program's users do: until IsEof, with a guard against a reader that never ends.
    static std::vector<std::string> ReadAll(TTextFileReader& reader)
    {
        std::vector<std::string> lines;
        // The cap of 100 lines ends the loop when IsEof never turns true, as it does for a reader
        // whose Open failed. A fault then shows as a wrong list of lines instead of a hang.
        while (!reader.IsEof() && lines.size() < 100)
            lines.push_back(reader.ReadLine());
        return lines;
    }
};
} // namespace

TEST_F(TextFile, ReaderGivesLinesWithoutTheirEndsAndReportsTheEnd)
{
    const struct
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines; // read until IsEof
    } cases[] = {
        {"CR LF, last line open", "abc\r\n\r\nd", {"abc", "", "d"}},
        {"LF, last line open", "abc\n\nd", {"abc", "", "d"}},
        {"CR LF, last line ended", "abc\r\n\r\nd\r\n", {"abc", "", "d", ""}},
        {"empty file", "", {""}},
        {"lone CR is text", "a\rb\r\n", {"a\rb", ""}},
        {"NUL cuts the line", std::string("ab\0cd\r\nef", 9), {"ab", "ef"}},
        {"bytes unchanged", "\xE9t\xE9 \x80\t\r\n", {"\xE9t\xE9 \x80\t", ""}},
    };
    // Each case rewrites the same file and opens a fresh reader with a maximum of 1000, far above
    // any line here, so only the line ends decide the result. "NUL cuts the line" is 9 bytes (a b
    // NUL c d CR LF e f) and loses "cd" after the NUL.
    for (const auto& c : cases)
    {
        WriteFile("lines.txt", c.bytes);
        TTextFileReader reader(1000);
        ASSERT_TRUE(reader.Open("d:/lines.txt")) << c.name;
        EXPECT_EQ(ReadAll(reader), c.lines) << c.name;
    }
}

TEST_F(TextFile, ReaderIsAtTheEndRightAfterAnOpenLastLine)
{
    WriteFile("three.txt", "abc\r\n\r\nd");
    TTextFileReader reader(1000);
    ASSERT_TRUE(reader.Open("d:/three.txt"));
    EXPECT_EQ(reader.ReadLine(), "abc");
    EXPECT_EQ(reader.ReadLine(), "");
    // The empty second line is not yet the end: IsEof turns true only once a read has used up the
    // last bytes, here right after "d", which has no line end.
    EXPECT_FALSE(reader.IsEof());
    EXPECT_EQ(reader.ReadLine(), "d");
    EXPECT_TRUE(reader.IsEof());
    // Reads past the end keep giving an empty line.
    EXPECT_EQ(reader.ReadLine(), "");
}

TEST_F(TextFile, ReaderTakesLinesUpToOneLessThanTheMaximum)
{
    // 999 characters plus the terminator fill a maximum of 1000 exactly, and both CR LF and a lone
    // LF end a line.
    const std::string longest(999, 'x');
    WriteFile("fits.txt", longest + "\r\n" + longest + "\nnext");
    TTextFileReader fits(1000);
    ASSERT_TRUE(fits.Open("d:/fits.txt"));
    EXPECT_EQ(ReadAll(fits), (std::vector<std::string>{longest, longest, "next"}));

    // One character more fails the line; the reader then ends instead of giving empty lines forever.
    WriteFile("long.txt", std::string(1000, 'y') + "\r\nafter\r\n");
    TTextFileReader tooLong(1000);
    ASSERT_TRUE(tooLong.Open("d:/long.txt"));
    EXPECT_FALSE(tooLong.IsEof());
    // A line of 1000 yields its first 999 characters, and that failed line ends the reader, so
    // "after" is never given.
    EXPECT_EQ(tooLong.ReadLine(), std::string(999, 'y'));
    EXPECT_TRUE(tooLong.IsEof());
    EXPECT_EQ(tooLong.ReadLine(), "");
    EXPECT_EQ(tooLong.ReadLine(), "");
}

TEST_F(TextFile, ReaderOpensOnlyAnExistingFileOnce)
{
    fs::create_directories(OnDrive("data"));
    WriteFile("caf\xC3\xA9.txt", "one\r\n");

    TTextFileReader missing(1000);
    EXPECT_FALSE(missing.Open("d:/missing.txt"));
    // A reader whose Open failed gives empty lines yet never reports the end, which is why ReadAll
    // has its cap.
    EXPECT_EQ(missing.ReadLine(), "");
    EXPECT_FALSE(missing.IsEof());

    TTextFileReader folder(1000);
    EXPECT_FALSE(folder.Open("d:/data"));

    TTextFileReader reader(1000);
    // The single byte \xE9 in the program's path reaches the file stored under the two UTF-8 bytes
    // \xC3\xA9, and backslashes work as separators as well.
    ASSERT_TRUE(reader.Open("d:\\caf\xE9.txt")); // a program path in the program's code page
    // An open reader refuses a second Open until Close.
    EXPECT_FALSE(reader.Open("d:\\caf\xE9.txt"));
    reader.Close();
    ASSERT_TRUE(reader.Open("d:\\caf\xE9.txt")) << "a closed reader opens again";
    EXPECT_EQ(reader.ReadLine(), "one");
}

TEST_F(TextFile, WriterEndsEveryLineWithCrLfAtTheEndOfTheFile)
{
    WriteFile("out.txt", "old content that truncation removes");
    TTextFileWriter single;
    ASSERT_TRUE(single.Open("d:/out.txt", std::ios::out | std::ios::trunc | std::ios::binary));
    single.WriteLine("abcde");
    single.Close();
    EXPECT_EQ(ReadFile("out.txt"), "abcde\r\n");

    {
        TTextFileWriter writer;
        ASSERT_TRUE(writer.Open("d:/out.txt", std::ios::out | std::ios::trunc | std::ios::binary));
        writer.WriteLine("abcde");
        writer.WriteLine("x\ny\xE9"); // no translation of what the text holds
        EXPECT_FALSE(writer.Fail());
    } // the destructor closes
    EXPECT_EQ(ReadFile("out.txt"), "abcde\r\nx\ny\xE9\r\n");

    TTextFileWriter appender;
    ASSERT_TRUE(appender.Open("d:/out.txt", std::ios::out | std::ios::app | std::ios::binary));
    // Appending an empty line adds only CR LF after what is there.
    appender.WriteLine("");
    appender.Close();
    EXPECT_EQ(ReadFile("out.txt"), "abcde\r\nx\ny\xE9\r\n\r\n");
}

TEST_F(TextFile, WriterThatCannotOpenWritesNothing)
{
    TTextFileWriter writer;
    EXPECT_FALSE(
        writer.Open("d:/no/such/folder/out.txt", std::ios::out | std::ios::trunc | std::ios::binary));
    // The parent folders are missing, so the open fails and the writer stays failed; its later
    // WriteLine creates nothing.
    EXPECT_TRUE(writer.Fail());
    writer.WriteLine("lost");
    EXPECT_FALSE(fs::exists(OnDrive("no")));

    TTextFileWriter neverOpened;
    // A writer that was never opened also reports failure once it is written to.
    neverOpened.WriteLine("lost");
    EXPECT_TRUE(neverOpened.Fail());
}

// The program's own files (the history, the settings and their temporary files): something else in
// their place is neither read nor written, and never waited on (a FIFO without its other end).
TEST_F(TextFile, NeitherOpensSomethingElseThanARegularFileNorWaitsOnIt)
{
    for (const CNoRegularFile& kind : NoRegularFiles())
    {
        SCOPED_TRACE(kind.name);
        const fs::path path = OnDrive("history.zel");
        // Clears what the previous kind left, so each kind starts from an empty place.
        fs::remove_all(path);
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(kind.make(path));
        TTextFileReader reader(1000);
        // UnlessHung bounds the open, so a FIFO without its other end cannot block the test
        // forever.
        EXPECT_FALSE(UnlessHung("the reader's open", [&] { return reader.Open("d:/history.zel"); }));
        EXPECT_EQ(reader.ReadLine(), "");
        TTextFileWriter writer;
        EXPECT_FALSE(UnlessHung(
            "the writer's open",
            [&] { return writer.Open("d:/history.zel", std::ios::out | std::ios::app | std::ios::binary); }));
        EXPECT_TRUE(writer.Fail());
        EXPECT_EQ(writer.FailureReason(), "it is no regular file but " + kind.name);
        // Neither open replaced or removed what stands at the path.
        EXPECT_EQ(fs::status(path).type(), kind.type);
    }
}

TEST_F(TextFile, WrittenLinesReadBack)
{
    const std::vector<std::string> lines = {"Key = value", "", "Clinic\t\xC6\xD8\xC5"};
    {
        TTextFileWriter writer;
        ASSERT_TRUE(writer.Open("d:/settings.zel", std::ios::out | std::ios::trunc | std::ios::binary));
        for (const auto& line : lines)
            writer.WriteLine(line);
    }
    TTextFileReader reader(1000);
    ASSERT_TRUE(reader.Open("d:/settings.zel"));
    std::vector<std::string> read = ReadAll(reader);
    // The last written line ends with CR LF, so reading gives one more, empty line before the end.
    ASSERT_EQ(read.size(), lines.size() + 1);
    EXPECT_EQ(read.back(), ""); // the read that meets the end
    read.pop_back();
    EXPECT_EQ(read, lines);
}
