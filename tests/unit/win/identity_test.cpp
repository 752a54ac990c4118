// The local identity's dialog and the profiles exchanged with peers, run
// against chat records whose send queues the tests read.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_res.h"
#include "base/core/shared.h"
#include "chat/core/inband.h"
#include "dialog_driver.h"
#include "directory/core/profile_rec.h"
#include "directory/identity.h"
#include "directory/identity_res.h"
#include "directory/profile.h"
#include "shell_records.h"
#include "stream_fixture.h"

using stream_test::Framed;

namespace {

class IdentityWorld : public stream_test::StreamWorld {
protected:
    // The dialog's user combo reads [USERS] of the main settings file, which
    // the local-user tests change while they run.
    MainSettingsFileLock mainFileLock;

    void SetUp() override
    {
        StreamWorld::SetUp();
        RegisterProfileClass();
        // A ring that already exists is used as it is. ownRing records the other case, so that
        // TearDown frees only a ring allocated here.
        if (!ResStringRing) {
            ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
            ownRing = true;
        }
        char dir[MAX_PATH];
        GetTempPathA(sizeof(dir), dir);
        // The process id in both names keeps test programs running at the same time out of each
        // other's files.
        std::snprintf(ini, sizeof(ini), "%smirvak-identity-%lu.ini", dir, GetCurrentProcessId());
        std::snprintf(picture, sizeof(picture), "%smirvak-identity-%lu.jpg", dir, GetCurrentProcessId());
        // Process ids come round again, and a file left by an earlier run would give Stored keys
        // that this test never wrote.
        DeleteFileA(ini);
        lstrcpyA(Settings->IniPath, ini);
        lstrcpyA(user->user, "alice");
        lstrcpyA(user->host, "example.com");
        lstrcpyA(user->password, "pw");
        RuntimeFlags = 1;
        // These values outlive a test. A bit 2 left over from an earlier dialog would upset the
        // checks on whether this test's change marked the profile.
        ProfileState = 0;
        KeepPassword = 1;
        IdentityRefused = 0;
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT leaves its pop-up open. Destroying it also clears
        // ProfileWindow and ProfileShown, so the next test starts without one.
        if (ProfileWindow)
            DestroyWindow(ProfileWindow);
        DeleteFileA(ini);
        DeleteFileA(picture);
        StreamWorld::TearDown();
        if (ownRing)
            FreeGlobalMem(&ResStringRing);
    }

    // The file is opened in binary mode so that its size is exactly the number asked for; the
    // bytes are no real JPEG, since only the length is being tried. A failed ASSERT leaves this
    // helper alone, and the calling test carries on with the failure recorded.
    void WritePicture(size_t bytes)
    {
        FILE *f = std::fopen(picture, "wb");
        ASSERT_NE(nullptr, f);
        std::string data(bytes, 'j');
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }

    // Gives "(none)" for a key that is absent, which tells it apart from a key stored with an
    // empty value.
    std::string Stored(const char *key)
    {
        char text[300];
        GetPrivateProfileStringA("Mirvak", key, "(none)", text, sizeof(text), ini);
        return text;
    }

    // Runs Local Info with the steps on the dialog; every step's dialog
    // must have come up.
    void RunLocalInfo(std::vector<DialogStep> steps)
    {
        // The driver must exist before the call, because the steps are played while
        // RegisterLocalUser has the dialog up. Its finished() is asked only after the dialog has
        // closed.
        DialogDriver driver(std::move(steps));
        RegisterLocalUser(MainWindow, 1);
        EXPECT_TRUE(driver.finished());
    }

    // True when the queue holds one framed RINF and nothing else. The size is compared first, so
    // an empty or short queue is never read past its end; the two bytes skipped are the frame's.
    static bool IsRinf(const std::vector<uint8_t> &q)
    {
        return q.size() == 2 + RINF_RECORD_SIZE && std::memcmp(q.data() + 2, "RINF", 4) == 0;
    }

