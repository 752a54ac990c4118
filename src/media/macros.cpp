// The F1-F12 macros: the table kept in the settings file's [MACROS], the
// Macros menu, the Macro Definition dialog, playing a macro as typed text or
// as a spoken macro (MSPK), and spoken macros received from peers.
#include "media/macros.h"

#include <cstring>

#include "base/base_res.h"
#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "base/toolbar.h"
#include "chat/connection.h"
#include "chat/core/peer_versions.h"
#include "chat/core/stream.h"
#include "chat/inband.h"
#include "chat/private_chat.h"
#include "media/core/macro_format.h"
#include "media/speech_control.h"
#include "media/speech_res.h"
#include "voice/voice.h"

int SayMacros;

namespace {

const char kMacroSection[] = "MACROS";
constexpr int kMacroMenuPosition = 5; // "&Macros" in the main menu
constexpr int kMacroMenuFixedItems = 3; // Macro Definition, Say Macros, separator
constexpr UINT kFlashToggles = 2;

static_assert(MACRO_TABLE_SIZE == MACRO_COUNT * sizeof(MacroEntry), "the table holds the twelve entries");

MacroEntry *MacroAt(int index)
{
    if (!MacroTable || index < 0 || index >= MACRO_COUNT)
        return nullptr;
    return (MacroEntry *)MacroTable + index;
}

const char *MacroKeyName(int index)
{
    return LoadResString(IDS_MACRO_KEY_FIRST + index);
}

bool SpeechFree()
{
    return SpeechContext && !VoiceCall;
}

// Types the text into the window as if its keys were pressed: Enter gives
// CR alone, so the LF of each CR LF pair is left out.
void TypeMacroText(HWND window, const char *text)
{
    for (size_t i = 0; text[i]; i++) {
        if (IsPairedLineFeed(text, i))
            continue;
        if (!IsWindow(window))
            return;
        SendMessageA(window, WM_CHAR, (WPARAM)(LONG_PTR)(signed char)text[i], 1);
    }
}

// Spoken macros follow what typed text does: the answering machine's
// callers and, during a private chat, everyone but the partner get none.
bool TakesMacro(const ConnectionRecord *c)
{
    if (!c->sendQueue || (c->state & CONN_ANSWERING))
        return false;
    return !PrivateChatPeer || c == PrivateChatPeer;
}

void QueueMacroAsTyped(ConnectionRecord *c, const char *text)
{
    uint8_t bytes[2 * MACRO_TEXT_SIZE];
    size_t n = MacroTypedBytes(text, bytes, sizeof(bytes));
    if (n && QueueHasRoom(c->sendUsed, c->sendCapacity, n)) {
        std::memcpy(c->sendQueue + c->sendUsed, bytes, n);
        c->sendUsed += (uint32_t)n;
    }
    PostSendKick(c->window, c->socket);
}

} // namespace

void LoadMacros(HWND mainWindow)
{
    if (!MacroTable)
        return;
    // The longest value this program writes: a text full of line breaks is
    // twice its length in the file, and must come back whole.
    char value[MACRO_VALUE_SIZE];
    for (int i = 0; i < MACRO_COUNT; i++) {
        GetPrivateProfileStringA(kMacroSection, MacroKeyName(i), "", value, sizeof(value), Settings->IniPath);
        ParseMacroValue(value, MacroAt(i));
    }
    RebuildMacroMenu(mainWindow);
}

void SaveMacros(HWND mainWindow)
{
    if (!MacroTable)
        return;
    char value[MACRO_VALUE_SIZE];
    for (int i = 0; i < MACRO_COUNT; i++) {
        const MacroEntry *e = MacroAt(i);
        if (e->defined == 1) {
            FormatMacroValue(*e, value, sizeof(value));
            WritePrivateProfileStringA(kMacroSection, MacroKeyName(i), value, Settings->IniPath);
        } else if (e->defined == 0) {
            WritePrivateProfileStringA(kMacroSection, MacroKeyName(i), nullptr, Settings->IniPath);
        }
    }
    RebuildMacroMenu(mainWindow);
}

