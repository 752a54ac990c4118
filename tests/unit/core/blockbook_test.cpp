#include "base/core/blockbook.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A section block as the profile functions hand it over.
std::string Section(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += l + '\0';
    return s + '\0';
}

BlockSection View(const std::string &s)
{
    return BlockSection{s.data(), s.size()};
}

} // namespace

TEST(BlockBook, MatchesByTypeAndDottedPrefix)
{
    const std::string addresses = Section({"bob@h.test=1", "Eve@Evil.Test=1", "ann@x=0", "joe@y=2"});
    const std::string ips = Section({"10.1.2.3=1", "192.0.2.9 = 1"});
    const std::string domains = Section({"10.1=1", "172.16.5=1", "192.168=0", "10.1.2.3=1"});
    const BlockBook book{View(addresses), View(ips), View(domains)};
    struct Case {
        const char *text;
        int type;
        int blocked;
    } cases[] = {
        {"bob@h.test", BLOCK_ADDRESS, 1},
        {"eve@evil.test", BLOCK_ADDRESS, 1}, // keys match without regard to case
        {"ann@x", BLOCK_ADDRESS, 0},         // unblocked
        {"joe@y", BLOCK_ADDRESS, 0},         // any value but 1
        {"bob@h", BLOCK_ADDRESS, 0},
        {"10.1.2.3", BLOCK_IP, 1},
        {"192.0.2.9", BLOCK_IP, 1}, // blanks around key and value
        {"10.1.9.9", BLOCK_IP, 1},  // by domain 10.1
        {"10.12.0.1", BLOCK_IP, 0}, // 10.1 is no prefix of 10.12
        {"172.16.5.200", BLOCK_IP, 1},
        {"172.16.50.1", BLOCK_IP, 0},
        {"192.168.1.1", BLOCK_IP, 0},
        {"10.1.2.3", BLOCK_DOMAIN, 1}, // blocked by the shorter 10.1
        {"10.2.2.3", BLOCK_DOMAIN, 0},
        {"bob@h.test", BLOCK_IP, 0}, // sections are kept apart
        {"10.1.2.3", BLOCK_ADDRESS, 0},
        {"10.1.2.3", 0, 0},
        {"10.1.2.3", 4, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.blocked, IsAddressBlocked(c.text, c.type, book)) << c.text << " type " << c.type;
}

TEST(BlockBook, DomainEntryDoesNotBlockTheFullTextAndCallerTextStays)
{
    const std::string domains = Section({"10.1.2.3=1"});
    const std::string ips = Section({"10.1.2.3=1"});
    char text[] = "10.1.2.3";
    EXPECT_EQ(0, IsAddressBlocked(text, BLOCK_IP, BlockBook{{}, {}, View(domains)}));
    EXPECT_EQ(0, IsAddressBlocked(text, BLOCK_DOMAIN, BlockBook{{}, {}, View(domains)}));
    EXPECT_EQ(1, IsAddressBlocked(text, BLOCK_IP, BlockBook{{}, View(ips), {}}));
    EXPECT_STREQ("10.1.2.3", text);
}

TEST(BlockBook, SectionEdgeCases)
{
    struct Case {
        std::string block;
        const char *key;
        bool blocked;
    } cases[] = {
        {Section({"a=0", "a=1"}), "a", false}, // the first entry of a key counts
        {Section({"noequals", "a=1"}), "noequals", false},
        {Section({"a=01"}), "a", true},  // read as a number
        {Section({"a=1x"}), "a", true},
        {Section({"a=11"}), "a", false},
        {Section({"a="}), "a", false},
        {Section({"=1"}), "", true},
        {Section({}), "a", false},
        {std::string("a=1", 3), "a", true}, // no final NULs: stays inside the block
        {std::string("b=1\0a=1", 7), "a", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.blocked, BlockSectionBlocks(View(c.block), c.key)) << c.key;
    EXPECT_FALSE(BlockSectionBlocks(BlockSection{nullptr, 0}, "a"));
}

TEST(RequestLog, LineFormat)
{
    LogTime t{2026, 3, 7, 9, 5, 1};
    EXPECT_EQ("03/07/26 09:05:01 - bob@h.test (Bob B.) - hello there\r\n",
              FormatLogLine(t, "bob@h.test", "Bob B.", "hello there"));
    EXPECT_EQ("03/07/26 09:05:01 - bob@h.test - \r\n", FormatLogLine(t, "bob@h.test", "", ""));
    LogTime late{1999, 12, 31, 23, 59, 59};
    EXPECT_EQ("12/31/99 23:59:59 - a@b - s\r\n", FormatLogLine(late, "a@b", nullptr, "s"));
    // A peer's line ends cannot forge further log lines.
    EXPECT_EQ("12/31/99 23:59:59 - a@b  x (h h) - s  fake\r\n", FormatLogLine(late, "a@b\r\nx", "h\th", "s\r\nfake"));
}

TEST(FileTexts, AppendedLines)
{
    EXPECT_EQ("bob@h,L\tBob\r\n", FormatFileLine("bob@h,L", "Bob"));
    EXPECT_EQ("bob@h,L\r\n", FormatFileLine("bob@h,L", ""));
    EXPECT_EQ("bob@h,L\r\n", FormatFileLine("bob@h,L", nullptr));
    // A peer's handle cannot add a line or a field to the book.
    EXPECT_EQ("bob@h,L\tB b  x@y,D\r\n", FormatFileLine("bob@h,L", "B\tb\r\nx@y,D"));
}

TEST(FileTexts, ControlCharactersReplacedAndUnsafeAddressesRefused)
{
    struct Case {
        const char *text;
        FileText kind;
        bool ok;
        const char *after;
    } cases[] = {
        {"plain text", FileText::Plain, true, "plain text"},
        {"a\tb\r\nc\x7f\x01", FileText::Plain, true, "a b  c  "},
        {"a,b=[c]", FileText::Plain, true, "a,b=[c]"},
        {"bob@h.test", FileText::Address, true, "bob@h.test"},
        {"bob@h\x1b.test", FileText::Address, true, "bob@h .test"},
        {"bob@h\t.test", FileText::Address, false, "bob@h\t.test"},
        {"bob,x@h", FileText::Address, false, "bob,x@h"},
        {"bob=1@h", FileText::Address, false, "bob=1@h"},
        {"[bob]@h", FileText::Address, false, "[bob]@h"},
        {"\xe9t\xe9@h", FileText::Address, true, "\xe9t\xe9@h"}, // high characters stay
    };
    for (const Case &c : cases) {
        char buf[64];
        std::strcpy(buf, c.text);
        EXPECT_EQ(c.ok, SanitizeFileText(buf, c.kind)) << c.text;
        EXPECT_STREQ(c.after, buf) << c.text;
    }
}
