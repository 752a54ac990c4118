// A scripted web browser for the end-to-end tests: a window with an address
// bar that serves the WWW_ DDE topics a DDE-capable browser offers, logs
// every request and poke it is sent, and calls its registered client back
// the way such a browser does (URL echo pokes, mirvak: links).
//
//   ddebrowser.exe [--service NAME] [--log PATH] [--delay MS]
//
// The service defaults to NETSCAPE, the log to ddebrowser.log beside the
// program.  --delay postpones the DDE registration, like a browser that
// takes its time to come up; so does a file ddebrowser.hold beside the
// program, until the test removes it (logged as "Holding" first), which
// gives a test a browser that is starting for exactly as long as it needs.
//
// Driving it (probe setitemtext / command on its main window):
//   edit 100     the address bar
//   command 101  go: show the address bar's URL (echoed when registered)
//   command 102  follow the address bar's text as a link of the protocol
//                that a client registered (mirvak:...)
// Every log line is "SERVICE EVENT TEXT", written and flushed at once.
#include <windows.h>
#include <ddeml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const int kAddressEdit = 100;
const int kGoCommand = 101;
const int kLinkCommand = 102;
const int kCurrentStatic = 103;
const UINT kEchoMessage = WM_APP + 1;
const UINT_PTR kStartTimer = 1;
const UINT_PTR kHoldTimer = 2;
const DWORD kTimeoutMs = 2000;

DWORD Instance;
HSZ ServiceHsz;
HWND MainWindow;
std::string Service = "NETSCAPE";
std::string LogPath;
std::string HoldPath;
std::string CurrentUrl;
std::string EchoApp;     // who asked for URL echoes
std::string ProtocolApp; // who registered a protocol
std::string ProtocolScheme;

void Log(const char *event, const std::string &text)
{
    FILE *f = fopen(LogPath.c_str(), "ab");
    if (!f)
        return;
    fprintf(f, "%s %s %s\n", Service.c_str(), event, text.c_str());
    fclose(f);
}

std::string HszText(HSZ hsz)
{
    if (!hsz)
        return "";
    char buf[1024] = {};
    DdeQueryStringA(Instance, hsz, buf, sizeof(buf), CP_WINANSI);
    return buf;
}

// The first field of a DDE item: quoted up to the next quote, else up to
// the first comma.
std::string FirstField(const std::string &item)
{
    if (!item.empty() && item[0] == '"') {
        size_t end = item.find('"', 1);
        return item.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return item.substr(0, item.find(','));
}

std::string SecondField(const std::string &item)
{
    size_t comma = item.find(',');
    return comma == std::string::npos ? "" : FirstField(item.substr(comma + 1));
}

HDDEDATA TextAnswer(HSZ item, const std::string &text)
{
    return DdeCreateDataHandle(Instance, (LPBYTE)text.c_str(), (DWORD)text.size() + 1, 0, item, CF_TEXT, 0);
}

void Show(const std::string &url)
{
    CurrentUrl = url;
    SetDlgItemTextA(MainWindow, kCurrentStatic, url.c_str());
    if (!EchoApp.empty())
        PostMessageA(MainWindow, kEchoMessage, 0, 0);
}

HDDEDATA Request(const std::string &topic, HSZ itemHsz)
{
    std::string item = HszText(itemHsz);
    if (topic == "WWW_OpenURL") {
        Log("OpenURL", item);
        Show(FirstField(item));
        return TextAnswer(itemHsz, "1");
    }
    if (topic == "WWW_GetWindowInfo") {
        Log("GetWindowInfo", item);
        return TextAnswer(itemHsz, "\"" + CurrentUrl + "\",\"Test page\"");
    }
    if (topic == "WWW_RegisterProtocol") {
        Log("RegisterProtocol", item);
        ProtocolApp = FirstField(item);
        ProtocolScheme = SecondField(item);
        return TextAnswer(itemHsz, "1");
    }
    if (topic == "WWW_UnRegisterProtocol") {
        Log("UnRegisterProtocol", item);
        ProtocolApp.clear();
        return TextAnswer(itemHsz, "1");
    }
    Log("Request?", topic + " " + item);
    return 0;
}

HDDEDATA Poke(const std::string &topic, HSZ itemHsz)
{
    std::string item = HszText(itemHsz);
    if (topic == "WWW_RegisterURLEcho") {
        Log("RegisterURLEcho", item);
        EchoApp = FirstField(item);
        return (HDDEDATA)DDE_FACK;
    }
    if (topic == "WWW_UnRegisterURLEcho") {
        Log("UnRegisterURLEcho", item);
        EchoApp.clear();
        return (HDDEDATA)DDE_FACK;
    }
    Log("Poke?", topic + " " + item);
    return DDE_FNOTPROCESSED;
}

HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, ULONG_PTR, ULONG_PTR)
{
    switch (type) {
    case XTYP_CONNECT: return (HDDEDATA)TRUE;
    case XTYP_REQUEST: return Request(HszText(hsz1), hsz2);
    case XTYP_POKE: return Poke(HszText(hsz1), hsz2);
    default: return 0;
    }
}