    char ini[MAX_PATH];
    char picture[MAX_PATH];
    bool ownRing = false;
};

TEST_F(IdentityWorld, ProfileRequestAndReplyAreQueuedWholeOrNotAtAll)
{
    // The address is in network order: the bytes 7F 00 00 01 in memory are 127.0.0.1.
    ConnectionRecord *peer = AddConnection("bob", "b.example", 0x0100007F);
    lstrcpyA(user->city, "Oslo");
    user->age = 42;
    SendProfileRequest(peer);
    uint8_t gprf[GPRF_SIZE];
    BuildProfileRequest(gprf, sizeof(gprf));
    // The expected bytes come from the same builder the sender's record is compared with, so this
    // checks framing and queueing rather than the record's layout.
    EXPECT_EQ(Framed(gprf, sizeof(gprf)), Queue(peer));

    // Emptying the queue by hand leaves only the next record for Queue to return.
    peer->sendUsed = 0;
    SendProfileReply(peer);
    uint8_t rprf[RPRF_SIZE];
    BuildProfileRecord(rprf, sizeof(rprf), *user);
    EXPECT_EQ(Framed(rprf, sizeof(rprf)), Queue(peer));
    EXPECT_EQ(size_t(2 + 466), Queue(peer).size());

    // 468 more bytes need one to spare behind them.
    peer->sendUsed = SEND_QUEUE_CAPACITY - 468;
    SendProfileReply(peer);
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 468, peer->sendUsed);
    peer->sendUsed = SEND_QUEUE_CAPACITY - 469;
    SendProfileReply(peer);
    // With 469 bytes free the 468 go in and one stays free. One byte less room, as just above, and
    // nothing at all is written.
    EXPECT_EQ(SEND_QUEUE_CAPACITY - 1, peer->sendUsed);

    // A record that has left the list is never written.
    peer->sendUsed = 0;
    // The record leaves the connection list but its memory stays readable, so the test can still
    // look at sendUsed.
    Unlink(peer);
    SendProfileRequest(peer);
    EXPECT_EQ(0u, peer->sendUsed);
}

TEST_F(IdentityWorld, ReceivedProfileIsCutToItsFieldsAndReplacesTheOpenPopup)
{
    ConnectionRecord *peer = AddConnection("bob", "b.example", 0x0100007F);
    lstrcpyA(peer->handle, "Bobby");
    uint8_t rprf[RPRF_SIZE];
    std::memset(rprf, 'x', sizeof(rprf)); // no NUL in any field
    // The header is the word and a little-endian length: D2 01 is 0xD2 + 256 = 210 + 256 = 466,
    // the whole record. It has to be right, so that only the missing NULs are being tried.
    std::memcpy(rprf, "RPRF\xD2\x01\0\0", 8);
    // A profile nobody asked for shows nothing.
    ReceiveProfileRecord(peer, rprf, sizeof(rprf));
    EXPECT_EQ(nullptr, ProfileWindow);
    // The request is what makes a profile welcome; every later receive in this test has a request
    // of its own before it.
    SendProfileRequest(peer);
    ReceiveProfileRecord(peer, rprf, sizeof(rprf));
    ASSERT_NE(nullptr, ProfileWindow);
    ASSERT_NE(nullptr, ProfileShown);
    // Each text is cut to leave room for its NUL: 49 characters here and 254 for the comment,
    // instead of running on into the next field.
    EXPECT_EQ(std::string(49, 'x'), ProfileShown->city);
    EXPECT_EQ(std::string(49, 'x'), ProfileShown->occupation);
    EXPECT_EQ(std::string(254, 'x'), ProfileShown->comment);
    // The handle shown is the one the connection already has, not something taken from the record.
    // The user name stays empty.
    EXPECT_STREQ("Bobby", ProfileShown->handle);
    EXPECT_STREQ("", ProfileShown->user);
    RECT r;
    GetWindowRect(ProfileWindow, &r);
    EXPECT_EQ((RECT{128, 128, 128 + 319, 128 + 182}).left, r.left);
    EXPECT_EQ(128, r.top);
    EXPECT_EQ(319, r.right - r.left);
    EXPECT_EQ(182, r.bottom - r.top);
    char title[64];
    GetWindowTextA(ProfileWindow, title, sizeof(title));
    EXPECT_STREQ("Mirvak Profile", title);
    HWND comment = GetWindow(ProfileWindow, GW_CHILD);
    ASSERT_NE(nullptr, comment);
    EXPECT_EQ(254, GetWindowTextLengthA(comment));

    HWND first = ProfileWindow;
    UserRecord *firstRecord = ProfileShown;
    uint8_t second[RPRF_SIZE];
    UserRecord other{};
    lstrcpyA(other.country, "Norway");
    BuildProfileRecord(second, sizeof(second), other);
    SendProfileRequest(peer);
    ReceiveProfileRecord(peer, second, sizeof(second));
    // The second profile does not refill the first window: that one is destroyed and a new one
    // opens at the same 128, 128.
    EXPECT_FALSE(IsWindow(first));
    ASSERT_NE(nullptr, ProfileWindow);
    EXPECT_NE(first, ProfileWindow);
    (void)firstRecord;
    EXPECT_STREQ("Norway", ProfileShown->country);
    GetWindowRect(ProfileWindow, &r);
    EXPECT_EQ(128, r.left);
    EXPECT_EQ(128, r.top);

    // A record too short for its fields shows nothing and keeps the pop-up.
    HWND open = ProfileWindow;
    SendProfileRequest(peer);
    // The bytes are those of a good record and only the length passed is one short, so the length
    // alone decides.
    ReceiveProfileRecord(peer, second, RPRF_SIZE - 1);
    EXPECT_EQ(open, ProfileWindow);
    EXPECT_STREQ("Norway", ProfileShown->country);

    DestroyWindow(ProfileWindow);
    EXPECT_EQ(nullptr, ProfileWindow);
    EXPECT_EQ(nullptr, ProfileShown);
}