void RebuildMacroMenu(HWND mainWindow)
{
    HMENU menu = mainWindow ? GetMenu(mainWindow) : nullptr;
    HMENU macros = menu ? GetSubMenu(menu, kMacroMenuPosition) : nullptr;
    if (!macros)
        return;
    // By command first: a menu that lacks the fixed separator must not keep
    // its first macro item for ever.
    for (int i = 0; i < MACRO_COUNT; i++)
        DeleteMenu(macros, IDM_MACRO_FIRST + i, MF_BYCOMMAND);
    for (int left = GetMenuItemCount(macros); left > kMacroMenuFixedItems; left--)
        DeleteMenu(macros, kMacroMenuFixedItems, MF_BYPOSITION);
    for (int i = 0; i < MACRO_COUNT; i++) {
        const MacroEntry *e = MacroAt(i);
        if (!e || e->defined != 1)
            continue;
        char item[MACRO_NAME_SIZE + 8];
        char name[MACRO_NAME_SIZE];
        CopyText(name, sizeof(name), e->name);
        wsprintfA(item, "%s\t%s", name, MacroKeyName(i));
        AppendMenuA(macros, MF_STRING, IDM_MACRO_FIRST + i, item);
    }
    DrawMenuBar(mainWindow);
}

void ToggleSayMacros(HWND mainWindow)
{
    SayMacros = !SayMacros;
    HMENU menu = mainWindow ? GetMenu(mainWindow) : nullptr;
    if (menu)
        CheckMenuItem(menu, IDM_SAY_MACROS, MF_BYCOMMAND | (SayMacros ? MF_CHECKED : MF_UNCHECKED));
}

void PlayMacro(HWND window, int index, int toPeers)
{
    const MacroEntry *e = MacroAt(index);
    if (!e || e->defined != 1)
        return;
    // A private copy: typing into a window runs code that may reload the
    // table underneath.
    char text[MACRO_TEXT_SIZE];
    CopyText(text, sizeof(text), e->text);
    if (!toPeers || !SayMacros) {
        TypeMacroText(window, text);
        return;
    }
    for (ConnectionRecord *c = ConnectionList; c; c = c->next) {
        if (!TakesMacro(c))
            continue;
        if (c->version < PEER_VERSION_SPOKEN_MACRO)
            QueueMacroAsTyped(c, text);
        else
            QueueMacroSpeakRecord(c, text);
    }
    if (SpeechFree())
        SpeakText(SpeechContext, text);
}

void QueueMacroSpeakRecord(ConnectionRecord *record, const char *text)
{
    uint8_t bytes[MACRO_SPEAK_HEADER + MACRO_TEXT_SIZE];
    size_t n = BuildMacroSpeakRecord(text, bytes, sizeof(bytes));
    if (n)
        QueueInband(record, bytes, n);
}

BOOL HandleMacroSpeakRecord(ConnectionRecord *record, const uint8_t *data, uint32_t length)
{
    char *text = (char *)AllocGlobalMem(MACRO_SPEAK_MAX_TEXT + 1);
    if (!text)
        return IsConnectionListed(record);
    ParseMacroSpeakRecord(data, length, text, MACRO_SPEAK_MAX_TEXT + 1);
    if (AllowMacroSpeak == 1 && SpeechFree()) {
        SpeakText(SpeechContext, text);
        if (record->bar)
            PostMessageA(record->bar, UM_TB_FLASH, kFlashToggles, 0);
    } else {
        TypeMacroText(record->window, text);
    }
    FreeGlobalMem(&text);
    return IsConnectionListed(record);
}

// ---- the Macro Definition dialog ----------------------------------------------------

