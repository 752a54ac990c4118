/*
 * Turns identities and profiles into request packets for the global and the local directory
 * server, and turns their replies into result codes and text ids. The builders cut user and host
 * to their fields before laying out the bytes. A reply takes the opposite path: a reader is
 * started, the caller receives up to Need() bytes and passes them to Feed() until Done(), and a
 * Read function then decodes the gathered record. The reader record, owned by the caller, is the
 * only state kept between calls.
 */
#include "directory/core/dir_wire.h"

#include <cstdio>
#include <cstring>

#include "base/core/shared.h"
#include "base/core/wire.h"
#include "base/user.h"
#include "directory/core/address.h"
#include "directory/core/dir_res.h"

namespace {

// Length of a text kept in a field of cap bytes: a text that lost its NUL
// still ends at the field's last byte.
size_t FieldLength(const char *s, size_t cap)
{
    // A null s counts as empty. The n + 1 bound keeps the last byte out of the count: 50 bytes
    // without a NUL give 49.
    size_t n = 0;
    if (s)
        while (n + 1 < cap && s[n])
            n++;
    return n;
}

// The lengths are measured once, ahead of writing, because the packet's total depends on them and
// they also go out as 16-bit fields.
struct VeldTexts {
    char address[ADDRESS_BLOCK];
    size_t addressLen;
    size_t passwordLen;
};

// user@host with each part cut to its identity field, as every packet
// carries it.
void IdentityAddress(char (&address)[ADDRESS_BLOCK], const char *user, const char *host)
{
    // The parts are cut before they are joined, so an overlong user can't push the host out of the
    // address.
    char u[USER_FIELD], h[HOST_FIELD];
    CopyText(u, sizeof(u), user);
    CopyText(h, sizeof(h), host);
    FormatAddress(address, sizeof(address), u, h);
}

// The password is only measured here; BuildVeldRegister copies it from the caller's pointer. A
// lookup passes null and gets length 0.
void PrepareVeldTexts(VeldTexts *t, const char *user, const char *host, const char *password)
{
    IdentityAddress(t->address, user, host);
    t->addressLen = std::strlen(t->address);
    t->passwordLen = FieldLength(password, PASSWORD_FIELD);
}

// The header shared by every VELD packet, with the address after it.
void WriteVeldHeader(wire::Writer &w, size_t total, uint8_t type, const char *appName, uint16_t version,
                     const VeldTexts &t)
{
    // The total counts the whole packet, these two bytes included. Bytes 2 and 3 are left to the
    // caller, since register and lookup put different halves of the counter there.
    w.u16le(0, uint16_t(total));
    w.u8(4, type);
    w.text(6, 16, appName);
    w.u16le(22, version);
    w.u16le(24, uint16_t(t.addressLen));
    w.bytes(VELD_HEADER_SIZE, t.address, t.addressLen);
}

// handle, city, state, country, occupation, age, gender: TAB-joined.
size_t FormatProfileText(char *dst, size_t cap, const UserRecord &p)
{
    // The precision given to each %.*s stops snprintf at the field's end, so a text without a NUL
    // is not read past its field.
    int n = std::snprintf(dst, cap, "%.*s\t%.*s\t%.*s\t%.*s\t%.*s\t%u\t%u",
                          int(FieldLength(p.handle, sizeof(p.handle))), p.handle,
                          int(FieldLength(p.city, sizeof(p.city))), p.city,
                          int(FieldLength(p.state, sizeof(p.state))), p.state,
                          int(FieldLength(p.country, sizeof(p.country))), p.country,
                          int(FieldLength(p.occupation, sizeof(p.occupation))), p.occupation, unsigned(p.age),
                          unsigned(p.gender));
    // snprintf returns the length it wanted, not what it stored. With a cap of 100 and 120
    // characters wanted, 99 are in dst, and that is the length to send.
    if (n < 0)
        return 0;
    return size_t(n) < cap ? size_t(n) : cap - 1;
}

// The text ids that a reply shows for the global and the local server.
struct ReplyTexts {
    int global, veld;
};

// N comes from the table itself, so an index past its end gives 0, which callers take as "no
// text".
template <size_t N>
int PickText(const ReplyTexts (&texts)[N], size_t index, bool veld)
{
    if (index >= N)
        return 0;
    return veld ? texts[index].veld : texts[index].global;
}

LookupResult ReadLookupAddress(wire::Reader &r, size_t off)
{
    LookupResult res{LookupReply::Found, 0};
    // The four bytes are copied without swapping, which keeps the address in network order in
    // memory. The all-ones test reads the same in either byte order.
    r.bytes(off, &res.address, 4);
    if (res.address == 0xFFFFFFFFu)
        res.reply = LookupReply::ResolveHost;
    return res;
}

} // namespace

