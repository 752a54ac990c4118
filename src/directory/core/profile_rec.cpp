/*
 * Builds the profile request and reply records and reads a received reply back. Both start with a
 * four-letter word and their own total size; builder and reader use one offset table, so they
 * agree on the layout. The reader tests only the length, so the caller must already know that the
 * data is an RPRF.
 */
#include "directory/core/profile_rec.h"

#include "base/core/wire.h"
#include "base/user.h"

namespace {

// Offsets of the RPRF fields.
enum : size_t {
    // Four texts of 50 bytes run from 8 to 208, and the comment's 255 end at 463. Byte 465 carries
    // no field.
    RPRF_CITY = 8,
    RPRF_STATE = 58,
    RPRF_COUNTRY = 108,
    RPRF_OCCUPATION = 158,
    RPRF_COMMENT = 208,
    RPRF_AGE = 463,
    RPRF_GENDER = 464,
    RPRF_TEXT = 50,
    RPRF_COMMENT_FIELD = 255,
};

} // namespace

size_t BuildProfileRequest(uint8_t *buf, size_t size)
{
    if (!buf || size < GPRF_SIZE)
        return 0;
    wire::Writer w(buf, GPRF_SIZE);
    w.word(0, "GPRF");
    w.u32le(4, GPRF_SIZE);
    return GPRF_SIZE;
}

size_t BuildProfileRecord(uint8_t *buf, size_t size, const UserRecord &user)
{
    if (!buf || size < RPRF_SIZE)
        return 0;
    wire::Writer w(buf, RPRF_SIZE);
    w.word(0, "RPRF");
    w.u32le(4, RPRF_SIZE);
    // The record's fields are exactly as wide as the record's own, so a
    // text that lost its NUL is still cut one short and terminated.
    w.text(RPRF_CITY, RPRF_TEXT, user.city);
    w.text(RPRF_STATE, RPRF_TEXT, user.state);
    w.text(RPRF_COUNTRY, RPRF_TEXT, user.country);
    w.text(RPRF_OCCUPATION, RPRF_TEXT, user.occupation);
    w.text(RPRF_COMMENT, RPRF_COMMENT_FIELD, user.comment);
    w.u8(RPRF_AGE, user.age);
    w.u8(RPRF_GENDER, user.gender);
    return RPRF_SIZE;
}

bool ReadProfileRecord(const uint8_t *data, size_t n, UserRecord *out)
{
    if (!data || !out || n < RPRF_SIZE)
        return false;
    // Bounded to one record, so bytes after it in data are ignored.
    wire::Reader r(data, RPRF_SIZE);
    r.text(RPRF_CITY, RPRF_TEXT, out->city, sizeof(out->city));
    r.text(RPRF_STATE, RPRF_TEXT, out->state, sizeof(out->state));
    r.text(RPRF_COUNTRY, RPRF_TEXT, out->country, sizeof(out->country));
    r.text(RPRF_OCCUPATION, RPRF_TEXT, out->occupation, sizeof(out->occupation));
    r.text(RPRF_COMMENT, RPRF_COMMENT_FIELD, out->comment, sizeof(out->comment));
    out->age = r.u8(RPRF_AGE);
    out->gender = r.u8(RPRF_GENDER);
    return r.ok();
}
