/*
 * Exercises the call-blocking book, the request log and the address book against real files in a
 * private directory, then the dialog that edits the blocking book. The file tests write or change
 * a book through the functions under test and check both the lookup's answer and the stored text.
 * The dialog tests store their steps in BookAction and start a thread timer before calling
 * EditBlockBook, which does not return until the dialog closes; the timer finds the dialog, runs
 * the steps and closes it. Results are gathered in local variables and checked afterwards.
 */
#include "base/block_book.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "book_dir_records.h"
#include "chat/chat_port_res.h"
#include "chat/core/cmdport.h"
#include "shell/block_book_dialog.h"
#include "shell/block_book_res.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// The base fixture points the book directory at a folder of this process and deletes the files
// after each test, so each test begins without a book. The helpers reach the files without using
// the functions under test.
class BlockBookFiles : public BookDirRecords {
protected:
    void WriteBook(const char *text) const
    {
        // Binary mode keeps the "\r\n" in the text as given. A failed ASSERT leaves only this
        // helper, not the test that called it.
        FILE *f = std::fopen(Path("MIRBLOCK.DAT").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs(text, f);
        std::fclose(f);
    }

    std::string Read(const char *name) const
    {
        // A file that cannot be opened reads as an empty string, the same as an empty file.
        std::string text;
        FILE *f = std::fopen(Path(name).c_str(), "rb");
        if (!f)
            return text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;)
            text.append(buf, n);
        std::fclose(f);
        return text;
    }

    std::string Value(const char *section, const char *key) const
    {
        char value[16];
        // "(none)" tells a missing key from one stored as "0", which is present but unblocked. The
        // full path matters: the profile functions look up a bare file name in the Windows
        // directory.
        GetPrivateProfileStringA(section, key, "(none)", value, sizeof(value), Path("MIRBLOCK.DAT").c_str());
        return value;
    }

};