// The fields are packed without gaps: the address text starts at 14 and takes 256 bytes, which
// puts the password at 270.
size_t BuildGlobalRegister(uint8_t *buf, size_t size, uint32_t counter, uint32_t version, uint32_t localDirect,
                           const char *user, const char *host, const char *password)
{
    if (!buf || size < REGS_SIZE)
        return 0;
    char address[ADDRESS_BLOCK];
    IdentityAddress(address, user, host);
    wire::Writer w(buf, REGS_SIZE);
    w.word(0, "REGS");
    w.u32be(4, counter);
    w.u32le(8, version);
    w.u16le(12, localDirect ? 1 : 0);
    w.text(14, DIR_ADDRESS_TEXT, address);
    w.text(270, PASSWORD_FIELD, password);
    return REGS_SIZE;
}

size_t BuildGlobalLookup(uint8_t *buf, size_t size, uint32_t counter, const char *user, const char *host)
{
    if (!buf || size < RQST_SIZE)
        return 0;
    char address[ADDRESS_BLOCK];
    IdentityAddress(address, user, host);
    wire::Writer w(buf, RQST_SIZE);
    w.word(0, "RQST");
    w.u32be(4, counter);
    w.text(8, DIR_ADDRESS_TEXT, address);
    return RQST_SIZE;
}

// A changed profile outranks a refresh: such a refresh goes out as type 1, and as type 4 only when
// the profile is unchanged. A secondary identity with a changed profile still gets type 0.
uint8_t VeldRegisterType(uint32_t mode, bool profileChanged)
{
    if (mode != REG_MODE_SECONDARY && profileChanged)
        return VELD_REGISTER_PROFILE;
    return mode == REG_MODE_REFRESH ? VELD_REFRESH : VELD_REGISTER;
}

// Lengths come first and bytes second, so the same code answers both the sizing call and the
// writing call. The return value is the same for both; the caller must compare it with size to
// know whether buf was filled.
size_t BuildVeldRegister(uint8_t *buf, size_t size, uint8_t type, uint32_t counter, const char *appName,
                         uint16_t version, const char *user, const char *host, const char *password,
                         const UserRecord *profile)
{
    VeldTexts t;
    PrepareVeldTexts(&t, user, host, password);
    bool withProfile = type == VELD_REGISTER_PROFILE && profile;
    // The 16 spare bytes cover six TABs, two numbers of up to three digits and the NUL, 13 in all.
    char profileText[HANDLE_FIELD + 4 * sizeof(UserRecord::city) + 16];
    size_t profileLen = 0, commentLen = 0;
    if (withProfile) {
        profileLen = FormatProfileText(profileText, sizeof(profileText), *profile);
        commentLen = FieldLength(profile->comment, sizeof(profile->comment));
    }
    // A 10-byte address puts the password's length at 36 and its text at 38; with a 4-byte
    // password the total is 42.
    size_t passwordOff = VELD_HEADER_SIZE + t.addressLen;
    size_t total = passwordOff + 2 + t.passwordLen;
    if (withProfile)
        total += 2 + profileLen + 2 + commentLen;
    if (!buf || size < total)
        return total;

    wire::Writer w(buf, total);
    WriteVeldHeader(w, total, type, appName, version, t);
    w.u16le(2, uint16_t(counter));
    w.u16le(passwordOff, uint16_t(t.passwordLen));
    w.bytes(passwordOff + 2, password, t.passwordLen);
    if (withProfile) {
        // Two more length-prefixed blocks follow the password: the TAB-joined text, then the
        // comment. Their order and sizes must match the sum made for total.
        size_t off = passwordOff + 2 + t.passwordLen;
        w.u16le(off, uint16_t(profileLen));
        w.bytes(off + 2, profileText, profileLen);
        off += 2 + profileLen;
        w.u16le(off, uint16_t(commentLen));
        w.bytes(off + 2, profile->comment, commentLen);
    }
    return total;
}

