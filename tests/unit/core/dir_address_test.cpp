/*
 * Checks how user@host text is joined, split and cut to its buffers, how dotted IPv4 text becomes
 * four bytes, and how a mirvak: link is sorted into a call, a conference to join or neither. The
 * tests are tables run row by row, and outputs are filled beforehand so that it shows whether a
 * refused input left them alone or cleared them.
 */
#include "directory/core/address.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Address, FormatAndSplit)
{
    char buf[ADDRESS_BLOCK];
    FormatAddress(buf, sizeof(buf), "bob", "h.test");
    EXPECT_STREQ("bob@h.test", buf);
    // The size includes the NUL, so 6 bytes keep five characters, and 4 bytes end just before the
    // "@".
    FormatAddress(buf, 6, "bob", "h.test");
    EXPECT_STREQ("bob@h", buf);
    FormatAddress(buf, 4, "bob", "h.test");
    EXPECT_STREQ("bob", buf);

    struct Case {
        const char *address;
        bool ok;
        const char *user, *host;
    } cases[] = {
        {"bob@h.test", true, "bob", "h.test"},
        {"a@b@c", true, "a", "b@c"}, // the first "@" splits
        {"@host", true, "", "host"},
        {"user@", true, "user", ""},
        {"nohost", false, "-", "-"},
        {"", false, "-", "-"},
    };
    for (const Case &c : cases) {
        // The "-" must survive a refused split: without an "@" neither output is written.
        char user[USER_FIELD] = "-", host[HOST_FIELD] = "-";
        EXPECT_EQ(c.ok, SplitAddress(c.address, user, sizeof(user), host, sizeof(host))) << c.address;
        EXPECT_STREQ(c.user, user) << c.address;
        EXPECT_STREQ(c.host, host) << c.address;
    }
    // The user part is cut to 48 characters, the host to 149.
    std::string longUser(60, 'u'), longHost(200, 'h');
    char user[USER_FIELD], host[HOST_FIELD];
    ASSERT_TRUE(SplitAddress((longUser + "@" + longHost).c_str(), user, sizeof(user), host, sizeof(host)));
    EXPECT_EQ(std::string(48, 'u'), user);
    EXPECT_EQ(std::string(149, 'h'), host);
}

// The bytes are compared in memory order, first number first, which is network order on any
// machine. On failure the old value of addr has to stay.
TEST(Address, DottedIPv4IsStrict)
{
    struct Case {
        const char *text;
        bool ok;
        const char *bytes;
    } cases[] = {
        {"192.0.2.7", true, "\xC0\x00\x02\x07"},
        {"255.255.255.255", true, "\xFF\xFF\xFF\xFF"},
        {"0.0.0.0", true, "\0\0\0\0"},
        {"256.0.0.1", false, nullptr},
        {"1.2.3", false, nullptr},
        {"1.2.3.4.5", false, nullptr},
        {"1.2.3.4 ", false, nullptr},
        {"1..3.4", false, nullptr},
        {"1.2.3.0004", false, nullptr},
        {"host.test", false, nullptr},
        {"", false, nullptr},
    };
    for (const Case &c : cases) {
        uint32_t addr = 0x5A5A5A5A;
        EXPECT_EQ(c.ok, ParseDottedIPv4(c.text, &addr)) << c.text;
        if (c.ok)
            EXPECT_EQ(0, std::memcmp(&addr, c.bytes, 4)) << c.text;
        else
            EXPECT_EQ(0x5A5A5A5Au, addr) << c.text;
    }
}

TEST(Address, MirvakLinks)
{
    struct Case {
        const char *url;
        MirvakLink kind;
        const char *address;
    } cases[] = {
        {"mirvak:bob@h.test", MirvakLink::Call, "bob@h.test"},
        {"MirVak:bob@h.test", MirvakLink::Call, "bob@h.test"},
        {"mirvak:conference:room@h.test", MirvakLink::Join, "room@h.test"},
        {"mirvak:Conference:room@h.test", MirvakLink::Call, "Conference:room@h.test"},
        {"mirvak:", MirvakLink::Call, ""},
        {"http://h.test/", MirvakLink::None, ""},
        {"mirva", MirvakLink::None, ""},
        {"bob@h.test", MirvakLink::None, ""},
    };
    for (const Case &c : cases) {
        // Unlike SplitAddress, a link that is refused empties the output, so "junk" must be gone.
        char dst[ADDRESS_BLOCK] = "junk";
        EXPECT_EQ(int(c.kind), int(ParseMirvakLink(c.url, dst, sizeof(dst)))) << c.url;
        EXPECT_STREQ(c.address, dst) << c.url;
    }
    // The seven characters of the scheme do not count towards the 199 that are kept.
    std::string longLink = "mirvak:" + std::string(300, 'x');
    char dst[ADDRESS_BLOCK];
    ParseMirvakLink(longLink.c_str(), dst, sizeof(dst));
    EXPECT_EQ(std::string(199, 'x'), dst);
}
