// The host's decisions: the fixed order of the join checks, the relay of a
// member's line under each moderation mode and target, the display filter,
// and the labels in front of shown lines.
#include "conference/core/conf_rules.h"

#include "chat/core/nack_reasons.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Context behind the Ask callback: answer is the pretended user's reply, and calls shows whether a
// refusal came from the user or fell before any dialog.
struct Asker {
    bool answer;
    int calls;
};

// Counts the call before answering, so a refusal is counted like a consent. The untyped context
// must point to an Asker.
bool Ask(void *context)
{
    Asker *a = (Asker *)context;
    a->calls++;
    return a->answer;
}

// The rows pin this order: blocked, not found, full, then the dialog unless admission is
// automatic, and the age check last. A joiner with a dialog already open is refused only on the
// path that would ask. Where two grounds apply, the verdict shows which check ran first.
TEST(ConferenceJoinChecks, RunInTheirFixedOrder)
{
    struct Case {
        const char *what;
        // Filled by position, in the column order given below. Connections and open dialogs count
        // together against max: 74 + 1 reaches 75 and is full, 74 + 0 leaves one place.
        ConfJoinFacts facts;
        bool answer;
        uint32_t verdict;
        // Expected number of Ask calls; 0 shows that the verdict fell without a dialog.
        int asked;
    } cases[] = {
        // blocked, found, connections, dialogs, max, auto, minor, permit, asked
        {"admitted without asking", {false, true, 3, 0, 75, true, false, false, false}, false, 0, 0},
        {"admitted by the user", {false, true, 0, 0, 75, false, false, false, false}, true, 0, 1},
        {"declined by the user", {false, true, 0, 0, 75, false, false, false, false}, false, NACK_CONF_REFUSED, 1},
        {"blocked comes before no such conference", {true, false, 0, 0, 75, false, false, false, false}, true,
         NACK_CONF_REFUSED, 0},
        {"no such conference before full", {false, false, 80, 0, 75, false, false, false, false}, true,
         NACK_NO_SUCH_CONFERENCE, 0},
        {"74 members and one open dialog is full", {false, true, 74, 1, 75, false, false, false, false}, true,
         NACK_CONF_FULL, 0},
        {"74 members alone still fit", {false, true, 74, 0, 75, true, false, false, false}, false, 0, 0},
        {"full before the dialog", {false, true, 75, 0, 75, false, false, false, false}, true, NACK_CONF_FULL, 0},
        {"a minor is asked about before being refused", {false, true, 0, 0, 75, false, true, false, false}, true,
         NACK_CONF_REFUSED, 1},
        {"a minor where all ages are welcome", {false, true, 0, 0, 75, true, true, true, false}, false, 0, 0},
        {"a minor refused even when admitted automatically", {false, true, 0, 0, 75, true, true, false, false}, false,
         NACK_CONF_REFUSED, 0},
        {"a joiner already being asked is refused without a second dialog",
         {false, true, 0, 1, 75, false, false, false, true}, true, NACK_CONF_REFUSED, 0},
        {"another joiner is asked beside the open dialog", {false, true, 0, 1, 75, false, false, false, false}, true,
         0, 1},
        {"automatic admission asks nobody, so one being asked is no bar",
         {false, true, 0, 1, 75, true, false, false, true}, false, 0, 0},
    };
    for (const Case &c : cases) {
        Asker a = {c.answer, 0};
        EXPECT_EQ(c.verdict, ConfJoinVerdict(c.facts, Ask, &a)) << c.what;
        EXPECT_EQ(c.asked, a.calls) << c.what;
    }
}

