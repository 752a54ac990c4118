/*
 * Drives the modeless address book dialog through its own controls and checks what comes out: the
 * rows of its list, the bytes of its file and the ConnectRequest posted to the main window. The
 * fixture points Settings->BookDir at a temporary directory and puts its own window in MainWindow,
 * so that files and posted requests land where a test can reach them. A test usually writes the
 * file, calls OpenBook, then types, selects and presses by control id. Those steps are sent, not
 * posted, so their effects are complete when the call returns. The request itself is posted and
 * stays in the queue until it is taken and freed.
 */
#include "base/core/shared.h"
#include "base/messages.h"
#include "chat/connection.h"
#include "dialog_box_closer.h"
#include "directory/book_dialog.h"
#include "directory/core/book.h"
#include "directory/lookup_res.h"
#include "shell/mainwnd.h"
#include "shell_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using box_closer::Boxes;

// One list row as a test sees it: the visible text, then the mark, address and name from the
// BookEntry attached to that row. The text is the name when the entry has one and the address
// otherwise.
struct Item {
    std::string text;
    char mark;
    std::string address;
    std::string name;
};

class BookTest : public ShellRecords {
protected:
    void SetUp() override
    {
        ShellRecords::SetUp();
        closer_ = box_closer::Start();
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        // The process id keeps two test runs on one machine out of each other's directory.
        dir = std::string(temp) + "mvbook" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir.c_str(), nullptr);
        CopyText(Settings->BookDir, sizeof(Settings->BookDir), dir.c_str());
        savedMain = MainWindow;
        MainWindow = window;
        // A killed run may have left a book under the same process id; without this, tests that
        // expect no file could find entries.
        DeleteFileA(Path().c_str());
    }
    void TearDown() override
    {
        // A test may end with the book still open, so it is destroyed here, while its main window
        // and settings are still in place.
        if (ModelessDialog)
            DestroyWindow(ModelessDialog);
        box_closer::Stop(closer_);
        DrainRequests();
        // RemoveDirectory takes only an empty directory, so the file has to go first.
        DeleteFileA(Path().c_str());
        RemoveDirectoryA(dir.c_str());
        MainWindow = savedMain;
        ShellRecords::TearDown();
    }
    std::string Path() const { return dir + "\\MIRBOOK.DAT"; }
    void WriteBook(const std::string &text)
    {
        // CREATE_ALWAYS empties an existing file, so each call replaces the whole book. Share mode
        // 0 makes the call fail while another handle is open; used with the dialog up, it also
        // shows that the book does not hold its file open.
        HANDLE f = CreateFileA(Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD put = 0;
        WriteFile(f, text.data(), (DWORD)text.size(), &put, nullptr);
        CloseHandle(f);
    }
    // Returns "<missing>" when the file cannot be opened, so that a test can tell no file from an
    // empty one, which gives "". Up to 4096 bytes are read, enough for these short books.
    std::string ReadBook() const
    {
        HANDLE f = CreateFileA(Path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE)
            return "<missing>";
        char buf[4096];
        DWORD got = 0;
        ReadFile(f, buf, sizeof(buf), &got, nullptr);
        CloseHandle(f);
        return std::string(buf, got);
    }
    HWND Book() const { return ModelessDialog; }
    HWND List() const { return GetDlgItem(ModelessDialog, IDC_BOOK_LIST); }
    std::vector<Item> Items() const
    {
        std::vector<Item> items;
        LRESULT count = SendMessageA(List(), LB_GETCOUNT, 0, 0);
        // LB_GETCOUNT gives -1 when there is no list, and then the loop does not run. The bound of
        // 100 stops a wrong count from running on.
        for (LRESULT i = 0; i < count && i < 100; i++) {
            char text[256] = "";
            SendMessageA(List(), LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            const BookEntry *e = (const BookEntry *)SendMessageA(List(), LB_GETITEMDATA, (WPARAM)i, 0);
            // The strings are copied here, so the result can still be used after the dialog has
            // closed and its entries are gone.
            items.push_back({text, (char)e->mark, e->address, e->name});
        }
        return items;
    }
    void Type(int id, const char *text) { SetDlgItemTextA(ModelessDialog, id, text); }
    // The high word of wParam is 0, which is BN_CLICKED, so this reads as a button click.
    void Press(int id) { SendMessageA(ModelessDialog, WM_COMMAND, id, 0); }
    void Select(const char *text)
    {
        // Starting at -1 searches the whole list from the top. The match is on the full visible
        // text, so an entry without a name is selected by its address.
        LRESULT i = SendMessageA(List(), LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
        ASSERT_NE(LB_ERR, i);
        SendMessageA(List(), LB_SETCURSEL, (WPARAM)i, 0);
    }
    // The ConnectRequest posted to the main window, or none; the test
    // frees it as the main window would.
    bool TakeRequest(std::string *address, std::string *subject, uint32_t *direct, uint32_t *join)
    {
        MSG msg;
        // The filter takes just this message for this window and leaves anything else queued. With
        // none waiting it returns false and the four outputs keep their values.
        if (!PeekMessageA(&msg, window, UM_CONNECTREQUEST, UM_CONNECTREQUEST, PM_REMOVE))
            return false;
        EXPECT_EQ(0u, msg.wParam);
        ConnectRequest *r = (ConnectRequest *)msg.lParam;
        *address = r->address;
        *subject = r->subject;
        *direct = r->direct;
        *join = r->join;
        // The two strings are separate blocks whose pointers lie in the record, so they are freed
        // before it. Both must be present, since they were copied into std::string above.
        FreeGlobalMem(&r->address);
        FreeGlobalMem(&r->subject);
        FreeGlobalMem(&r);
        return true;
    }
    void DrainRequests()
    {
        std::string a, s;
        uint32_t d, j;
        // Frees requests a test left in the queue, which would otherwise leak their blocks or
        // reach the next test. The limit of 10 keeps the loop finite.
        for (int i = 0; i < 10 && TakeRequest(&a, &s, &d, &j); i++) {
        }
    }

    std::string dir;
    HWND savedMain = nullptr;
    UINT_PTR closer_ = 0;
};

struct FileCase {
    const char *name;
    std::string file;
    std::vector<Item> items; // in list order
};

TEST_F(BookTest, FilesLoadAsTheReaderRulesSay)
{
    const FileCase cases[] = {
        {"CR LF", "bob@x.y,D\r\namy@a.b,L\tAmy\r\n", {{"Amy", 'L', "amy@a.b", "Amy"}, {"bob@x.y", 'D', "bob@x.y", ""}}},
        {"LF only", "bob@x.y,D\namy@a.b,L\tAmy\n", {{"Amy", 'L', "amy@a.b", "Amy"}, {"bob@x.y", 'D', "bob@x.y", ""}}},
        {"CR only, no last end", "bob@x.y,D\ramy@a.b,L\tAmy",
         {{"Amy", 'L', "amy@a.b", "Amy"}, {"bob@x.y", 'D', "bob@x.y", ""}}},
        {"two TABs", "cy@c.d,L\tCy\trest\r\n", {{"Cy", 'L', "cy@c.d", "Cy"}}},
        {"too short", "D\r\n\r\nx\r\nok@o.k,D\r\n", {{"ok@o.k", 'D', "ok@o.k", ""}}},
        {"TAB without a name", "dee@d.e,L\t\r\nok@o.k,L\r\n", {{"ok@o.k", 'L', "ok@o.k", ""}}},
        {"empty file", "", {}},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBook(c.file);
        OpenBook(window, nullptr, 0);
        ASSERT_NE(nullptr, Book());
        std::vector<Item> items = Items();
        ASSERT_EQ(c.items.size(), items.size());
        for (size_t i = 0; i < items.size(); i++) {
            EXPECT_EQ(c.items[i].text, items[i].text);
            EXPECT_EQ(c.items[i].mark, items[i].mark);
            EXPECT_EQ(c.items[i].address, items[i].address);
            EXPECT_EQ(c.items[i].name, items[i].name);
        }
        // The book must be closed between cases, because OpenBook on an open book only brings it
        // forward and the next file would not be shown.
        Press(IDOK);
        EXPECT_EQ(nullptr, ModelessDialog);
    }
}

TEST_F(BookTest, MissingFileGivesAnEmptyBook)
{
    OpenBook(window, nullptr, 0);
    ASSERT_NE(nullptr, Book());
    EXPECT_EQ(0, SendMessageA(List(), LB_GETCOUNT, 0, 0));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Book(), IDC_BOOK_SUBJECT)));
}

