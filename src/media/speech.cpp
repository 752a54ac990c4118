// The speech driver's hidden window, which hears the end of each phrase,
// and the Configure Text-to-Speech dialog with its pitch-and-speed picker.
#include <cstring>
#include <string>
#include <vector>

#include "base/classes.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/settings.h"
#include "media/speech_control.h"
#include "media/speech_driver.h"
#include "media/speech_res.h"
#include "media/speech_xygraph.h"

namespace {

// Top of both picker axes, which start at 0; the default pitch 5 and speed 6 fall inside.
constexpr int kAxisMax = 15;
constexpr int kDescriptionSize = 260;

// A phrase's end arrives as a window message, so SpeechPhraseDone runs on the thread that owns
// this window.
LRESULT CALLBACK SpeechHandlerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case UM_SPEECHDONE: SpeechPhraseDone(); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// What the dialog works on, reached through DWLP_USER.
struct SpeechDialogRecord {
    SpeechRecord *context;
    XyGraph *graph;
    // The values to return to on Cancel, because moving the picker changes the context at once.
    int startPitch;
    int startSpeed;
};

// Null until WM_INITDIALOG has stored the record, so callers must test the result; dialogs get
// some messages before that.
SpeechDialogRecord *SpeechDialogOf(HWND dlg)
{
    return (SpeechDialogRecord *)GetWindowLongPtrA(dlg, DWLP_USER);
}

struct VoiceFont {
    std::string name;        // the key name
    std::string description; // what the list shows
};

// The fonts one key lists, in registry order up to the first that cannot
// be read.
void ReadVoiceFonts(HKEY root, std::vector<VoiceFont> *fonts)
{
    HKEY key;
    if (RegOpenKeyExA(root, SPEECH_FONTS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char name[MAX_PATH];
    // RegEnumKeyA fails once i passes the last subkey, which ends the loop.
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof(name)) == ERROR_SUCCESS; i++) {
        name[sizeof(name) - 1] = '\0';
        HKEY font;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &font) != ERROR_SUCCESS)
            break;
        char description[kDescriptionSize] = "";
        DWORD type = 0;
        // One byte is held back because a registry string may lack its terminator: at most 259
        // bytes are read into the 260. A longer description makes the query fail and ends the list
        // there.
        DWORD size = sizeof(description) - 1;
        LONG read = RegQueryValueExA(font, "Description", nullptr, &type, (BYTE *)description, &size);
        // Closed before the result is tested, so that the break below leaves no handle open.
        RegCloseKey(font);
        if (read != ERROR_SUCCESS || type != REG_SZ)
            break;
        description[sizeof(description) - 1] = '\0';
        bool known = false;
        // Registry key names ignore case, so the comparison does too. The first entry stays: a
        // font found under both roots keeps the machine's description.
        for (const VoiceFont &f : *fonts)
            known = known || lstrcmpiA(f.name.c_str(), name) == 0;
        if (!known)
            fonts->push_back({name, description});
    }
    RegCloseKey(key);
}

// The installed voice fonts as the list shows them: the machine's, then
// those the engine could list only for this user (who may not write the
// machine's key), each once.
std::vector<VoiceFont> InstalledVoiceFonts()
{
    std::vector<VoiceFont> fonts;
    ReadVoiceFonts(HKEY_LOCAL_MACHINE, &fonts);
    ReadVoiceFonts(HKEY_CURRENT_USER, &fonts);
    return fonts;
}

void FillVoiceFontList(HWND dlg)
{
    for (const VoiceFont &f : InstalledVoiceFonts())
        SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_ADDSTRING, 0, (LPARAM)f.description.c_str());
    // With no fonts this selects nothing, and OK then sees CB_ERR and leaves the font alone.
    SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_SETCURSEL, 0, 0);
}

BOOL SpeechDialogOnInit(HWND dlg, SpeechDialogRecord *d)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)d);
    // The hidden placeholder control gives the picker its position and size; without it the
    // rectangle stays empty.
    HWND place = GetDlgItem(dlg, IDC_SPEECH_GRAPH);
    RECT r = {};
    if (place) {
        GetWindowRect(place, &r);
        // Treats the RECT as two points, turning screen coordinates into the dialog's client
        // coordinates.
        MapWindowPoints(nullptr, dlg, (POINT *)&r, 2);
        ShowWindow(place, SW_HIDE);
    }
    const char *file = Settings->IniPath;
    d->context->speed = (int32_t)ReadSettingNumber(file, "T2S_SPEED", 6);
    d->context->pitch = (int32_t)ReadSettingNumber(file, "T2S_PITCH", 5);
    // Taken after the settings are read, so Cancel goes back to the stored values and not to those
    // the context held before the dialog opened.
    d->startSpeed = d->context->speed;
    d->startPitch = d->context->pitch;
    d->graph = CreateXyGraph(dlg, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, kAxisMax, kAxisMax,
                             d->context->pitch, d->context->speed, "pitch", "speed");
    if (d->graph)
        FillVoiceFontList(dlg);
    return TRUE;
}