// Both parts must match: the address exactly, the user@host as a whole string without regard to
// letter case. A prefix match would wrongly accept the longer name ending in .org.
TEST(ConferenceJoinChecks, OneJoinerIsOneAddressAndOneUserAtHost)
{
    const uint32_t here = 0x0A000002, there = 0x0A000003;
    const struct {
        const char *what;
        uint32_t address;
        const char *userHost;
        bool same;
    } cases[] = {
        {"the same joiner again", here, "fay@f.example", true},
        {"in other letter case", here, "FAY@F.Example", true},
        {"another user behind the address", here, "gus@f.example", false},
        {"the same name from elsewhere", there, "fay@f.example", false},
        {"a longer name", here, "fay@f.example.org", false},
        {"no address", 0, "fay@f.example", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.same, ConfSameJoiner(c.address, c.userHost, here, "fay@f.example")) << c.what;
    // A missing name matches nobody, even from the same address.
    EXPECT_FALSE(ConfSameJoiner(here, nullptr, here, "fay@f.example"));
}

// Unmoderated, a line for everyone is passed on whatever the speaker's marks, which decide only
// what the host itself shows. Moderated, the same marks also decide the relay, so a removed
// speaker reaches nobody, not even a single member.
TEST(ConferenceRelay, FollowsModerationAndTarget)
{
    const uint32_t hear = CONF_PERSON_HEAR, removed = CONF_PERSON_REMOVED, chosen = CONF_PERSON_CHOSEN;
    // Target 0 means everyone and 1 the host; a larger number such as this names one member, who
    // must still exist for the relay.
    const uint32_t member = 0x0200000A;
    struct Case {
        const char *what;
        bool moderated, choose;
        uint32_t flags, target;
        bool targetExists;
        ConfRelayKind relay;
        // speak needs both the hear flag and a shown line: the heard line to one member stays
        // silent because show is false. mark is set only for a line sent to the host alone.
        bool show, speak, mark;
    } cases[] = {
        {"unmoderated, to everyone", false, false, hear, 0, false, CONF_RELAY_EVERYONE, true, true, false},
        {"unmoderated, removed speaker still relayed", false, false, removed, 0, false, CONF_RELAY_EVERYONE, false,
         false, false},
        {"unmoderated, not chosen in choose mode still relayed", false, true, 0, 0, false, CONF_RELAY_EVERYONE,
         false, false, false},
        {"unmoderated, to the host only", false, false, 0, 1, false, CONF_RELAY_NONE, true, false, true},
        {"unmoderated, to the host, heard", false, false, hear, 1, false, CONF_RELAY_NONE, true, true, true},
        {"unmoderated, to one member", false, false, hear, member, true, CONF_RELAY_ONE, false, false, false},
        {"unmoderated, to a member who left", false, false, 0, member, false, CONF_RELAY_NONE, false, false, false},
        {"moderated, to everyone", true, false, 0, 0, false, CONF_RELAY_EVERYONE, true, false, false},
        {"moderated, chosen in choose mode", true, true, chosen | hear, 0, false, CONF_RELAY_EVERYONE, true, true,
         false},
        {"moderated, not chosen reaches nobody", true, true, 0, 0, false, CONF_RELAY_NONE, false, false, false},
        {"moderated, removed reaches nobody", true, false, removed, 0, false, CONF_RELAY_NONE, false, false,
         false},
        {"moderated, to one member", true, false, 0, member, true, CONF_RELAY_ONE, false, false, false},
        {"moderated, to the host is dropped", true, false, 0, 1, false, CONF_RELAY_NONE, false, false, false},
        {"moderated, removed and private is dropped", true, false, removed, member, true, CONF_RELAY_NONE, false,
         false, false},
    };
    for (const Case &c : cases) {
        ConfRelayDecision d = ConfHostRelay(c.moderated, c.choose, c.flags, c.target, c.targetExists);
        EXPECT_EQ(c.relay, d.relay) << c.what;
        EXPECT_EQ(c.show, d.show) << c.what;
        EXPECT_EQ(c.speak, d.speak) << c.what;
        EXPECT_EQ(c.mark, d.mark) << c.what;
    }
}

// The arguments are choose mode, whether the speaker has an entry, and the entry's flags. Outside
// choose mode a line is shown unless its speaker is removed; in choose mode the speaker must be
// chosen.
TEST(ConferenceRelay, DisplayFilter)
{
    EXPECT_TRUE(ConfLineShown(false, false, 0));
    EXPECT_TRUE(ConfLineShown(false, true, CONF_PERSON_HEAR));
    EXPECT_FALSE(ConfLineShown(false, true, CONF_PERSON_REMOVED));
    EXPECT_TRUE(ConfLineShown(true, true, CONF_PERSON_CHOSEN));
    EXPECT_FALSE(ConfLineShown(true, true, 0));
    EXPECT_FALSE(ConfLineShown(true, false, 0)); // nobody can choose a speaker without an entry
}

TEST(ConferenceLabels, NamesAreCutAndMarked)
{
    char out[64];
    // No NUL ends these bytes, so the length passed decides: 4 takes all, 2 gives hi. The
    // backspace, byte 8, passes through unchanged.
    const uint8_t text[] = {'h', 'i', 8, 'x'};
    ConfLineText(out, sizeof(out), false, "Fourteen_chars", false, text, sizeof(text));
    EXPECT_EQ(std::string("Fourteen_c> hi\bx"), out);
    ConfLineText(out, sizeof(out), true, "bob", false, text, 2);
    EXPECT_STREQ("[P] bob> hi", out);
    // The flag after the name lifts the cut to 10 characters, so this 15-character label stays
    // whole.
    ConfLineText(out, sizeof(out), false, "Welcome Message", true, text, 2);
    EXPECT_STREQ("Welcome Message> hi", out);
    // The output never overruns its buffer.
    char small[8];
    EXPECT_EQ(7u, ConfLineText(small, sizeof(small), true, "bob", false, text, 2));
    EXPECT_STREQ("[P] bob", small);

    char name[64];
    // An empty display name falls back to user@host; ConfNamePrefix cuts even that to 10
    // characters.
    ConfSpeakerName(name, sizeof(name), "", "bob", "b.example");
    EXPECT_STREQ("bob@b.example", name);
    ConfSpeakerName(name, sizeof(name), "Bobby", "bob", "b.example");
    EXPECT_STREQ("Bobby", name);
    ConfNamePrefix(name, sizeof(name), "bob@b.example");
    EXPECT_STREQ("bob@b.exam> ", name);
}

// Either \r or \n ends the line, whichever comes first, and the count leaves it out. Without a
// break the count is the whole length.
TEST(ConferenceInput, FirstLineEndsAtTheFirstBreak)
{
    struct Case {
        const char *text;
        size_t n;
        bool found;
    } cases[] = {
        {"typing", 6, false}, {"line\r\nrest", 4, true}, {"\r\n", 0, true}, {"a\nb\rc", 1, true}, {"", 0, false},
    };
    for (const Case &c : cases) {
        // Unset before the call, so ConfFirstLine must write it on both outcomes. It alone tells
        // an empty line from empty input, as both give 0.
        bool found;
        EXPECT_EQ(c.n, ConfFirstLine(c.text, &found)) << c.text;
        EXPECT_EQ(c.found, found) << c.text;
    }
}

} // namespace
