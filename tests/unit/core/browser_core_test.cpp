// The DDE texts of browser control, the mirvak: links and the launch rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/core/browser_core.h"

namespace {

TEST(BrowserItems, OpenUrlItemQuotesTheUrlAndCutsItTo259)
{
    char item[400];
    size_t n = BuildOpenUrlItem("http://example.com/a.htm", item, sizeof(item));
    EXPECT_STREQ("\"http://example.com/a.htm\",\"\",-1,0,\"\",\"\",\"\"", item);
    EXPECT_EQ(std::strlen(item), n);

    std::string longUrl = "http://example.com/" + std::string(400, 'x');
    BuildOpenUrlItem(longUrl.c_str(), item, sizeof(item));
    std::string expected = "\"" + longUrl.substr(0, 259) + "\",\"\",-1,0,\"\",\"\",\"\"";
    EXPECT_EQ(expected, item);

    // A buffer too small for the item still ends with NUL inside it.
    char tiny[8];
    BuildOpenUrlItem("http://example.com/", tiny, sizeof(tiny));
    EXPECT_EQ(7u, std::strlen(tiny));
}

TEST(BrowserItems, OpenUrlItemRefusesAQuoteRatherThanLetItEndTheField)
{
    char item[400] = "stale";
    EXPECT_EQ(0u, BuildOpenUrlItem("http://x/\",\"C:\\evil.htm", item, sizeof(item)));
    EXPECT_STREQ("", item);
    // A quote behind the 259 characters kept is cut off with them.
    std::string kept = "http://example.com/" + std::string(240, 'x');
    EXPECT_NE(0u, BuildOpenUrlItem((kept + "\"").c_str(), item, sizeof(item)));
    EXPECT_EQ("\"" + kept + "\",\"\",-1,0,\"\",\"\",\"\"", std::string(item));
}

TEST(BrowserItems, PeerUrlsAreWebAddressesOfPrintableCharacters)
{
    struct Case {
        const char *url;
        bool safe;
    } cases[] = {
        {"http://a.example/", true},
        {"HTTPS://a.example/x?y=1&z=%22", true},
        {"https://", true},
        {"http:/a.example/", false},
        {"http", false},
        {"", false},
        {"ftp://a.example/", false},
        {"javascript:alert(1)", false},
        {"file:///c:/windows/win.ini", false},
        {"mirvak:conference:x@y", false},
        {"http://a.example/\",\"C:\\evil.htm", false},
        {"http://a.example/it's", false},
        {"http://a.example/ x", false},
        {"http://a.example/\tx", false},
        {"http://a.example/\x7f", false},
        {"http://a.example/\xe9", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.safe, IsSafePeerUrl(c.url)) << c.url;
    EXPECT_FALSE(IsSafePeerUrl(nullptr));
}

TEST(BrowserItems, PeerUrlsShowTheHostTheyOpen)
{
    struct Case {
        const char *url;
        bool safe;
    } cases[] = {
        {"http://bank.example@evil.example/", false},
        {"https://user:pass@a.example/", false},
        {"http://a.example\\@evil.example/", false},
        {"http://a.example\\x", false},
        {"http://a.example/mail@me.htm", true},
        {"http://a.example/?to=me@x.example", true},
        {"http://a.example#@evil.example", true},
        {"http://a.example/x\\y", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.safe, IsSafePeerUrl(c.url)) << c.url;
}

TEST(BrowserItems, PeerUrlsWithSpacesOrEightBitTextAreEncodedNotDropped)
{
    struct Case {
        const char *url;
        const char *clean; // nullptr: refused
    } cases[] = {
        {"http://a.example/a b.htm", "http://a.example/a%20b.htm"},
        {"http://a.example/caf\xe9", "http://a.example/caf%E9"},
        {"http://a.example/%20", "http://a.example/%20"},
        {"http://a.example/\tx", nullptr},
        {"http://a.example/\x7f", nullptr},
        {"http://a.example/it's", nullptr},
        {"http://a.example/\"", nullptr},
        {"http://bank.example @evil.example/", nullptr},
        {"ftp://a.example/a b", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        char out[BROWSER_URL_SIZE] = "stale";
        EXPECT_EQ(c.clean != nullptr, CleanPeerUrl(c.url, out, sizeof(out))) << c.url;
        EXPECT_STREQ(c.clean ? c.clean : "", out) << c.url;
    }
    // An encoded form that no longer fits is refused whole, never cut.
    std::string spaces = "http://a.example/" + std::string(81, ' ');
    char out[BROWSER_URL_SIZE];
    EXPECT_FALSE(CleanPeerUrl(spaces.c_str(), out, sizeof(out)));
    EXPECT_STREQ("", out);
    EXPECT_FALSE(CleanPeerUrl(nullptr, out, sizeof(out)));
}

TEST(BrowserItems, ProtocolAndEchoItems)
{
    char item[64];
    BuildProtocolItem("Mirvak", "mirvak", item, sizeof(item));
    EXPECT_STREQ("\"Mirvak\",\"mirvak\"", item);
    BuildEchoItem("Mirvak", item, sizeof(item));
    EXPECT_STREQ("\"Mirvak\"", item);
    EXPECT_EQ(8u, std::strlen(item));
}

TEST(BrowserItems, FirstFieldOfAnswersAndItems)
{
    struct Case {
        const char *text;
        size_t length; // 0: the whole text
        const char *field;
    } cases[] = {
        {"\"http://a/b\",\"Title\",3", 0, "http://a/b"},
        {"http://a/b,\"Title\"", 0, "http://a/b"},
        {"mirvak:joe@example.com", 0, "mirvak:joe@example.com"}, // unquoted, no comma: taken whole
        {"\"unterminated", 0, "unterminated"},
        {"\"\",x", 0, ""},
        {"", 0, ""},
        {",rest", 0, ""},
        {"\"abc\",", 3, "ab"},      // the length ends the text before the quote
        {"abc\0def,g", 9, "abc"},   // and so does a NUL
    };
    for (const Case &c : cases) {
        char out[64];
        size_t length = c.length ? c.length : std::strlen(c.text);
        FirstField(c.text, length, out, sizeof(out));
        EXPECT_STREQ(c.field, out) << c.text;
    }
    char small[4];
    FirstField("\"abcdef\"", 8, small, sizeof(small));
    EXPECT_STREQ("abc", small);
}

TEST(BrowserLinks, SchemeAndConferencePrefix)
{
    struct Case {
        const char *url;
        LinkKind kind;
        const char *rest;
    } cases[] = {
        {"mirvak:joe@example.com", LINK_CALL, "joe@example.com"},
        {"MIRVAK:joe@example.com", LINK_CALL, "joe@example.com"},
        {"mirvak:conference:talk@example.com", LINK_CONFERENCE, "talk@example.com"},
        // The conference prefix is compared exactly.
        {"mirvak:Conference:talk@example.com", LINK_CALL, "Conference:talk@example.com"},
        {"mirvak:", LINK_CALL, ""},
        {"mirvak", LINK_NONE, ""},
        {"http://example.com/", LINK_NONE, ""},
        {"xmirvak:joe@example.com", LINK_NONE, ""},
        {"", LINK_NONE, ""},
    };
    for (const Case &c : cases) {
        const char *rest = nullptr;
        EXPECT_EQ(c.kind, ParseMirvakLink(c.url, &rest)) << c.url;
        EXPECT_STREQ(c.rest, rest) << c.url;
    }
    EXPECT_EQ(LINK_NONE, ParseMirvakLink(nullptr, nullptr));
}

TEST(BrowserLaunch, ProgramPathsGetTheirExtensionOrAreRefused)
{
    struct Case {
        const char *path;
        LaunchOutcome outcome;
        const char *full;
        const char *name;
    } cases[] = {
        {"C:\\NET\\NETSCAPE", LAUNCH_STARTED, "C:\\NET\\NETSCAPE.EXE", "NETSCAPE.EXE"},
        {"C:\\NET\\netscape.exe", LAUNCH_STARTED, "C:\\NET\\netscape.exe", "netscape.exe"},
        {"NETSCAPE.EXE", LAUNCH_STARTED, "NETSCAPE.EXE", "NETSCAPE.EXE"},
        {"C:\\dir.v2\\browser", LAUNCH_STARTED, "C:\\dir.v2\\browser.EXE", "browser.EXE"},
        {"C:NETSCAPE", LAUNCH_STARTED, "C:NETSCAPE.EXE", "NETSCAPE.EXE"},
        {"C:\\Program Files\\Web\\web.exe", LAUNCH_STARTED, "C:\\Program Files\\Web\\web.exe", "web.exe"},
        {"C:\\NET\\NETSCAPE.COM", LAUNCH_INVALID_NAME, "", ""},
        {"C:\\NET\\NETSCAPE.EXE.BAT", LAUNCH_INVALID_NAME, "", ""},
        {"C:\\NET\\", LAUNCH_INVALID_NAME, "", ""},
        {"", LAUNCH_INVALID_NAME, "", ""},
        // A quote would end the quoted program name early on the command
        // line and make the rest arguments.
        {"C:\\a\" -evil \"b.exe", LAUNCH_INVALID_NAME, "", ""},
    };
    for (const Case &c : cases) {
        char full[260], name[260];
        EXPECT_EQ(c.outcome, PrepareLaunchPath(c.path, full, sizeof(full), name, sizeof(name))) << c.path;
        EXPECT_STREQ(c.full, full) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
    }
    // A path that only fits without its added extension would name another
    // file once cut: refused.
    std::string longPath = "C:\\" + std::string(254, 'n');
    char full[260], name[260];
    EXPECT_EQ(LAUNCH_INVALID_NAME, PrepareLaunchPath(longPath.c_str(), full, sizeof(full), name, sizeof(name)));
}

TEST(BrowserLaunch, OnlyAFullPathNamesAProgramAndABareNameIsLookedUp)
{
    struct Case {
        const char *path;
        ProgramPathKind kind;
    } cases[] = {
        {"C:\\NET\\NETSCAPE.EXE", PROGRAM_FULL_PATH},
        {"c:/net/netscape.exe", PROGRAM_FULL_PATH},
        {"\\\\server\\share\\web.exe", PROGRAM_FULL_PATH},
        {"NETSCAPE.EXE", PROGRAM_BARE_NAME},
        {"IEXPLORE", PROGRAM_BARE_NAME},
        // Each of these leads from a current directory.
        {"C:NETSCAPE.EXE", PROGRAM_RELATIVE},
        {"NET\\NETSCAPE.EXE", PROGRAM_RELATIVE},
        {"\\NET\\NETSCAPE.EXE", PROGRAM_RELATIVE},
        {".\\NETSCAPE.EXE", PROGRAM_RELATIVE},
        {"1:\\x.exe", PROGRAM_RELATIVE},
        {"", PROGRAM_RELATIVE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.kind, ClassifyProgramPath(c.path)) << c.path;
    EXPECT_EQ(PROGRAM_RELATIVE, ClassifyProgramPath(nullptr));

    struct Registered {
        const char *value;
        const char *full; // "": not a program to start
    } registered[] = {
        {"C:\\Program Files\\Netscape\\NETSCAPE.EXE", "C:\\Program Files\\Netscape\\NETSCAPE.EXE"},
        {" \"C:\\Program Files\\Web\\web.exe\" ", "C:\\Program Files\\Web\\web.exe"},
        {"C:\\Web\\browser", "C:\\Web\\browser.EXE"},
        {"browser.exe", ""},
        {"Web\\browser.exe", ""},
        {"C:\\Web\\run.cmd", ""},
        {"\"C:\\Web\\web.exe\" -new", ""},
        {"\"C:\\Web\\web.exe", ""},
        {"", ""},
    };
    for (const Registered &r : registered) {
        char full[260] = "x";
        EXPECT_EQ(r.full[0] != 0, RegisteredProgramPath(r.value, full, sizeof(full))) << r.value;
        EXPECT_STREQ(r.full, full) << r.value;
    }
}

TEST(BrowserLaunch, StartResults)
{
    struct Case {
        uintptr_t result;
        LaunchOutcome outcome;
    } cases[] = {
        {0, LAUNCH_ERROR}, {2, LAUNCH_NOT_FOUND}, {3, LAUNCH_NOT_FOUND}, {5, LAUNCH_ERROR},
        {11, LAUNCH_ERROR}, {16, LAUNCH_STARTED}, {31, LAUNCH_ERROR}, {32, LAUNCH_STARTED},
        {33, LAUNCH_STARTED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, StartResultOutcome(c.result)) << c.result;
}

TEST(BrowserPages, HostPagesAndTheUserGroupPage)
{
    char page[260];
    BuildHostPage("http://www.example.com", "wpsearch.htm", page, sizeof(page));
    EXPECT_STREQ("http://www.example.com/wpsearch.htm", page);
    BuildHostPage("http://www.example.com/", "/ccentral.htm", page, sizeof(page));
    EXPECT_STREQ("http://www.example.com/ccentral.htm", page);

    BuildUserGroupPage("http://vorn.example/reg.cgi", "joe", "example", page, sizeof(page));
    EXPECT_STREQ("http://vorn.example/reg.cgi?p=joe@example", page);
    std::string server = "http://vorn.example/" + std::string(300, 's');
    BuildUserGroupPage(server.c_str(), "joe", "example", page, sizeof(page));
    EXPECT_EQ(259u, std::strlen(page));
    EXPECT_EQ(0, std::strncmp(page, server.c_str(), 259));
}

} // namespace