// One transaction with the registered client on a conversation of its own.
bool CallClient(const std::string &service, const char *topicName, UINT type, const std::string &itemText,
                std::string *answer)
{
    HSZ server = DdeCreateStringHandleA(Instance, service.c_str(), CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(Instance, topicName, CP_WINANSI);
    HSZ item = DdeCreateStringHandleA(Instance, itemText.c_str(), CP_WINANSI);
    bool ok = false;
    HCONV conv = DdeConnect(Instance, server, topic, nullptr);
    if (conv) {
        DWORD result = 0;
        HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, type, kTimeoutMs, &result);
        ok = data != 0;
        if (data && type == XTYP_REQUEST) {
            unsigned char buf[64] = {};
            DWORD n = DdeGetData(data, buf, sizeof(buf), 0);
            char text[16];
            snprintf(text, sizeof(text), "%lu:%u", (unsigned long)n, n ? buf[0] : 0);
            if (answer)
                *answer = text;
            DdeFreeDataHandle(data);
        }
        DdeDisconnect(conv);
    }
    DdeFreeStringHandle(Instance, item);
    DdeFreeStringHandle(Instance, topic);
    DdeFreeStringHandle(Instance, server);
    return ok;
}

void SendEcho()
{
    if (EchoApp.empty())
        return;
    bool ok = CallClient(EchoApp, "WWW_URLEcho", XTYP_POKE, "\"" + CurrentUrl + "\",\"text/html\",1,\"\"", nullptr);
    Log(ok ? "EchoSent" : "EchoFailed", CurrentUrl);
}

void FollowLink(const std::string &link)
{
    if (ProtocolApp.empty()) {
        Log("LinkUnregistered", link);
        return;
    }
    std::string answer;
    bool ok = CallClient(ProtocolApp, "WWW_OpenURL", XTYP_REQUEST, "\"" + link + "\",\"\",-1,0,\"\",\"\",\"\"",
                         &answer);
    Log(ok ? "LinkAnswered" : "LinkFailed", link + " " + answer);
}

void StartDde()
{
    if (DdeInitializeA(&Instance, Callback, APPCLASS_STANDARD | CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS |
                                                CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS,
                       0) != DMLERR_NO_ERROR) {
        Log("DdeInitializeFailed", "");
        return;
    }
    ServiceHsz = DdeCreateStringHandleA(Instance, Service.c_str(), CP_WINANSI);
    Log(DdeNameService(Instance, ServiceHsz, 0, DNS_REGISTER) ? "Started" : "RegisterFailed", "");
}

void StopDde()
{
    if (!Instance)
        return;
    DdeNameService(Instance, ServiceHsz, 0, DNS_UNREGISTER);
    DdeFreeStringHandle(Instance, ServiceHsz);
    DdeUninitialize(Instance);
    Instance = 0;
    Log("Exited", "");
}

std::string ItemText(HWND hwnd, int id)
{
    char buf[1024] = {};
    GetDlgItemTextA(hwnd, id, buf, sizeof(buf));
    return buf;
}

void OnCreate(HWND hwnd)
{
    HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    struct Child {
        const char *cls, *text;
        DWORD style;
        int x, y, w, h, id;
    } children[] = {
        {"EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 8, 8, 300, 22, kAddressEdit},
        {"BUTTON", "Go", BS_PUSHBUTTON, 316, 8, 50, 22, kGoCommand},
        {"BUTTON", "Link", BS_PUSHBUTTON, 372, 8, 50, 22, kLinkCommand},
        {"STATIC", "", SS_LEFT, 8, 40, 414, 40, kCurrentStatic},
    };
    for (const Child &c : children) {
        HWND w = CreateWindowExA(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, hwnd,
                                 (HMENU)(INT_PTR)c.id, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(w, WM_SETFONT, (WPARAM)font, 0);
    }
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: OnCreate(hwnd); return 0;
    case WM_TIMER:
        if (wParam == kHoldTimer && GetFileAttributesA(HoldPath.c_str()) != INVALID_FILE_ATTRIBUTES)
            return 0;
        KillTimer(hwnd, wParam);
        StartDde();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kGoCommand)
            Show(ItemText(hwnd, kAddressEdit));
        else if (LOWORD(wParam) == kLinkCommand)
            FollowLink(ItemText(hwnd, kAddressEdit));
        return 0;
    case kEchoMessage: SendEcho(); return 0;
    case WM_DESTROY:
        StopDde();
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    LogPath = exe;
    std::string dir = LogPath.substr(0, LogPath.find_last_of("\\/") + 1);
    LogPath = dir + "ddebrowser.log";
    HoldPath = dir + "ddebrowser.hold";
    int delay = 0;
    for (int i = 1; i + 1 < __argc; i += 2) {
        if (strcmp(__argv[i], "--service") == 0)
            Service = __argv[i + 1];
        else if (strcmp(__argv[i], "--log") == 0)
            LogPath = __argv[i + 1];
        else if (strcmp(__argv[i], "--delay") == 0)
            delay = atoi(__argv[i + 1]);
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "MirvakTestBrowser";
    RegisterClassA(&wc);
    std::string title = "Test Browser - " + Service;
    MainWindow = CreateWindowExA(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, 660, 440, 440, 120,
                                 nullptr, nullptr, instance, nullptr);
    ShowWindow(MainWindow, show);
    if (GetFileAttributesA(HoldPath.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Log("Holding", "");
        SetTimer(MainWindow, kHoldTimer, 100, nullptr);
    } else if (delay > 0) {
        SetTimer(MainWindow, kStartTimer, (UINT)delay, nullptr);
    } else {
        StartDde();
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
