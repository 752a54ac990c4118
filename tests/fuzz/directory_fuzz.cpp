// What peers hand the directory code: the RPRF profile record, and the
// user@host addresses and dotted IPv4 texts that chat requests, LIST
// introductions and mirvak: links carry.  Every text must end inside its
// field, a profile built again from what was read must read back the same,
// and a split address must hold no more than it was given.
#include "base/user.h"
#include "directory/core/address.h"
#include "directory/core/profile_rec.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool EndsInside(const char *field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

void Profile(const uint8_t *data, size_t size)
{
    UserRecord u;
    std::memset(&u, 0x5A, sizeof(u));
    if (!ReadProfileRecord(data, size, &u))
        return;
    Check(size >= RPRF_SIZE);
    Check(EndsInside(u.city, sizeof(u.city)) && EndsInside(u.state, sizeof(u.state)));
    Check(EndsInside(u.country, sizeof(u.country)) && EndsInside(u.occupation, sizeof(u.occupation)));
    Check(EndsInside(u.comment, sizeof(u.comment)));
    uint8_t again[RPRF_SIZE];
    Check(BuildProfileRecord(again, sizeof(again), u) == RPRF_SIZE);
    UserRecord v = u;
    Check(ReadProfileRecord(again, sizeof(again), &v));
    Check(std::strcmp(u.city, v.city) == 0 && std::strcmp(u.comment, v.comment) == 0);
    Check(u.age == v.age && u.gender == v.gender);
}

void Addresses(const std::string &text)
{
    char user[USER_FIELD], host[HOST_FIELD];
    if (SplitAddress(text.c_str(), user, sizeof(user), host, sizeof(host))) {
        Check(EndsInside(user, sizeof(user)) && EndsInside(host, sizeof(host)));
        Check(std::strlen(user) + std::strlen(host) + 1 <= text.size());
        Check(text.find('@') != std::string::npos);
    }
    uint32_t address = 0;
    if (ParseDottedIPv4(text.c_str(), &address))
        Check(text.size() >= 7 && text.size() <= 15);
    char link[ADDRESS_BLOCK];
    MirvakLink kind = ParseMirvakLink(text.c_str(), link, sizeof(link));
    Check(EndsInside(link, sizeof(link)));
    if (kind != MirvakLink::None)
        Check(std::strlen(link) < text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Profile(data, size);
    std::string text(reinterpret_cast<const char *>(data), size);
    Addresses(text.c_str()); // as a NUL-ended text
    return 0;
}