TEST_F(BlockBookFiles, EntriesBlockByTypeAndDomainPrefixesByDot)
{
    EXPECT_EQ(0, IsAddressBlocked("10.1.2.3", 2)) << "a missing book blocks nothing";
    WriteBook("[MIRVAK_ADDR]\r\nBob@Far.Host=1\r\neve@x=0\r\n"
              "[IP_ADDR]\r\n10.1.2.3=1\r\n"
              "[DOMAIN_ADDR]\r\n10.1=1\r\n192.168.5.7=1\r\n172.16=0\r\n");
    // Type 1 looks up a user address, type 2 a full IP address and then its dotted prefixes, type
    // 3 only the prefixes. So "10.1.5" as type 3 is blocked by 10.1, while "10.1" has just the
    // prefix "10", which is not listed.
    const struct {
        const char *text;
        int type;
        int blocked;
    } cases[] = {
        {"bob@far.host", 1, 1},  // keys match without regard to case
        {"eve@x", 1, 0},         // unblocked
        {"bob@far.host2", 1, 0},
        {"10.1.2.3", 2, 1},
        {"10.1.9.9", 2, 1},      // by its prefix 10.1
        {"10.12.0.1", 2, 0},     // 10.1 is no prefix of 10.12
        {"192.168.5.7", 2, 0},   // a domain entry never blocks the full text
        {"172.16.0.1", 2, 0},
        {"10.1.5", 3, 1},
        {"10.1", 3, 0},
        {"bob@far.host", 2, 0},  // each type reads its own sections
        {"10.1.2.3", 4, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.blocked, IsAddressBlocked(c.text, c.type)) << c.text << " type " << c.type;
}

TEST_F(BlockBookFiles, ABigSectionIsReadToItsEnd)
{
    // The one blocking entry comes after 2000 unblocked ones, so a read cut short at some buffer
    // size would miss it and return 0. Dividing by 250 keeps the last number of each address
    // between 0 and 249.
    std::string book = "[IP_ADDR]\r\n";
    for (int i = 0; i < 2000; i++)
        book += "10.200." + std::to_string(i / 250) + "." + std::to_string(i % 250) + "=0\r\n";
    book += "10.99.99.99=1\r\n";
    ASSERT_GT(book.size(), 4192u * 4);
    WriteBook(book.c_str());
    EXPECT_EQ(1, IsAddressBlocked("10.99.99.99", 2));
}

TEST_F(BlockBookFiles, WriteBlockEntryBlocksDeletesAndUnblocks)
{
    // The first argument is the operation: 1 stores "1", 3 stores "0" and keeps the key, 2 deletes
    // the key. The second is the address type, here 3 for a domain prefix.
    EXPECT_EQ(1, WriteBlockEntry(1, 3, "MIRBLOCK.DAT", "10.5"));
    EXPECT_EQ("1", Value("DOMAIN_ADDR", "10.5"));
    EXPECT_EQ(1, IsAddressBlocked("10.5.1.1", 2));
    EXPECT_EQ(1, WriteBlockEntry(3, 3, "MIRBLOCK.DAT", "10.5"));
    EXPECT_EQ("0", Value("DOMAIN_ADDR", "10.5"));
    EXPECT_EQ(0, IsAddressBlocked("10.5.1.1", 2));
    EXPECT_EQ(1, WriteBlockEntry(2, 3, "MIRBLOCK.DAT", "10.5"));
    EXPECT_EQ("(none)", Value("DOMAIN_ADDR", "10.5"));
    EXPECT_EQ(1, WriteBlockEntry(7, 1, "MIRBLOCK.DAT", "a@b")) << "an unknown operation does nothing";
    EXPECT_EQ("(none)", Value("MIRVAK_ADDR", "a@b"));
    // Types outside 1 to 3 have no section and are refused with 0, unlike an unknown operation,
    // which returns 1.
    EXPECT_EQ(0, WriteBlockEntry(1, 0, "MIRBLOCK.DAT", "a@b"));
    EXPECT_EQ(0, WriteBlockEntry(1, 4, "MIRBLOCK.DAT", "a@b"));
    // Keys that would break the file's lines are never written.
    for (const char *bad : {"x=y@z", "[IP_ADDR]", "a@b\tc", "a,b@c", ""})
        EXPECT_EQ(0, WriteBlockEntry(1, 1, "MIRBLOCK.DAT", bad)) << bad;
    // Even the section name is absent, so neither the unknown operation nor any refused key left a
    // trace in the file.
    EXPECT_EQ(std::string::npos, Read("MIRBLOCK.DAT").find("MIRVAK_ADDR"));
}

TEST_F(BlockBookFiles, LogLinesKeepTheirFormatAndCannotBeSplitByThePeer)
{
    TalkRequest with = {};
    CopyText(with.address, sizeof(with.address), "carol@far.host");
    CopyText(with.handle, sizeof(with.handle), "Carol");
    // The line break in the subject must become two spaces, one for each character; kept as it is,
    // it would start a log line of the peer's choosing.
    CopyText(with.subject, sizeof(with.subject), "hi\r\nforged line");
    TalkRequest without = {};
    CopyText(without.address, sizeof(without.address), "dan@near");
    WriteLogEntry(with.address, with.handle, with.subject);
    WriteLogEntry(without.address, without.handle, without.subject);
    std::string log = Read("MIRVAK.LOG");
    size_t cut = log.find("\r\n");
    ASSERT_NE(std::string::npos, cut);
    // Everything after the first line break counts as the second entry, so an extra line would
    // make its comparison fail.
    std::string first = log.substr(0, cut + 2), second = log.substr(cut + 2);
    // "MM/DD/YY HH:MM:SS - " is 20 characters.
    ASSERT_GT(first.size(), 20u);
    // These length checks also keep substr(17) below from throwing on a short line.
    ASSERT_GT(second.size(), 20u);
    int mo, d, y, h, mi, s;
    EXPECT_EQ(6, std::sscanf(first.c_str(), "%2d/%2d/%2d %2d:%2d:%2d", &mo, &d, &y, &h, &mi, &s));
    // The date and the time take 8 characters each with a space between, so position 17 is where
    // the fixed " - " begins.
    EXPECT_EQ(" - carol@far.host (Carol) - hi  forged line\r\n", first.substr(17));
    // Without a handle the parentheses go too, but the separator before the empty subject stays.
    EXPECT_EQ(" - dan@near - \r\n", second.substr(17));
}

TEST_F(BlockBookFiles, AppendBookLineAddsOneCleanLine)
{
    // A tab divides the entry from its note, so a tab or carriage return inside the note becomes a
    // space. A null or empty note leaves out the dividing tab as well.
    EXPECT_EQ(1, AppendBookLine("MIRBOOK.DAT", "a@b,D", "Ann\tthe\rfirst"));
    EXPECT_EQ(1, AppendBookLine("MIRBOOK.DAT", "c@d,L", nullptr));
    EXPECT_EQ(1, AppendBookLine("MIRBOOK.DAT", "e@f,L", ""));
    EXPECT_EQ("a@b,D\tAnn the first\r\nc@d,L\r\ne@f,L\r\n", Read("MIRBOOK.DAT"));
    EXPECT_EQ(0, AppendBookLine("no-such-dir\\MIRBOOK.DAT", "x@y", nullptr));
}

// ---- the dialog ------------------------------------------------------------------

std::function<void(HWND)> BookAction;
// Timer ticks spent waiting for the dialog; each dialog test resets it before starting the timer.
int BookWaits;

// Called from the dialog's own message loop, as EditBlockBook holds the test's thread until the
// dialog ends.
void CALLBACK DriveBlockBook(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = FindWindowA("#32770", "Mirvak Call Blocking Book");
    // FindWindowA searches the whole desktop, so the thread check passes over a dialog of the same
    // title that belongs to another process.
    if (dialog && GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) {
        // The timer goes first, so that no later tick can run the action again if the action lets
        // messages through.
        KillTimer(nullptr, timer);
        BookAction(dialog);
        // An action need not close the dialog itself; without this EditBlockBook would not return.
        if (IsWindow(dialog))
            EndDialog(dialog, IDOK);
        return;
    }
    if (++BookWaits > 100)
        KillTimer(nullptr, timer); // the test then fails on its expectations
}

void Click(HWND dialog, int id)
{
    // SendMessageA returns only after the dialog has handled the click, so the list and the file
    // can be read straight away.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

std::string ItemText(HWND dialog, int i)
{
    char text[256] = "";
    SendDlgItemMessageA(dialog, IDC_BLOCK_LIST, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
    return text;
}

TEST_F(BlockBookFiles, DialogListsAddsAndRemovesEntriesByType)
{
    WriteBook("[IP_ADDR]\r\n10.1.2.3=1\r\n[MIRVAK_ADDR]\r\nbob@far=1\r\n[DOMAIN_ADDR]\r\n10.9=1\r\n");
    std::string label, ipLabel, firstItems;
    // No expected count is -1, so the test cannot pass if the dialog never appeared and the action
    // did not run.
    int count = -1, afterBadAdds = -1, afterAdds = -1, afterRemove = -1;
    BookAction = [&](HWND d) {
        char text[256];
        GetDlgItemTextA(d, IDC_BLOCK_LABEL, text, sizeof(text));
        label = text;
        count = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; i++)
            firstItems += ItemText(d, i) + ";";
        // Mirvak type: an address without "@" and an unsafe key do nothing.
        for (const char *bad : {"noatsign", "x=y@z", ""}) {
            SetDlgItemTextA(d, IDC_BLOCK_EDIT, bad);
            Click(d, IDC_BLOCK_ADD);
        }
        afterBadAdds = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        SetDlgItemTextA(d, IDC_BLOCK_EDIT, "carl@h");
        Click(d, IDC_BLOCK_ADD);
        // The WM_COMMAND sent by Click does not move the radio mark as a real click would, so the
        // mark is set first and the dialog is told of it afterwards.
        CheckRadioButton(d, IDC_BLOCK_MIRVAK, IDC_BLOCK_DOMAIN, IDC_BLOCK_IP);
        Click(d, IDC_BLOCK_IP);
        GetDlgItemTextA(d, IDC_BLOCK_LABEL, text, sizeof(text));
        ipLabel = text;
        SetDlgItemTextA(d, IDC_BLOCK_EDIT, "10.7.7.7");
        Click(d, IDC_BLOCK_ADD);
        afterAdds = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        Click(d, IDC_BLOCK_REMOVE); // no selection: nothing
        // The row is looked up by its text, starting at the top, so the test does not depend on
        // the list's order.
        LRESULT bob = SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "bob@far");
        SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_SETCURSEL, (WPARAM)bob, 0);
        // The IP type is still chosen while a Mirvak address is removed: removal goes by the
        // selected entry, not by the radio button.
        Click(d, IDC_BLOCK_REMOVE);
        afterRemove = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
    };
    BookWaits = 0;
    // The timer must be running before EditBlockBook, since nothing after that call runs until the
    // dialog is closed. At 50 ms a tick, the wait is given up after about five seconds.
    SetTimer(nullptr, 0, 50, DriveBlockBook);
    EditBlockBook(window);
    EXPECT_EQ("Mirvak Address (User@Host):", label);
    EXPECT_EQ("Specific IP Address (123.45.67.89):", ipLabel);
    EXPECT_EQ(3, count);
    EXPECT_NE(std::string::npos, firstItems.find("bob@far;"));
    EXPECT_NE(std::string::npos, firstItems.find("10.1.2.3;"));
    EXPECT_NE(std::string::npos, firstItems.find("10.9;"));
    EXPECT_EQ(3, afterBadAdds);
    EXPECT_EQ(5, afterAdds);
    EXPECT_EQ(4, afterRemove);
    EXPECT_EQ("1", Value("MIRVAK_ADDR", "carl@h"));
    EXPECT_EQ("1", Value("IP_ADDR", "10.7.7.7"));
    EXPECT_EQ("(none)", Value("MIRVAK_ADDR", "bob@far"));
    EXPECT_EQ("(none)", Value("MIRVAK_ADDR", "noatsign"));
    EXPECT_EQ("1", Value("DOMAIN_ADDR", "10.9"));
}

