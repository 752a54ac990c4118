// A web browser inside the test process: a DDE service of its own, under a
// name no other test process uses, that the code under test takes for its
// browser.  The test brings it up (its service registered: the browser
// answers) and down (a browser still starting, or gone), and reads what it
// was asked.  Everything runs on the test's thread: the code's conversations
// with it are served from their own message loops.
#pragma once

#include <windows.h>
#include <ddeml.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/settings.h"
#include "browser/browser.h"
#include "browser/dde_control.h"

class FakeBrowser {
public:
    FakeBrowser() : service_("TestBrowser" + std::to_string(GetCurrentProcessId()))
    {
        current_ = this;
        DdeInitializeA(&instance_, Callback,
                       APPCLASS_STANDARD | CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS | CBF_SKIP_REGISTRATIONS |
                           CBF_SKIP_UNREGISTRATIONS,
                       0);
        name_ = DdeCreateStringHandleA(instance_, service_.c_str(), CP_WINANSI);
    }
    ~FakeBrowser()
    {
        Down();
        DdeFreeStringHandle(instance_, name_);
        DdeUninitialize(instance_);
        current_ = nullptr;
    }
    FakeBrowser(const FakeBrowser &) = delete;
    FakeBrowser &operator=(const FakeBrowser &) = delete;

    bool Ready() const { return instance_ && name_; }
    const std::string &Service() const { return service_; }
    void Up()
    {
        if (!up_)
            up_ = DdeNameService(instance_, name_, 0, DNS_REGISTER) != 0;
    }
    void Down()
    {
        if (up_)
            DdeNameService(instance_, name_, 0, DNS_UNREGISTER);
        up_ = false;
    }

    // The URL of each WWW_OpenURL, and the URL echo registrations.
    std::vector<std::string> opened;
    int echoes = 0;

private:
    static std::string Text(HSZ hsz)
    {
        char text[512] = {};
        if (current_ && hsz)
            DdeQueryStringA(current_->instance_, hsz, text, sizeof(text), CP_WINANSI);
        return text;
    }

    static HDDEDATA Answer(HSZ item, const char *text)
    {
        return DdeCreateDataHandle(current_->instance_, (LPBYTE)text, (DWORD)lstrlenA(text) + 1, 0, item, CF_TEXT,
                                   0);
    }

    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ topic, HSZ item, HDDEDATA, ULONG_PTR, ULONG_PTR)
    {
        if (!current_)
            return 0;
        switch (type) {
        case XTYP_CONNECT: return (HDDEDATA)TRUE;
        case XTYP_REQUEST: {
            std::string t = Text(topic), i = Text(item);
            if (t == "WWW_OpenURL") {
                // The URL is the first field, between the quote marks.
                size_t end = i.find('"', 1);
                current_->opened.push_back(i.substr(1, end == std::string::npos ? end : end - 1));
            }
            return Answer(item, "1");
        }
        case XTYP_POKE:
            if (Text(topic) == "WWW_RegisterURLEcho")
                current_->echoes++;
            return (HDDEDATA)DDE_FACK;
        default: return 0;
        }
    }

    static inline FakeBrowser *current_ = nullptr;
    std::string service_;
    DWORD instance_ = 0;
    HSZ name_ = 0;
    bool up_ = false;
};

// The program's side of DDE for one test: its instance, with the fake
// browser as the selected browser; ended (as the program's exit ends it)
// when the test is over.
class ProgramDde {
public:
    explicit ProgramDde(HWND mainWindow, const FakeBrowser &browser) : main_(mainWindow), appName_(AppName)
    {
        // The program's own DDE service is its name.
        static char name[] = "Mirvak";
        if (!AppName)
            AppName = name;
        lstrcpyA(Settings->BrowserService, browser.Service().c_str());
        ok_ = InitBrowserDde(mainWindow) != 0;
    }
    ~ProgramDde()
    {
        ExitBrowserDde(main_);
        if (DdeInstance)
            DdeUninitialize(DdeInstance);
        DdeInstance = 0;
        AppName = appName_;
    }
    ProgramDde(const ProgramDde &) = delete;
    ProgramDde &operator=(const ProgramDde &) = delete;
    bool Ready() const { return ok_; }

private:
    HWND main_;
    char *appName_;
    bool ok_ = false;
};
