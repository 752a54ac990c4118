#include "base/globals.h"
#include "base/helpers.h"
#include "base/messages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The records start-up makes before any helper runs.
class Helpers : public testing::Test {
protected:
    void SetUp() override
    {
        AppInstance = GetModuleHandleA(nullptr);
        ResStringRing = (char *)AllocGlobalMem(RES_STRING_SLOTS * RES_STRING_SLOT_SIZE);
        ResStringSlot = 0;
        WSADATA data;
        ASSERT_EQ(0, WSAStartup(MAKEWORD(1, 1), &data));
    }
    void TearDown() override
    {
        FreeGlobalMem(&ResStringRing);
        WSACleanup();
    }
};

TEST_F(Helpers, GlobalBlocksAreZeroFilledAndFreeingClearsThePointer)
{
    unsigned char *p = (unsigned char *)AllocGlobalMem(4096);
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(0, p[i]);
    FreeGlobalMem(&p);
    EXPECT_EQ(nullptr, p);
    FreeGlobalMem(&p); // freeing nothing is harmless
}

TEST_F(Helpers, TenTextsCanBeHeldAndTheEleventhReusesTheFirstSlot)
{
    const char *first = LoadResString(2000);
    EXPECT_STREQ("Mirvak", first);
    const char *held[9];
    for (int i = 0; i < 9; i++)
        held[i] = LoadResString(2102);
    EXPECT_STREQ("Mirvak", first); // ten texts together
    for (const char *t : held)
        EXPECT_STREQ("MIRVAK.INI", t);
    const char *eleventh = LoadResString(2802);
    EXPECT_EQ(first, eleventh);
    EXPECT_STREQ("Mirvak [Personal Communicator]", first);
}

TEST_F(Helpers, MissingStringGivesEmptyTextAndStillUsesASlot)
{
    const char *a = LoadResString(1);
    EXPECT_STREQ("", a);
    EXPECT_EQ(1, ResStringSlot);
}

TEST_F(Helpers, WinsockErrorTexts)
{
    EXPECT_STREQ("Address already in use.", WinsockErrorText(10048));
    EXPECT_STREQ("Interrupted system call.", WinsockErrorText(10004));
    EXPECT_STREQ("No data record available.", WinsockErrorText(11004));
    EXPECT_STREQ("Unknown.", WinsockErrorText(0));
    EXPECT_STREQ("Unknown.", WinsockErrorText(10000));
}

// A window that records the status texts it is sent.
std::string LastStatusText;
LRESULT CALLBACK RecordStatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == UM_STATUSTEXT) {
        LastStatusText = (const char *)lParam;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Helpers, ReportMessageModes)
{
    ASSERT_TRUE(RegisterWindowClass("HelpersTestStatus", RecordStatusWndProc, 0, 0, nullptr, nullptr));
    HWND bar = CreateWindowA("HelpersTestStatus", "", 0, 0, 0, 10, 10, nullptr, nullptr, AppInstance, nullptr);
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(0, ReportMessage(bar, REPORT_STATUS, MB_ICONHAND, "error %d: %s", 10061, "Connection refused."));
    EXPECT_EQ("error 10061: Connection refused.", LastStatusText);

    // The text is formatted once into 1024 characters at most.
    std::string big(1500, 'x');
    ReportMessage(bar, REPORT_STATUS, 0, "%s", big.c_str());
    EXPECT_EQ(1023u, LastStatusText.size()); // 1024 characters with the NUL

    // Other modes show nothing and return the mode.
    LastStatusText.clear();
    EXPECT_EQ(7, ReportMessage(bar, 7, MB_ICONHAND, "nothing"));
    EXPECT_EQ("", LastStatusText);
    DestroyWindow(bar);
}

TEST_F(Helpers, HardCloseOfNoSocketDoesNothing)
{
    EXPECT_EQ(0, HardCloseSocket(INVALID_SOCKET));
    SOCKET s = INVALID_SOCKET;
    HardCloseSocketVar(&s);
    EXPECT_EQ(INVALID_SOCKET, s);
}