TEST_F(BlockBookFiles, RemoveTakesAnyKeyTheBookHoldsAndKeepsTheLineOfOneItCannot)
{
    // Keys the dialog would never write, as a carried-over or hand-edited
    // book may hold them.
    const char *const odd[] = {"spam,bot@x.com", "odd]one@x", "a[b@x", "tab\tbed@x"};
    std::string book = "[MIRVAK_ADDR]\r\n";
    for (const char *key : odd)
        book += std::string(key) + "=1\r\n";
    book += "kept@x=1\r\n[DOMAIN_ADDR]\r\n10,1=1\r\n";
    WriteBook(book.c_str());
    // Proves that the lookup sees these keys before the removal; otherwise the zeros expected at
    // the end would mean nothing.
    for (const char *key : odd)
        ASSERT_EQ(1, IsAddressBlocked(key, 1)) << key;

    std::string listed;
    int afterOdd = -1, afterLocked = -1;
    BookAction = [&](HWND d) {
        int count = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        for (int i = 0; i < count; i++)
            listed += ItemText(d, i) + ";";
        // The last key lies in the domain section, so the removals have to reach more than one
        // section.
        for (const char *key : {"spam,bot@x.com", "odd]one@x", "a[b@x", "tab\tbed@x", "10,1"}) {
            LRESULT i = SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)key);
            SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_SETCURSEL, (WPARAM)i, 0);
            Click(d, IDC_BLOCK_REMOVE);
        }
        afterOdd = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        // A book that cannot be written keeps the entry, in the list too.
        HANDLE lock = CreateFileA(Path("MIRBLOCK.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        // The book is now open with no sharing, so other attempts to open it fail until the handle
        // is closed, and the removal below cannot change the file.
        LRESULT kept = SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "kept@x");
        SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_SETCURSEL, (WPARAM)kept, 0);
        Click(d, IDC_BLOCK_REMOVE);
        afterLocked = (int)SendDlgItemMessageA(d, IDC_BLOCK_LIST, LB_GETCOUNT, 0, 0);
        // Must come before the checks after the dialog, which open the book again.
        CloseHandle(lock);
    };
    BookWaits = 0;
    SetTimer(nullptr, 0, 50, DriveBlockBook);
    EditBlockBook(window);
    EXPECT_EQ("spam,bot@x.com;odd]one@x;a[b@x;tab\tbed@x;kept@x;10,1;", listed);
    // Six entries were listed and five removed. The count stays at 1 after the locked attempt
    // because the entry is still in the file.
    EXPECT_EQ(1, afterOdd);
    EXPECT_EQ(1, afterLocked);
    for (const char *key : odd)
        EXPECT_EQ(0, IsAddressBlocked(key, 1)) << key;
    EXPECT_EQ(0, IsAddressBlocked("10.1.2.3", 2));
    EXPECT_EQ(1, IsAddressBlocked("kept@x", 1));
    // Only the removed lines are gone; the emptied domain section keeps its heading.
    EXPECT_EQ("[MIRVAK_ADDR]\r\nkept@x=1\r\n[DOMAIN_ADDR]\r\n", Read("MIRBLOCK.DAT"));
}

TEST_F(BlockBookFiles, ADeleteReportsAKeyThatStillReads)
{
    // A second line of one key: the first delete leaves the caller blocked,
    // and says so.
    WriteBook("[IP_ADDR]\r\n10.2.3.4=1\r\n10.2.3.4=1\r\n");
    // One delete takes one line, so the duplicate still blocks and the result is 0. The second
    // call removes the last line and returns 1.
    EXPECT_EQ(0, WriteBlockEntry(2, 2, "MIRBLOCK.DAT", "10.2.3.4"));
    EXPECT_EQ(1, IsAddressBlocked("10.2.3.4", 2));
    EXPECT_EQ(1, WriteBlockEntry(2, 2, "MIRBLOCK.DAT", "10.2.3.4"));
    EXPECT_EQ(0, IsAddressBlocked("10.2.3.4", 2));
    EXPECT_EQ(0, WriteBlockEntry(2, 2, "MIRBLOCK.DAT", ""));
}

} // namespace