void SpeechDialogOnPoint(HWND dlg, LPARAM point)
{
    SpeechDialogRecord *d = SpeechDialogOf(dlg);
    // The picker packs pitch in the low word and speed in the high word.
    if (d && d->context)
        SetPitchAndSpeed(d->context, (short)LOWORD(point), (short)HIWORD(point), 1);
}

void SpeechDialogOnOk(HWND dlg, SpeechDialogRecord *d)
{
    SpeechRecord *c = d->context;
    if (c->speaking)
        AbortSpeech(c);
    char name[MAX_PATH] = "";
    LRESULT selected = SendDlgItemMessageA(dlg, IDC_SPEECH_FONT, CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR) {
        // The list holds descriptions only, so the key name is found by reading the fonts again
        // and using the row as index. Rows must therefore keep the order of InstalledVoiceFonts,
        // and the size check covers a list that has since become shorter.
        const std::vector<VoiceFont> fonts = InstalledVoiceFonts();
        if ((size_t)selected < fonts.size())
            CopyText(name, sizeof(name), fonts[(size_t)selected].name.c_str());
        if (name[0])
            ChangeVoiceFont(c, name);
    }
    const char *file = Settings->IniPath;
    WriteSettingNumber(file, "T2S_PITCH", c->pitch);
    WriteSettingNumber(file, "T2S_SPEED", c->speed);
    // An empty name means that no font was chosen, and the stored one stays.
    if (name[0])
        WriteSettingText(file, "T2S_FONT32", name);
    DestroyXyGraph(&d->graph);
    EndDialog(dlg, 1);
}

void SpeechDialogOnCancel(HWND dlg, SpeechDialogRecord *d)
{
    SetPitchAndSpeed(d->context, d->startPitch, d->startSpeed, 0);
    AbortSpeech(d->context);
    DestroyXyGraph(&d->graph);
    EndDialog(dlg, 0);
}

void SpeechDialogOnCommand(HWND dlg, int id)
{
    SpeechDialogRecord *d = SpeechDialogOf(dlg);
    if (!d || !d->context)
        return;
    switch (id) {
    case IDOK: SpeechDialogOnOk(dlg, d); break;
    case IDCANCEL: SpeechDialogOnCancel(dlg, d); break;
    case IDC_SPEECH_HELP: ShowHelp(dlg, HELP_CONTEXT, HELP_SPEECH_SETTINGS); break;
    default: break;
    }
}

// However the dialog goes, the picker does not outlive it.
void SpeechDialogOnDestroy(HWND dlg)
{
    // Also runs after OK and Cancel, which have already passed the same field to DestroyXyGraph.
    if (SpeechDialogRecord *d = SpeechDialogOf(dlg))
        DestroyXyGraph(&d->graph);
}

INT_PTR CALLBACK SpeechDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (PressHelpOnHook(dlg, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return SpeechDialogOnInit(dlg, (SpeechDialogRecord *)lParam);
    case UM_XYGRAPHCHANGED: SpeechDialogOnPoint(dlg, lParam); return TRUE;
    case WM_COMMAND: SpeechDialogOnCommand(dlg, LOWORD(wParam)); return TRUE;
    case WM_DESTROY: SpeechDialogOnDestroy(dlg); return FALSE;
    default: return FALSE;
    }
}

} // namespace

INT_PTR RunSpeechDialog(HINSTANCE instance, SpeechRecord *context, HWND owner)
{
    if (!context)
        return 0;
    // The record can live on the stack because DialogBoxParamA returns only after the dialog has
    // closed. The result is 1 after OK, 0 after Cancel or without a context, and -1 when the
    // dialog cannot be created.
    SpeechDialogRecord d = {context, nullptr, context->pitch, context->speed};
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SPEECH_SETTINGS), owner, SpeechDialogProc, (LPARAM)&d);
}

BOOL RegisterSpeechHandlerClass()
{
    return RegisterWindowClass("SpeechHandler", SpeechHandlerWndProc, 0, 1, nullptr, nullptr);
}