TEST_F(Helpers, BoundSocketsAndTheAbortiveClose)
{
    SOCKET listener;
    ASSERT_EQ(0, CreateBoundSocket(&listener, SOCK_STREAM, htonl(INADDR_LOOPBACK), 0));
    ASSERT_NE(INVALID_SOCKET, listener);
    struct sockaddr_in addr;
    int len = sizeof(addr);
    ASSERT_EQ(0, getsockname(listener, (sockaddr *)&addr, &len));
    ASSERT_EQ(0, listen(listener, 1));

    // The same address and port again: the error, and no socket left.
    SOCKET again = (SOCKET)1234;
    EXPECT_EQ(WSAEADDRINUSE, CreateBoundSocket(&again, SOCK_STREAM, htonl(INADDR_LOOPBACK), addr.sin_port));
    EXPECT_EQ(INVALID_SOCKET, again);

    // The close ends the peer's connection.  (Windows shows the peer a
    // reset; Wine ends every connection with an orderly close, so either
    // is accepted here.)
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(0, connect(client, (sockaddr *)&addr, sizeof(addr)));
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, server);
    SOCKET closed = server;
    HardCloseSocketVar(&server);
    EXPECT_EQ(INVALID_SOCKET, server);
    char byte;
    int got = recv(client, &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET)) << got;
    EXPECT_EQ(SOCKET_ERROR, closesocket(closed)); // the handle is gone
    closesocket(client);
    HardCloseSocketVar(&listener);
}

// A DIB header followed by its colour table, as the resource holds it.
struct HeaderWithTable {
    BITMAPINFOHEADER header;
    RGBQUAD table[256];
};

TEST_F(Helpers, DibPaletteFromTheColourTable)
{
    HeaderWithTable dib = {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 4;
    dib.header.biHeight = 4;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 8;
    dib.header.biClrUsed = 255;
    for (int i = 0; i < 256; i++)
        dib.table[i] = RGBQUAD{(BYTE)i, (BYTE)(255 - i), (BYTE)(i / 2), 0}; // blue, green, red
    int count = 0;
    HPALETTE pal = CreateDibPalette(&dib.header, &count);
    ASSERT_NE(nullptr, pal);
    EXPECT_EQ(255, count);
    PALETTEENTRY entries[256];
    ASSERT_EQ(255u, GetPaletteEntries(pal, 0, 256, entries));
    EXPECT_EQ(10 / 2, entries[10].peRed);
    EXPECT_EQ(255 - 10, entries[10].peGreen);
    EXPECT_EQ(10, entries[10].peBlue);
    DeleteObject(pal);

    dib.header.biBitCount = 24;
    dib.header.biClrUsed = 0;
    count = -1;
    EXPECT_EQ(nullptr, CreateDibPalette(&dib.header, &count));
    EXPECT_EQ(0, count);
}

TEST_F(Helpers, MissingSkinBitmapGivesNothing)
{
    SkinPalette skin = {};
    EXPECT_EQ(nullptr, LoadSkinBitmap(&skin, MAKEINTRESOURCEA(59999)));
    EXPECT_FALSE(skin.made);
}

} // namespace