TEST_F(IdentityWorld, HomePageChangeTellsRecentPeersOnly)
{
    // The two peers differ in version, 3005 against 171, and only the newer one is sent a fresh
    // RINF.
    ConnectionRecord *recent = AddConnection("bob", "b.example", 0x0100007F, 3005);
    ConnectionRecord *old = AddConnection("carol", "c.example", 0x0200007F, 171);
    RunLocalInfo({[](HWND dlg) {
        SetDlgItemTextA(dlg, IDC_CONFIG_HOME_PAGE, "http://example.com/~alice/");
        DialogDriver::Press(dlg, IDOK);
        return true;
    }});
    EXPECT_TRUE(IsRinf(Queue(recent)));
    EXPECT_EQ(0u, old->sendUsed);
    EXPECT_STREQ("http://example.com/~alice/", user->homePage);
    EXPECT_EQ("http://example.com/~alice/", Stored("HOMEPAGE"));
    // The home page is not part of the profile the local server keeps.
    EXPECT_EQ(0, ProfileState & 2);
}

TEST_F(IdentityWorld, AddressChangeMarksTheProfileButTellsNoPeer)
{
    ConnectionRecord *recent = AddConnection("bob", "b.example", 0x0100007F, 3005);
    RunLocalInfo({[](HWND dlg) {
        // Both leading asterisks are dropped before the address is split at the @, so neither the
        // record nor the file keeps a mark.
        SetDlgItemTextA(dlg, IDC_CONFIG_ADDRESS, "**alicia@example.org");
        DialogDriver::Press(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ(0u, recent->sendUsed);
    EXPECT_EQ(2, ProfileState & 2);
    EXPECT_STREQ("alicia", user->user);
    EXPECT_STREQ("example.org", user->host);
    EXPECT_EQ("alicia@example.org", Stored("LOCALNAME"));
    EXPECT_EQ("FALSE", Stored("LOCAL_DIRECT"));
    EXPECT_EQ(0, LocalDirect);
    // The password is never written as typed.
    std::string stored = Stored("LOCALPASS");
    // Both checks are needed: a key that was never written reads as "(none)", which would pass the
    // search for "pw" by itself.
    EXPECT_NE("(none)", stored);
    EXPECT_EQ(std::string::npos, stored.find("pw"));
}

TEST_F(IdentityWorld, RefusedIdentityShowsTheMarkUntilConfirmed)
{
    // 48 characters plus the mark make 49, which with the NUL exactly fill the 50 bytes of
    // peerUser. A longer mark or name would be cut.
    std::string full(48, 'u');
    lstrcpyA(user->user, full.c_str());
    lstrcpyA(user->handle, "Alice");
    MarkIdentityRefused();
    char peerUser[50], peerHandle[32];
    GetPeerIdentity(peerUser, sizeof(peerUser), peerHandle, sizeof(peerHandle));
    EXPECT_EQ("*" + full, std::string(peerUser));
    EXPECT_STREQ("*Alice", peerHandle);
    EXPECT_EQ(full, std::string(user->user)); // the record keeps every character

    std::string shownAddress, shownHandle;
    RunLocalInfo({[&](HWND dlg) {
        shownAddress = DialogDriver::Text(dlg, IDC_CONFIG_ADDRESS);
        shownHandle = DialogDriver::Text(dlg, IDC_CONFIG_HANDLE);
        // OK is pressed with the marked texts untouched, so the dialog itself has to strip the
        // marks before it stores them.
        DialogDriver::Press(dlg, IDOK);
        return true;
    }});
    EXPECT_EQ("*" + full + "@example.com", shownAddress);
    EXPECT_EQ("*Alice", shownHandle);
    EXPECT_EQ(0, IdentityRefused);
    EXPECT_EQ(full, std::string(user->user));
    EXPECT_STREQ("Alice", user->handle);
    EXPECT_EQ(full + "@example.com", Stored("LOCALNAME"));
    EXPECT_EQ("Alice", Stored("NAME_HANDLE"));
    // Peers saw the marked handle: the unmarked one is news to them.
    EXPECT_EQ(2, ProfileState & 2);
}

TEST_F(IdentityWorld, PictureOfTenKilobytesIsTheLargestTaken)
{
    // The limit is 10 * 1024 = 10240 bytes, so this file is one byte too large.
    WritePicture(10241);
    std::string box;
    const char *path = picture;
    RunLocalInfo({
        [&](HWND dlg) {
            SetDlgItemTextA(dlg, IDC_CONFIG_PICTURE, path);
            DialogDriver::Press(dlg, IDOK);
            return true;
        },
        [&](HWND active) {
            // The configuration dialog has this control and the message box does not. Returning
            // false leaves the step waiting until the box is the active window.
            if (GetDlgItem(active, IDC_CONFIG_PICTURE))
                return false;
            std::string text = DialogDriver::BoxText(active);
            if (text.empty())
                return false;
            box = text;
            // Posting returns at once, and the box closes from its own message loop after this
            // step has ended.
            PostMessageA(active, WM_COMMAND, IDOK, 0);
            return true;
        },
        [](HWND dlg) {
            if (GetDlgItem(dlg, IDC_CONFIG_PICTURE) == nullptr)
                return false;
            // The refused file left the dialog open, so it has to be cancelled for
            // RegisterLocalUser to return.
            DialogDriver::Press(dlg, IDCANCEL);
            return true;
        },
    });
    EXPECT_EQ("JPEG image must be 10K or less in size.", box);
    EXPECT_STREQ("", user->picture);

    WritePicture(10240);
    RunLocalInfo({[&](HWND dlg) {
        SetDlgItemTextA(dlg, IDC_CONFIG_PICTURE, path);
        DialogDriver::Press(dlg, IDOK);
        return true;
    }});
    EXPECT_STREQ(picture, user->picture);
    EXPECT_EQ(std::string(picture), Stored("SELF_PICT"));
}

TEST_F(IdentityWorld, EmptyPasswordOrAddressWithoutAtKeepsTheDialogOpen)
{
    int attempts = 0;
    RunLocalInfo({
        [&](HWND dlg) {
            SetDlgItemTextA(dlg, IDC_CONFIG_PASSWORD, "");
            DialogDriver::Press(dlg, IDOK);
            return true;
        },
        [&](HWND dlg) {
            // Counts the times the dialog is still there after a refused OK: once after the empty
            // password and once after the address without an @, hence 2.
            attempts++;
            // The password is put back so that the address is the only thing left to refuse.
            SetDlgItemTextA(dlg, IDC_CONFIG_PASSWORD, "pw");
            SetDlgItemTextA(dlg, IDC_CONFIG_ADDRESS, "nobody");
            DialogDriver::Press(dlg, IDOK);
            return true;
        },
        [&](HWND dlg) {
            attempts++;
            DialogDriver::Press(dlg, IDCANCEL);
            return true;
        },
    });
    EXPECT_EQ(2, attempts);
    EXPECT_STREQ("alice", user->user);
    EXPECT_EQ("(none)", Stored("LOCALNAME"));
}

TEST_F(IdentityWorld, TypedSpaceCutsTheAddress)
{
    std::string after;
    RunLocalInfo({[&](HWND dlg) {
        SetDlgItemTextA(dlg, IDC_CONFIG_ADDRESS, "ali ce@example.com");
        // The text is read back before a button is pressed, so the cut is made as the text arrives
        // and not on OK.
        after = DialogDriver::Text(dlg, IDC_CONFIG_ADDRESS);
        DialogDriver::Press(dlg, IDCANCEL);
        return true;
    }});
    EXPECT_EQ("ali", after);
}

} // namespace