namespace {

struct MacroDialogRecord {
    int shown; // the key whose macro the fields show, -1 none
};

MacroDialogRecord *MacroDialogOf(HWND dlg)
{
    return (MacroDialogRecord *)GetWindowLongPtrA(dlg, DWLP_USER);
}

void StoreMacroFields(HWND dlg, int index)
{
    MacroEntry *e = MacroAt(index);
    if (!e)
        return;
    GetDlgItemTextA(dlg, IDC_MACRO_TEXT, e->text, sizeof(e->text));
    e->defined = e->text[0] ? 1 : 0;
    GetDlgItemTextA(dlg, IDC_MACRO_LABEL, e->name, sizeof(e->name));
}

BOOL MacroDialogOnInit(HWND dlg, MacroDialogRecord *d)
{
    SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)d);
    for (int i = 0; i < MACRO_COUNT; i++)
        SendDlgItemMessageA(dlg, IDC_MACRO_KEYS, LB_ADDSTRING, 0, (LPARAM)MacroKeyName(i));
    SendDlgItemMessageA(dlg, IDC_MACRO_LABEL, EM_LIMITTEXT, MACRO_NAME_SIZE, 0);
    SendDlgItemMessageA(dlg, IDC_MACRO_TEXT, EM_LIMITTEXT, MACRO_TEXT_SIZE, 0);
    CheckDlgButton(dlg, IDC_MACRO_ALLOW, AllowMacroSpeak ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void MacroDialogOnSelect(HWND dlg, MacroDialogRecord *d)
{
    LRESULT selected = SendDlgItemMessageA(dlg, IDC_MACRO_KEYS, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR || selected < 0 || selected >= MACRO_COUNT)
        return;
    if (d->shown >= 0)
        StoreMacroFields(dlg, d->shown);
    d->shown = (int)selected;
    const MacroEntry *e = MacroAt(d->shown);
    if (!e)
        return;
    char name[MACRO_NAME_SIZE];
    char text[MACRO_TEXT_SIZE];
    CopyText(name, sizeof(name), e->name);
    CopyText(text, sizeof(text), e->text);
    SetDlgItemTextA(dlg, IDC_MACRO_LABEL, name);
    SetDlgItemTextA(dlg, IDC_MACRO_TEXT, text);
}

void MacroDialogOnTest(HWND dlg)
{
    char text[MACRO_TEXT_SIZE];
    GetDlgItemTextA(dlg, IDC_MACRO_TEXT, text, sizeof(text));
    if (text[0] && SpeechFree())
        SpeakText(SpeechContext, text);
}

void MacroDialogOnOk(HWND dlg, MacroDialogRecord *d)
{
    if (d->shown >= 0)
        StoreMacroFields(dlg, d->shown);
    AllowMacroSpeak = IsDlgButtonChecked(dlg, IDC_MACRO_ALLOW) == BST_CHECKED ? 1 : 0;
    EndDialog(dlg, 1);
}

void MacroDialogOnCommand(HWND dlg, int id, int code)
{
    MacroDialogRecord *d = MacroDialogOf(dlg);
    if (!d)
        return;
    switch (id) {
    case IDC_MACRO_KEYS:
        if (code == LBN_SELCHANGE)
            MacroDialogOnSelect(dlg, d);
        break;
    case IDC_MACRO_TEST: MacroDialogOnTest(dlg); break;
    case IDOK: MacroDialogOnOk(dlg, d); break;
    case IDCANCEL: EndDialog(dlg, 0); break;
    case IDC_MACRO_HELP: ShowHelp(dlg, HELP_CONTEXT, HELP_MACROS); break;
    default: break;
    }
}

INT_PTR CALLBACK MacroDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (PressHelpOnHook(dlg, msg))
        return TRUE;
    switch (msg) {
    case WM_INITDIALOG: return MacroDialogOnInit(dlg, (MacroDialogRecord *)lParam);
    case WM_COMMAND: MacroDialogOnCommand(dlg, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    default: return FALSE;
    }
}

} // namespace

void EditMacros(HWND mainWindow)
{
    if (!MacroTable)
        return;
    MacroDialogRecord d = {-1};
    INT_PTR result =
        DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_MACRO_DEFINITION), mainWindow, MacroDialogProc, (LPARAM)&d);
    // The table goes with the main window, which the dialog's loop may
    // have seen destroyed.
    if (!MacroTable || !IsWindow(mainWindow))
        return;
    if (result == 1) {
        SaveMacros(mainWindow);
        WriteSettingNumber(Settings->IniPath, "ALLOW_MACRO_SPEAK", AllowMacroSpeak ? 1 : 0);
    } else {
        LoadMacros(mainWindow);
    }
}
