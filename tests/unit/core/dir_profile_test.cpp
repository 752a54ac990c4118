/*
 * Pins the bytes of the profile request and the profile record, and checks what reading a record
 * does to a user record. Building writes NUL-padded texts of fixed width behind an eight-byte head
 * and returns the size, or 0 when the buffer is too short. Reading fills the profile fields in
 * place, leaves the user name as the caller set it, and refuses a short record.
 */
#include "base/user.h"
#include "directory/core/profile_rec.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(ProfileRecords, RequestAndRecordLayoutsAreByteExact)
{
    uint8_t req[GPRF_SIZE];
    ASSERT_EQ(size_t(GPRF_SIZE), BuildProfileRequest(req, sizeof(req)));
    EXPECT_EQ(0, std::memcmp(req, "GPRF\x08\0\0\0", 8));
    EXPECT_EQ(0u, BuildProfileRequest(req, 7));

    UserRecord u{};
    std::strcpy(u.user, "never");   // address and handle do not travel
    std::strcpy(u.handle, "sent");
    std::strcpy(u.city, "Oslo");
    std::strcpy(u.state, "Viken");
    std::strcpy(u.country, "Norway");
    std::strcpy(u.occupation, "pilot");
    std::strcpy(u.comment, "hello");
    u.age = 42;
    u.gender = 1;
    // The extra byte, filled with 0xCC, shows a write past the end of the record.
    uint8_t rec[RPRF_SIZE + 1];
    std::memset(rec, 0xCC, sizeof(rec));
    ASSERT_EQ(size_t(RPRF_SIZE), BuildProfileRecord(rec, sizeof(rec), u));
    std::string r(reinterpret_cast<char *>(rec), RPRF_SIZE);
    EXPECT_EQ(std::string("RPRF\xD2\x01\0\0", 8), r.substr(0, 8)); // 466 little-endian
    EXPECT_EQ(std::string("Oslo") + std::string(46, '\0'), r.substr(8, 50));
    EXPECT_EQ(std::string("Viken") + std::string(45, '\0'), r.substr(58, 50));
    EXPECT_EQ(std::string("Norway") + std::string(44, '\0'), r.substr(108, 50));
    EXPECT_EQ(std::string("pilot") + std::string(45, '\0'), r.substr(158, 50));
    EXPECT_EQ(std::string("hello") + std::string(250, '\0'), r.substr(208, 255));
    // The texts end at 8 + 4 * 50 + 255 = 463. Then come age 42 as 0x2A, gender 1 and a zero byte,
    // which makes 466.
    EXPECT_EQ(std::string("\x2A\x01\0", 3), r.substr(463, 3));
    EXPECT_EQ(std::string::npos, r.find("never"));
    EXPECT_EQ(std::string::npos, r.find("sent"));
    EXPECT_EQ(0xCC, rec[RPRF_SIZE]);
    EXPECT_EQ(0u, BuildProfileRecord(rec, RPRF_SIZE - 1, u));
}

TEST(ProfileRecords, ReceivedTextsEndWithinTheirFields)
{
    // A hostile record: every byte non-zero, so no text carries a NUL.
    uint8_t rec[RPRF_SIZE];
    std::memset(rec, 'x', sizeof(rec));
    rec[463] = 255;
    rec[464] = 7;
    UserRecord u;
    // The filler makes bytes that the reader leaves alone recognisable afterwards.
    std::memset(&u, 'q', sizeof(u));
    u.handle[0] = 0;
    ASSERT_TRUE(ReadProfileRecord(rec, sizeof(rec), &u));
    // A field of 50 bytes yields 49 characters because its last byte must hold the NUL; the
    // comment's 255 yield 254 in the same way.
    EXPECT_EQ(std::string(49, 'x'), u.city);
    EXPECT_EQ(std::string(49, 'x'), u.state);
    EXPECT_EQ(std::string(49, 'x'), u.country);
    EXPECT_EQ(std::string(49, 'x'), u.occupation);
    EXPECT_EQ(std::string(254, 'x'), u.comment);
    EXPECT_EQ(255, u.age);
    EXPECT_EQ(7, u.gender);
    EXPECT_EQ('q', u.user[0]); // the rest is the caller's

    // A round trip keeps every field; a short record is refused.
    UserRecord a{}, b{};
    std::strcpy(a.city, "Rome");
    std::strcpy(a.comment, std::string(254, 'c').c_str());
    a.age = 30;
    a.gender = 2;
    BuildProfileRecord(rec, sizeof(rec), a);
    ASSERT_TRUE(ReadProfileRecord(rec, sizeof(rec), &b));
    EXPECT_STREQ("Rome", b.city);
    EXPECT_STREQ(a.comment, b.comment);
    EXPECT_EQ(30, b.age);
    EXPECT_EQ(2, b.gender);
    EXPECT_FALSE(ReadProfileRecord(rec, RPRF_SIZE - 1, &b));
}