// Add and Remove treat the file differently. Add writes its line at the end, so after two adds the
// order is still zed, amy, bob; Remove writes the whole file anew in sorted order.
TEST_F(BookTest, AddAppendsWithItsMarkAndRemoveRewritesSorted)
{
    WriteBook("zed@z.z,L\tZed\r\n");
    OpenBook(window, nullptr, 0);
    Type(IDC_BOOK_ADDRESS, "amy@a.b");
    Type(IDC_BOOK_NAME, "Amy");
    CheckDlgButton(Book(), IDC_BOOK_DIRECT, BST_CHECKED);
    Press(IDC_BOOK_ADD);
    Type(IDC_BOOK_ADDRESS, "bob@b.c");
    Type(IDC_BOOK_NAME, "");
    CheckDlgButton(Book(), IDC_BOOK_DIRECT, BST_UNCHECKED);
    Press(IDC_BOOK_ADD);
    EXPECT_EQ("zed@z.z,L\tZed\r\namy@a.b,D\tAmy\r\nbob@b.c,L\r\n", ReadBook());
    ASSERT_EQ(3u, Items().size());

    // Another part appends a line while the book is open; remove keeps it.
    std::string file = ReadBook() + "new@n.n,D\tNew\r\n";
    WriteBook(file);
    Select("Zed");
    Press(IDC_BOOK_REMOVE);
    EXPECT_EQ("amy@a.b,D\tAmy\r\nbob@b.c,L\r\nnew@n.n,D\tNew\r\n", ReadBook());
    // The file now holds three lines but the list two: the line appended from outside was kept on
    // disk without being added to the open list.
    EXPECT_EQ(2u, Items().size());
    // No temporary file is left behind.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((Path() + ".new").c_str()));

    // Without a selection, nothing happens.
    SendMessageA(List(), LB_SETCURSEL, (WPARAM)-1, 0);
    Press(IDC_BOOK_REMOVE);
    EXPECT_EQ(2u, Items().size());
}

