/*
 * Parses texts in Steam's key and value format and checks the tree that comes out, then the
 * library paths read from whole and damaged libraryfolders files. parseKeyValues gives the
 * top-level entries, each a value or a block with children. steamLibraryPaths goes from the text
 * straight to a list of paths, in file order and without repeats. Bad input is expected to give a
 * shorter list, not an error.
 */
#include "core/key_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kestrune;
using Paths = std::vector<std::string>;

namespace {

// libraryfolders.vdf as Steam writes it since 2021: numbered blocks with a path.
const char* const kCurrent = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/you/.local/share/Steam"
		"label"		""
		"contentid"		"7513584137851230128"
		"totalsize"		"0"
		"apps"
		{
			"228980"		"377736830"
		}
	}
	"1"
	{
		"path"		"/mnt/games/Steam Library"
		"label"		"games"
		"apps"
		{
			"238070"		"201326592"
		}
	}
}
)";

// The form before 2021: numbered values beside other keys.
const char* const kOlder = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1614000000"
	"ContentStatsID"		"-2940000000000000000"
	"1"		"/media/disk/SteamLibrary"
	"2"		"/home/you/more games"
}
)";

} // namespace

TEST(KeyValues, ReadsNestedBlocksQuotedAndBareTexts)
{
    // The comment runs to the line end, so the quoted words in it must not become a key and a
    // value. A bare text ends at a space or line end, and inner shows a block inside a block.
    const auto top = parseKeyValues("root { a \"one two\" b bare // comment \"not\" \"read\"\n inner { c d } }");
    // Stops the test on a wrong count, since the next line takes the first entry.
    ASSERT_EQ(top.size(), 1u);
    const KeyValue& root = top[0];
    EXPECT_TRUE(root.isBlock);
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.find("A")->value, "one two") << "keys match without regard to case";
    EXPECT_EQ(root.find("b")->value, "bare");
    const KeyValue* inner = root.find("inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->isBlock);
    EXPECT_EQ(inner->find("c")->value, "d");
    EXPECT_EQ(root.find("not"), nullptr);
}

TEST(KeyValues, LibraryPathsOfEachForm)
{
    struct Case {
        const char* what;
        std::string vdf;
        Paths paths;
    };
    // Under libraryfolders the numbered keys count, holding either a block with a path or the path
    // itself. In the row that expects only "/yes", "x" is not a number, "1" has no path and the
    // path of "2" is empty, while "3" is a plain value.
    const Case cases[] = {
        {"current form", kCurrent, {"/home/you/.local/share/Steam", "/mnt/games/Steam Library"}},
        {"older form", kOlder, {"/media/disk/SteamLibrary", "/home/you/more games"}},
        {"Windows paths with escaped backslashes",
         R"("libraryfolders" { "0" { "path" "C:\\Program Files (x86)\\Steam" } "1" { "path" "D:\\SteamLibrary" } })",
         {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
        {"escaped quotes and a condition", R"("libraryfolders" { "1" { "path" "/a \"b\"" [$LINUX] } })", {"/a \"b\""}},
        {"the same library twice", R"("libraryfolders" { "0" { "path" "/x" } "1" { "path" "/x" } })", {"/x"}},
        {"a key in another case, CR LF lines",
         "\"LIBRARYFOLDERS\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"/games\"\r\n\t}\r\n}\r\n",
         {"/games"}},
        {"not numbered, no path, an empty path",
         R"("libraryfolders" { "x" { "path" "/no" } "1" { "label" "l" } "2" { "path" "" } "3" "/yes" })",
         {"/yes"}},
        {"another file", R"("AppState" { "1" { "path" "/no" } })", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steamLibraryPaths(c.vdf), c.paths) << c.what;
}

TEST(KeyValues, DamagedFilesGiveWhatCouldBeRead)
{
    struct Case {
        const char* what;
        std::string vdf;
        Paths paths;
    };
    const std::string current = kCurrent;
    // A text without its closing quote keeps what was read, hence "/mnt/games/Steam " with its
    // last space. The 100,000 opening braces would exhaust the stack of a parser that called
    // itself for each level without a limit. The noise gives its length, 6, because it starts with
    // a zero byte that would otherwise end the string.
    const Case cases[] = {
        {"cut off in the second entry",
         current.substr(0, current.find("\"label\"\t\t\"games\"")),
         {"/home/you/.local/share/Steam", "/mnt/games/Steam Library"}},
        {"cut off inside a quoted text",
         current.substr(0, current.find("Library\"")),
         {"/home/you/.local/share/Steam", "/mnt/games/Steam "}},
        {"a stray closing brace first", "}\n" + current, {"/home/you/.local/share/Steam", "/mnt/games/Steam Library"}},
        {"a key without a value", R"("libraryfolders" { "1" { "path" } "2" { "path" "/b" } })", {"/b"}},
        {"braces only", "{{{{}}}}}}}{{", {}},
        {"nesting deeper than any file", std::string(100000, '{'), {}},
        {"binary noise", std::string("\0\xff\"\x01{\\", 6), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steamLibraryPaths(c.vdf), c.paths) << c.what;
}