namespace {

// Bitmap 4242 of the test resources: 8 x 2 pixels, 8 bits, a colour table of
// 255 entries (so its pixels start 1020 bytes after the 40-byte header);
// pixel x of a row has index x, whose entry is red x/2, green 255-x, blue x.
TEST_F(Helpers, SkinBitmapUsesItsOwnColourTableAndMakesThePaletteOnce)
{
    SkinPalette skin = {};
    HBITMAP bmp = LoadSkinBitmap(&skin, MAKEINTRESOURCEA(4242));
    ASSERT_NE(nullptr, bmp);
    ASSERT_TRUE(skin.made);
    ASSERT_NE(nullptr, skin.palette);
    PALETTEENTRY entries[256];
    EXPECT_EQ(255u, GetPaletteEntries(skin.palette, 0, 256, entries));

    BITMAP info;
    ASSERT_TRUE(GetObjectA(bmp, sizeof(info), &info));
    EXPECT_EQ(8, info.bmWidth);
    EXPECT_EQ(2, info.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int x : {0, 3, 7}) {
        COLORREF c = GetPixel(dc, x, 0);
        EXPECT_EQ(x / 2, GetRValue(c)) << x;
        EXPECT_EQ(255 - x, GetGValue(c)) << x;
        EXPECT_EQ(x, GetBValue(c)) << x;
    }
    SelectObject(dc, old);
    DeleteDC(dc);

    // A second bitmap of the feature reuses the palette.
    HPALETTE first = skin.palette;
    HBITMAP again = LoadSkinBitmap(&skin, MAKEINTRESOURCEA(4242));
    EXPECT_EQ(first, skin.palette);
    DeleteObject(again);
    DeleteObject(bmp);
    FreeSkinPalette(&skin);
    EXPECT_EQ(nullptr, skin.palette);
}

// Where a loaded library came from.
std::wstring FolderOfModule(HMODULE lib)
{
    wchar_t path[MAX_PATH];
    DWORD n = lib ? GetModuleFileNameW(lib, path, MAX_PATH) : 0;
    std::wstring p(path, n < MAX_PATH ? n : 0);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash);
}

bool SameFolder(const std::wstring &a, const std::wstring &b)
{
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// An engine comes from beside the program, else from the system directory,
// where an engine's installer puts it; never from the current directory.
// So with the loader's search flags, and by full paths as on a loader
// without them.
TEST_F(Helpers, AnEngineIsTakenFromBesideTheProgramElseFromTheSystemNeverFromTheCurrentDirectory)
{
    const std::wstring program = ProgramFolderW(), system = SystemFolderW();
    const std::wstring library = program + L"\\planted\\planted.dll";
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(library.c_str())) << "build the planted library";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring current = std::wstring(temp) + L"mvkcwd" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(current.c_str(), nullptr);
    wchar_t was[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, was);
    SetCurrentDirectoryW(current.c_str());

    enum From { PROGRAM, SYSTEM, NONE };
    struct Case {
        bool inProgram, inSystem, inCurrent;
        From from;
    } cases[] = {
        {true, false, true, PROGRAM},
        {false, true, true, SYSTEM},
        {true, true, false, PROGRAM},
        {false, false, true, NONE},
    };
    struct Loader {
        HMODULE (*load)(const char *);
        const char *name;
    } loaders[] = {{LoadEngineLibrary, "flags"}, {LoadEngineLibraryByPath, "paths"}};
    int serial = 0;
    for (const Loader &l : loaders) {
        for (const Case &c : cases) {
            // A name of its own each time: a name already loaded would be
            // found among the loaded modules.
            std::string name = "mvkengine" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(serial++) +
                               ".dll";
            std::wstring wide(name.begin(), name.end());
            std::vector<std::wstring> copies;
            for (auto [wanted, folder] : {std::make_pair(c.inProgram, program), std::make_pair(c.inSystem, system),
                                          std::make_pair(c.inCurrent, current)}) {
                if (!wanted)
                    continue;
                copies.push_back(folder + L"\\" + wide);
                ASSERT_TRUE(CopyFileW(library.c_str(), copies.back().c_str(), FALSE)) << name;
            }
            HMODULE lib = l.load(name.c_str());
            std::wstring from = FolderOfModule(lib);
            if (c.from == NONE)
                EXPECT_EQ(nullptr, lib) << l.name << " " << name;
            else
                EXPECT_TRUE(SameFolder(c.from == PROGRAM ? program : system, from)) << l.name << " " << name;
            if (lib)
                FreeLibrary(lib);
            for (const std::wstring &copy : copies) {
                DeleteFileW(copy.c_str());
                DeleteFileW((copy + L".ran").c_str());
            }
        }
    }
    SetCurrentDirectoryW(was);
    RemoveDirectoryW(current.c_str());
}

} // namespace
