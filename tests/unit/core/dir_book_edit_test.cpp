/*
 * Checks the removal of one entry from an address book held as text. The file is taken apart into
 * lines, one line that matches the entry is left out, and the rest is written back with entries
 * sorted first, other lines after them, and CR LF after each. Whether a line was removed comes
 * back through found.
 */
#include "directory/core/book_edit.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Remove(const std::string &file, const BookEntry &gone, bool *found)
{
    return RemoveBookLine(file.data(), file.size(), gone, found);
}

TEST(BookEdit, RemovesOnlyTheChosenLineAndSortsTheRest)
{
    std::string file = "zed@b.c,D\tZed\r\n"
                       "amy@a.b,L\r\n"
                       "bob@x.y,D\tbob\r\n";
    bool found = false;
    std::string out = Remove(file, MakeBookEntry("zed@b.c", "Zed", true), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ("amy@a.b,L\r\nbob@x.y,D\tbob\r\n", out);
}

TEST(BookEdit, KeepsLinesThatAreNoEntryAndMixedLineEnds)
{
    // A short line and one whose TAB has no name are no entries here, but
    // they are the user's bytes: they stay, after the entries.
    std::string file = "x\r"
                       "carl@c.d,L\tCarl\n"
                       "dora@d.e,L\t\r\n"
                       "amy@a.b,D\tAmy\tnote\r";
    bool found = false;
    std::string out = Remove(file, MakeBookEntry("carl@c.d", "Carl", false), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ("amy@a.b,D\tAmy\tnote\r\nx\r\ndora@d.e,L\t\r\n", out);
}

// The flag true stands for the mark D and false for L. Of D, L, D only one D goes, and an L with
// the same address is no match.
TEST(BookEdit, DuplicatesLoseOneCopyAndMarksMustMatch)
{
    std::string file = "amy@a.b,D\r\namy@a.b,L\r\namy@a.b,D\r\n";
    bool found = false;
    std::string out = Remove(file, MakeBookEntry("amy@a.b", "", true), &found);
    EXPECT_TRUE(found);
    EXPECT_EQ("amy@a.b,L\r\namy@a.b,D\r\n", out);

    out = Remove("amy@a.b,L\r\n", MakeBookEntry("amy@a.b", "", true), &found);
    EXPECT_FALSE(found);
    EXPECT_EQ("amy@a.b,L\r\n", out);
}

TEST(BookEdit, EmptyFileRemovesNothing)
{
    // Starts as true to show that the call itself clears it.
    bool found = true;
    EXPECT_EQ("", RemoveBookLine(nullptr, 0, MakeBookEntry("a@b", "", true), &found));
    EXPECT_FALSE(found);
}

} // namespace