// Comma, TAB and line ends separate the fields and lines of the file, so an address holding one
// would be read back as something else. Such an address is refused with a message, while a name is
// changed to fit.
TEST_F(BookTest, AddRefusesUnsafeAddressesAndCleansNames)
{
    OpenBook(window, nullptr, 0);
    const char *refused[] = {"a,b@c.d", "a\tb@c.d"};
    for (const char *address : refused) {
        SCOPED_TRACE(address);
        Boxes().clear();
        Type(IDC_BOOK_ADDRESS, address);
        Press(IDC_BOOK_ADD);
        ASSERT_EQ(1u, Boxes().size());
        EXPECT_EQ("This address cannot be kept in the book: it holds a TAB, a comma or a line break.", Boxes()[0]);
    }
    // A refused add does not even create the file.
    EXPECT_EQ("<missing>", ReadBook());
    // Without "@" nothing is added and nothing is said.
    Boxes().clear();
    Type(IDC_BOOK_ADDRESS, "nobody");
    Press(IDC_BOOK_ADD);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ("<missing>", ReadBook());
    // A name with a control character cannot end the line early.
    Type(IDC_BOOK_ADDRESS, "amy@a.b");
    Type(IDC_BOOK_NAME, "A\x01my");
    Press(IDC_BOOK_ADD);
    // The control character became a space. The mark is L because the direct box was never
    // checked.
    EXPECT_EQ("amy@a.b,L\tA my\r\n", ReadBook());
}

