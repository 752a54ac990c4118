/*
 * Pure decisions and text building for a conference, each worked out from its arguments with no
 * state kept between calls. A join request runs through a chain of checks where the first failure
 * gives the NACK reason, and the user is asked only after the cheaper refusals. For a member's
 * line, ConfHostRelay settles relay, show, speak and mark together, using ConfLineShown for the
 * local view. ConfLineText builds the labelled text and passes every peer byte through
 * ConfLineByte.
 */
#include "conference/core/conf_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/core/shared.h"
#include "chat/core/nack_reasons.h"
#include "conference/core/conf_wire.h"

// The place count is summed in 64 bits so it cannot wrap: 70 connections and 5 open dialogs
// against a maximum of 75 already give NACK_CONF_FULL.
uint32_t ConfJoinVerdict(const ConfJoinFacts &f, bool (*ask)(void *context), void *context)
{
    if (f.blocked)
        return NACK_CONF_REFUSED;
    if (!f.conferenceFound)
        return NACK_NO_SUCH_CONFERENCE;
    // Open dialogs hold places: each may still end in Yes.
    if ((uint64_t)f.connections + f.openDialogs >= f.maxConnections)
        return NACK_CONF_FULL;
    // One question per joiner at a time: a burst of requests from one
    // address would otherwise stack a dialog on the user for each.
    if (!f.autoConnect && f.joinerBeingAsked)
        return NACK_CONF_REFUSED;
    // A null ask counts as No, so without autoConnect nobody gets in unasked.
    if (!f.autoConnect && !(ask && ask(context)))
        return NACK_CONF_REFUSED;
    if (f.minor && !f.permitAllAges)
        return NACK_CONF_REFUSED;
    return 0;
}

bool ConfSameJoiner(uint32_t address, const char *userHost, uint32_t askedAddress, const char *askedUserHost)
{
    if (!address || address != askedAddress || !userHost || !askedUserHost)
        return false;
    // Runs until both strings end; when one is shorter, its NUL differs from the other's character
    // and returns false before either pointer passes its end. The casts keep bytes above 127 from
    // reaching tolower as negative values.
    for (; *userHost || *askedUserHost; userHost++, askedUserHost++)
        if (std::tolower((unsigned char)*userHost) != std::tolower((unsigned char)*askedUserHost))
            return false;
    return true;
}

bool ConfLineShown(bool chooseMode, bool hasEntry, uint32_t personFlags)
{
    if (chooseMode)
        return hasEntry && (personFlags & CONF_PERSON_CHOSEN);
    return !(hasEntry && (personFlags & CONF_PERSON_REMOVED));
}

ConfRelayDecision ConfHostRelay(bool moderated, bool chooseMode, uint32_t speakerFlags, uint32_t target,
                                bool targetExists)
{
    ConfRelayDecision d = {CONF_RELAY_NONE, false, false, false};
    bool hear = (speakerFlags & CONF_PERSON_HEAR) != 0;
    // Unmoderated, the relay does not depend on the local view: a removed speaker's line still
    // goes to everyone, only show and speak turn false.
    if (!moderated) {
        if (target == 0) {
            d.relay = CONF_RELAY_EVERYONE;
            d.show = ConfLineShown(chooseMode, true, speakerFlags);
            d.speak = d.show && hear;
        } else if (target == 1) {
            d.show = true;
            d.speak = hear;
            d.mark = true;
        } else if (targetExists) {
            d.relay = CONF_RELAY_ONE;
        }
        return d;
    }
    // A moderated host filters before it relays: a line it would not show
    // reaches nobody.
    if (!ConfLineShown(chooseMode, true, speakerFlags))
        return d;
    if (target == 0) {
        d.relay = CONF_RELAY_EVERYONE;
        d.show = true;
        d.speak = hear;
    } else if (target != 1 && targetExists) {
        d.relay = CONF_RELAY_ONE;
    }
    return d;
}

// Names and texts come from peers: a CR or LF in a handle would start a
// line of its own in the pane and the log.
static size_t Append(char *dst, size_t cap, size_t at, const char *src, size_t n)
{
    // at + 1 < cap keeps the last byte for the caller's NUL; once the buffer is full, later calls
    // add nothing.
    for (size_t i = 0; i < n && at + 1 < cap; i++)
        dst[at++] = ConfLineByte(src[i]);
    return at;
}

size_t ConfLineText(char *dst, size_t cap, bool mark, const char *name, bool nameWhole, const uint8_t *text,
                    uint32_t n)
{
    if (!dst || cap == 0)
        return 0;
    size_t at = 0;
    if (mark)
        at = Append(dst, cap, at, "[P] ", 4);
    // With mark set, "abcdefghijkl" and the text "hi" give "[P] abcdefghij> hi", 18 bytes.
    if (name) {
        size_t len = std::strlen(name);
        if (!nameWhole && len > 10)
            len = 10;
        at = Append(dst, cap, at, name, len);
    }
    at = Append(dst, cap, at, "> ", 2);
    if (text)
        at = Append(dst, cap, at, (const char *)text, n);
    dst[at] = '\0';
    return at;
}

void ConfSpeakerName(char *dst, size_t cap, const char *handle, const char *user, const char *host)
{
    if (!dst || cap == 0)
        return;
    if (handle && handle[0]) {
        CopyText(dst, cap, handle);
        return;
    }
    std::snprintf(dst, cap, "%s@%s", user ? user : "", host ? host : "");
}

void ConfNamePrefix(char *dst, size_t cap, const char *name)
{
    ConfLineText(dst, cap, false, name, false, nullptr, 0);
}

uint32_t ConfHostReadSize(uint32_t members)
{
    // 75 members make 74 others, so 16384 / 74 = 221 bytes; up to 9 members the read stays at the
    // full 2048.
    uint32_t others = members > 1 ? members - 1 : 1;
    uint32_t size = CONF_RELAY_PER_READ / others;
    if (size < CONF_COLOR_SIZE)
        return CONF_COLOR_SIZE;
    return size < CONF_MAX_PACKET ? size : CONF_MAX_PACKET;
}

size_t ConfFirstLine(const char *text, bool *found)
{
    size_t i = 0;
    *found = false;
    if (!text)
        return 0;
    // "ab\r\ncd" returns 2 with found set; the break itself is left for the caller to step over.
    for (; text[i]; i++) {
        if (text[i] == '\r' || text[i] == '\n') {
            *found = true;
            break;
        }
    }
    return i;
}