// The lookup ends with the address; no password block follows, not even an empty one. A counter of
// 0x00012345 puts 00 01 into bytes 2 and 3.
size_t BuildVeldLookup(uint8_t *buf, size_t size, uint32_t counter, const char *appName, uint16_t version,
                       const char *user, const char *host)
{
    VeldTexts t;
    PrepareVeldTexts(&t, user, host, nullptr);
    size_t total = VELD_HEADER_SIZE + t.addressLen;
    if (!buf || size < total)
        return total;
    wire::Writer w(buf, total);
    WriteVeldHeader(w, total, VELD_LOOKUP, appName, version, t);
    w.u16be(2, uint16_t(counter >> 16));
    return total;
}

// Must run before the first Feed: in an all-zero reader most is 0, so Need() asks for nothing and
// Done() stays false. The limits are clamped so that least <= most <= sizeof(data).
void GlobalReplyReader::Start(size_t leastBytes, size_t mostBytes)
{
    std::memset(this, 0, sizeof(*this));
    if (mostBytes > sizeof(data))
        mostBytes = sizeof(data);
    if (leastBytes > mostBytes)
        leastBytes = mostBytes;
    least = uint16_t(leastBytes);
    most = uint16_t(mostBytes);
}

// Reaching least ends the reading even when most is larger. With 12 and 14, an empty reader asks
// for 14, one holding 10 asks for 4, and one holding 12 asks for none.
size_t GlobalReplyReader::Need() const
{
    if (Done() || have >= most)
        return 0;
    return size_t(most - have);
}

// Bytes beyond Need() are left with the caller; the return value tells how many were used.
size_t GlobalReplyReader::Feed(const void *bytes, size_t n)
{
    size_t take = Need();
    if (n < take)
        take = n;
    if (take)
        std::memcpy(data + have, bytes, take);
    have = uint16_t(have + take);
    return take;
}

void VeldReplyReader::Start()
{
    std::memset(this, 0, sizeof(*this));
}

// Until both length bytes are in, only they are asked for, because the rest can't be known yet.
size_t VeldReplyReader::Need() const
{
    if (have < 2)
        return 2 - have;
    // A stated length that cannot hold even itself leaves nothing to read.
    return have < length ? size_t(length - have) : 0;
}

// Goes byte by byte because the limit moves in mid-buffer: bytes 0C 00 set length to 12, and
// Need() jumps from 0 to 10. The last two of those bytes are counted in have but not stored, as
// head holds ten.
size_t VeldReplyReader::Feed(const void *bytes, size_t n)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    size_t taken = 0;
    // What is still needed changes once the length is there.
    while (taken < n && Need() > 0) {
        if (have < sizeof(head))
            head[have] = p[taken];
        have++;
        taken++;
        if (have == 2)
            length = uint16_t(head[0] | head[1] << 8);
    }
    return taken;
}

// The leading word decides between accepted and refused, and the code only refines it: code 1
// means out of date in both cases. Codes without a case of their own become Declined.
RegReply ReadGlobalRegisterReply(const GlobalReplyReader &reply)
{
    if (reply.have < GLOBAL_REPLY_SIZE)
        return RegReply::Malformed;
    wire::Reader r(reply.data, reply.have);
    uint32_t code = r.u32le(8);
    if (r.isWord(0, "PORT"))
        return code == 1 ? RegReply::AcceptedOutOfDate : RegReply::Accepted;
    switch (code) {
    case 1:
        return RegReply::DeclinedOutOfDate;
    case 2:
        return RegReply::DeclinedPassword;
    case 3:
        return RegReply::DeclinedBadPacket;
    case 4:
        return RegReply::ServerError;
    default:
        return RegReply::Declined;
    }
}

VeldRegisterResult ReadVeldRegisterReply(const VeldReplyReader &reply)
{
    VeldRegisterResult res{RegReply::Malformed, 0};
    // The length test matters because Start() zeroes head: a complete 4-byte reply would otherwise
    // show status 0 and pass for an acceptance.
    if (!reply.Done() || reply.length < VELD_REPLY_FIELDS)
        return res;
    wire::Reader r(reply.head, sizeof(reply.head));
    uint16_t value = r.u16le(6);
    // Only this one status refuses; other values count as accepted. In a refusal bytes 6 and 7
    // hold the reason, and the refresh interval stays 0.
    if (r.u8(4) == VELD_STATUS_DECLINED) {
        switch (value) {
        case 1:
            res.reply = RegReply::DeclinedOutOfDate;
            break;
        case 3:
            res.reply = RegReply::DeclinedBadPacket;
            break;
        case 4:
            res.reply = RegReply::ServerError;
            break;
        default:
            res.reply = RegReply::DeclinedPassword;
            break;
        }
        return res;
    }
    res.reply = value == 1 ? RegReply::AcceptedOutOfDate : RegReply::Accepted;
    res.refreshInterval = r.u16le(8);
    return res;
}