TEST_F(BookTest, DoubleClickFillsTheEditsAndTheMark)
{
    WriteBook("bob@x.y,D\r\namy@a.b,L\tAmy\r\n");
    OpenBook(window, nullptr, 0);
    Select("bob@x.y");
    // The list would send this notice after a real double click. It is sent by hand here and acts
    // on the row selected just before.
    SendMessageA(Book(), WM_COMMAND, MAKEWPARAM(IDC_BOOK_LIST, LBN_DBLCLK), (LPARAM)List());
    char text[256];
    GetDlgItemTextA(Book(), IDC_BOOK_ADDRESS, text, sizeof(text));
    EXPECT_STREQ("bob@x.y", text);
    EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(Book(), IDC_BOOK_DIRECT));
    Select("Amy");
    SendMessageA(Book(), WM_COMMAND, MAKEWPARAM(IDC_BOOK_LIST, LBN_DBLCLK), (LPARAM)List());
    GetDlgItemTextA(Book(), IDC_BOOK_NAME, text, sizeof(text));
    EXPECT_STREQ("Amy", text);
    // The entry marked D came first and checked the box, so this shows that an L entry clears it
    // and does not merely leave it alone.
    EXPECT_EQ(BST_UNCHECKED, IsDlgButtonChecked(Book(), IDC_BOOK_DIRECT));
}

TEST_F(BookTest, ConnectPostsTheRequestAndClosesTheBook)
{
    WriteBook("bob@x.y,D\tBob\r\n");
    OpenBook(window, nullptr, 0);
    std::string address, subject;
    // 9 is neither of the values expected later, so an output that was not written cannot pass for
    // a result.
    uint32_t direct = 9, join = 9;

    // Empty address and no selection: nothing.
    Press(IDC_BOOK_CONNECT);
    EXPECT_FALSE(TakeRequest(&address, &subject, &direct, &join));
    ASSERT_NE(nullptr, ModelessDialog);
    // An address without "@": nothing, the book stays.
    Type(IDC_BOOK_ADDRESS, "bob");
    Press(IDC_BOOK_CONNECT);
    EXPECT_FALSE(TakeRequest(&address, &subject, &direct, &join));
    ASSERT_NE(nullptr, ModelessDialog);
    // Empty address with a selection: the entry, its mark, the subject.
    Type(IDC_BOOK_ADDRESS, "");
    Type(IDC_BOOK_SUBJECT, "hello");
    Select("Bob");
    Press(IDC_BOOK_CONNECT);
    ASSERT_TRUE(TakeRequest(&address, &subject, &direct, &join));
    EXPECT_EQ("bob@x.y", address);
    EXPECT_EQ("hello", subject);
    // The 1 comes from the entry's D mark; the direct box was not touched in this test.
    EXPECT_EQ(1u, direct);
    EXPECT_EQ(0u, join);
    EXPECT_EQ(nullptr, ModelessDialog);
}

// The last argument of OpenBook is the mode: 1 joins a conference and disables the subject, 0
// makes a call. It is taken anew on each call, also when the book is already open.
TEST_F(BookTest, JoinModeDisablesSubjectAndAskesToJoin)
{
    OpenBook(window, nullptr, 1);
    ASSERT_NE(nullptr, Book());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(Book(), IDC_BOOK_SUBJECT)));
    // Opening again only focuses the book and takes the new mode.
    HWND first = Book();
    OpenBook(window, nullptr, 0);
    EXPECT_EQ(first, Book());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(Book(), IDC_BOOK_SUBJECT)));
    // An address given to OpenBook connects at once.
    OpenBook(window, "conf@c.d", 1);
    EXPECT_EQ(nullptr, ModelessDialog);
    std::string address, subject;
    uint32_t direct = 9, join = 9;
    ASSERT_TRUE(TakeRequest(&address, &subject, &direct, &join));
    EXPECT_EQ("conf@c.d", address);
    EXPECT_EQ(1u, join);
    EXPECT_EQ(0u, direct);
}

} // namespace
