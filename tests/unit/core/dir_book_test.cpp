/*
 * Checks how the text of an address book becomes entries and goes back to text, working on strings
 * in memory. A line holds an address, one separator character, a mark and, after a TAB, an
 * optional name. Parse passes a string with its length to the parser, and Show flattens the
 * entries so that whole lists compare in one step. The later tests build or edit entries and
 * format them, and some parse the result again, so reader and writer have to agree.
 */
#include "directory/core/book.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<BookEntry> Parse(const std::string &file)
{
    return ParseBook(file.data(), file.size());
}

// Entries as "address|mark|name" for compact comparison.
std::vector<std::string> Show(const std::vector<BookEntry> &entries)
{
    std::vector<std::string> out;
    for (const BookEntry &e : entries)
        out.push_back(std::string(e.address) + "|" + char(e.mark) + "|" + e.name);
    return out;
}

} // namespace

TEST(BookFile, ReadingRules)
{
    using V = std::vector<std::string>;
    // The mark is the last character before the first TAB or the line end, and the address ends
    // two characters before that point, whatever the separator is: "ann@x;Q" gives ann@x and Q.
    // Fewer than two characters there, or a TAB with an empty name behind it, drops the line.
    struct Case {
        const char *what;
        std::string file;
        V expect;
    } cases[] = {
        {"CR LF", "bob@h.test,D\r\nann@x,L\tAnn\r\n", {"bob@h.test|D|", "ann@x|L|Ann"}},
        {"LF only", "bob@h.test,D\nann@x,L\tAnn\n", {"bob@h.test|D|", "ann@x|L|Ann"}},
        {"CR only", "bob@h.test,D\rann@x,L\tAnn\r", {"bob@h.test|D|", "ann@x|L|Ann"}},
        {"no final line end", "bob@h.test,D", {"bob@h.test|D|"}},
        {"empty lines", "\r\n\r\n\n\rbob@h,L\r\n\r\n", {"bob@h|L|"}},
        {"two TABs", "ann@x,L\tAnn\tignored\tmore\r\n", {"ann@x|L|Ann"}},
        {"too short", "D\r\n,\r\nX\tname\r\nok@h,D\r\n", {"ok@h|D|"}},
        {"two characters", ",D\r\n", {"|D|"}},
        {"TAB without a name", "ann@x,L\t\r\nbob@y,D\t\tname\r\n", V{}},
        {"mark as found", "ann@x;Q\r\n", {"ann@x|Q|"}},
        {"empty file", "", V{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expect, Show(Parse(c.file))) << c.what;
}

TEST(BookFile, LongFieldsAreCutAndNulBytesDoNotEscape)
{
    std::string addr(300, 'a'), name(50, 'n');
    auto entries = Parse(addr + ",D\t" + name + "\r\n");
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(std::string(199, 'a'), entries[0].address);
    EXPECT_EQ('D', entries[0].mark); // the mark of the full line, not of the cut address
    EXPECT_EQ(std::string(30, 'n'), entries[0].name);
    // The explicit length keeps both NULs in the string; 15 stops after the last CR, which ends
    // the line by itself.
    entries = Parse(std::string("a\0b@h,L\r\nc@d,\0\r\n", 15));
    ASSERT_EQ(2u, entries.size());
    EXPECT_STREQ("a", entries[0].address);
    EXPECT_EQ(0, entries[1].mark);
    EXPECT_EQ("c@d, \r\n", FormatBookLine(entries[1])); // written back as a whole line
}

TEST(BookFile, WritingKeepsMarksNamesAndSortsByShownText)
{
    std::vector<BookEntry> list = Parse("zed@h,D\r\nann@x,L\tBob\r\nAlice@y,D\tcarol\r\nbert@z,L\r\n");
    SortBook(&list);
    // Shown texts: bert@z, Bob, carol, zed@h, compared without regard to case.
    EXPECT_EQ((std::vector<std::string>{"bert@z|L|", "ann@x|L|Bob", "Alice@y|D|carol", "zed@h|D|"}), Show(list));
    list.erase(list.begin() + 1); // Remove rewrites the file from the list
    EXPECT_EQ("bert@z,L\r\nAlice@y,D\tcarol\r\nzed@h,D\r\n", FormatBook(list));
    EXPECT_EQ(Show(list), Show(Parse(FormatBook(list))));

    // Added entries: the line that is appended, and the entry the list shows.
    EXPECT_EQ("new@h,D", BookLineText("new@h", true));
    EXPECT_EQ("new@h,L", BookLineText("new@h", false));
    BookEntry e = MakeBookEntry("new@h", "", false);
    EXPECT_STREQ("new@h", BookEntryText(e));
    EXPECT_EQ("new@h,L\r\n", FormatBookLine(e));
    e = MakeBookEntry("new@h", "Newt", true);
    EXPECT_STREQ("Newt", BookEntryText(e));
    EXPECT_EQ("new@h,D\tNewt\r\n", FormatBookLine(e));
}

TEST(BookFile, ControlCharactersCannotSplitAWrittenEntry)
{
    BookEntry e = MakeBookEntry("a\tb@h\r\n", "x\ty\nz", true);
    std::string line = FormatBookLine(e);
    // One control character becomes one space, so the CR LF after the address turns into two
    // spaces before the comma.
    EXPECT_EQ("a b@h  ,D\tx y z\r\n", line);
    EXPECT_EQ(1u, Parse(line).size());
}