int RegReplyStatusText(RegReply reply, bool veld)
{
    // In the order of RegReply; the local server's unknown decline codes
    // already read as code 2.
    static const ReplyTexts texts[] = {
        {IDS_REG_ACCEPTED, IDS_VELD_ACCEPTED},
        {IDS_REG_ACCEPTED_OLD, IDS_VELD_ACCEPTED_OLD},
        {IDS_REG_DECLINED_OLD, IDS_VELD_DECLINED_OLD},
        {IDS_REG_DECLINED_PASSWORD, IDS_VELD_DECLINED_PASSWORD},
        {IDS_REG_DECLINED_BAD_PACKET, IDS_VELD_DECLINED_BAD_PACKET},
        {IDS_REG_SERVER_ERROR, IDS_VELD_DECLINED_ERROR},
        {IDS_REG_DECLINED, IDS_VELD_DECLINED_PASSWORD},
        {0, 0}, // Malformed
    };
    // Stops the build when a reply is added without its table row. It can't notice rows in the
    // wrong order.
    static_assert(sizeof(texts) / sizeof(texts[0]) == size_t(RegReply::Malformed) + 1, "one entry a reply");
    return PickText(texts, size_t(reply), veld);
}

// A password refusal by the local server gets status text but no box. An accepted but outdated
// program gets no box from either server.
int RegReplyBoxText(RegReply reply, bool veld)
{
    if (reply == RegReply::DeclinedOutOfDate)
        return IDS_VERSION_OUT_OF_DATE;
    if (reply == RegReply::DeclinedPassword && !veld)
        return IDS_PASSWORD_REFUSED_BOX;
    return 0;
}

void MarkRefusedIdentity(UserRecord *user)
{
    char marked[USER_FIELD + 1];
    marked[0] = '*';
    CopyText(marked + 1, sizeof(marked) - 1, user->user);
    // Copying back cuts to the field, so a user name that already fills it loses its last
    // character to the star.
    CopyText(user->user, sizeof(user->user), marked);
    CopyText(marked + 1, sizeof(user->handle), user->handle);
    CopyText(user->handle, sizeof(user->handle), marked);
}

LookupResult ReadGlobalLookupReply(const GlobalReplyReader &reply)
{
    if (reply.have < GLOBAL_REPLY_SIZE)
        return {LookupReply::Malformed, 0};
    wire::Reader r(reply.data, reply.have);
    if (r.isWord(0, "PORT"))
        return ReadLookupAddress(r, 8);
    // Code 5 is the only refusal told apart; other codes become Failed.
    return {r.u32le(8) == 5 ? LookupReply::NotInDatabase : LookupReply::Failed, 0};
}

LookupResult ReadVeldLookupReply(const VeldReplyReader &reply)
{
    if (!reply.Done() || reply.length < VELD_REPLY_FIELDS)
        return {LookupReply::Malformed, 0};
    wire::Reader r(reply.head, sizeof(reply.head));
    if (r.u8(4) == VELD_STATUS_DECLINED)
        return {r.u16le(6) == 5 ? LookupReply::NotInDatabase : LookupReply::Failed, 0};
    // The address fills bytes 6 to 9, the last of the ten kept, and starts where a refusal has its
    // code. The status must therefore be tested first.
    return ReadLookupAddress(r, 6);
}

// ResolveHost shares the texts of Found, since the user was found and only the address still has
// to be looked up.
int LookupReplyText(LookupReply reply, bool veld)
{
    // In the order of LookupReply.
    static const ReplyTexts texts[] = {
        {IDS_LOOKUP_FOUND, IDS_VELD_LOOKUP_FOUND},
        {IDS_LOOKUP_FOUND, IDS_VELD_LOOKUP_FOUND}, // ResolveHost
        {IDS_LOOKUP_NOT_IN_DATABASE, IDS_VELD_LOOKUP_NOT_IN_DATABASE},
        {IDS_LOOKUP_CHECK_ADDRESS, IDS_VELD_LOOKUP_FAILED},
        {0, 0}, // Malformed
    };
    static_assert(sizeof(texts) / sizeof(texts[0]) == size_t(LookupReply::Malformed) + 1, "one entry a reply");
    return PickText(texts, size_t(reply), veld);
}
