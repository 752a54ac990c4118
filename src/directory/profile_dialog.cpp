// The Enter Profile Information dialog: the local user's profile.
#include "directory/profile_dialog.h"

#include <cstdio>
#include <initializer_list>

#include "base/core/shared.h"
#include "base/globals.h"
#include "base/help.h"
#include "base/helpers.h"
#include "base/user.h"
#include "directory/core/identity_core.h"
#include "directory/identity_res.h"
#include "directory/profile.h"

namespace {

// The text fields of the dialog and where each is kept.
struct ProfileField {
    int id;
    size_t offset;
    int limit;    // characters the edit takes
    size_t size;  // the record's field
};
// Each row serves both directions: ProfileOnInit loads by it and ProfileOnOk stores by it, so a
// new text field needs only a new row.
const ProfileField kTextFields[] = {
    {IDC_PROFILE_CITY, offsetof(UserRecord, city), 50, sizeof(UserRecord::city)},
    {IDC_PROFILE_STATE, offsetof(UserRecord, state), 50, sizeof(UserRecord::state)},
    {IDC_PROFILE_COUNTRY, offsetof(UserRecord, country), 50, sizeof(UserRecord::country)},
    {IDC_PROFILE_OCCUPATION, offsetof(UserRecord, occupation), 50, sizeof(UserRecord::occupation)},
    {IDC_PROFILE_COMMENT, offsetof(UserRecord, comment), 255, sizeof(UserRecord::comment)},
};

// The offset counts bytes from the start of the record, hence the cast to char * before the
// addition; it must name a character array inside UserRecord.
char *FieldOf(UserRecord *u, const ProfileField &f)
{
    return (char *)u + f.offset;
}

INT_PTR ProfileOnInit(HWND dlg)
{
    for (const ProfileField &f : kTextFields) {
        SendDlgItemMessageA(dlg, f.id, EM_LIMITTEXT, f.limit, 0);
        const char *text = FieldOf(LocalUser, f);
        if (text[0])
            SetDlgItemTextA(dlg, f.id, text);
    }
    SendDlgItemMessageA(dlg, IDC_PROFILE_AGE, EM_LIMITTEXT, 3, 0);
    // Age 0 stands for "not given" and leaves the edit without text instead of showing a 0.
    if (LocalUser->age) {
        char age[8];
        std::snprintf(age, sizeof(age), "%u", unsigned(LocalUser->age));
        SetDlgItemTextA(dlg, IDC_PROFILE_AGE, age);
    }
    HWND gender = GetDlgItem(dlg, IDC_PROFILE_GENDER);
    // The order is the stored value: 0 no gender, 1 female, 2 male. The list position is saved as
    // it is, so the strings must stay in this order.
    for (UINT id : {IDS_PROFILE_NO_GENDER, IDS_PROFILE_FEMALE, IDS_PROFILE_MALE})
        SendMessageA(gender, CB_ADDSTRING, 0, (LPARAM)LoadResString(id));
    // A stored value above 2 has no list entry and is shown as 0.
    SendMessageA(gender, CB_SETCURSEL, LocalUser->gender <= 2 ? LocalUser->gender : 0, 0);
    return TRUE;
}

// The age is checked before anything is written to LocalUser, so a refused age leaves the whole
// record as it was and the dialog open.
void ProfileOnOk(HWND dlg)
{
    char ageText[8];
    // The count of 4 includes the NUL, which matches the three characters the edit takes.
    GetDlgItemTextA(dlg, IDC_PROFILE_AGE, ageText, 4);
    uint8_t age = 0;
    if (!ParseProfileAge(ageText, &age)) {
        SetDlgItemTextA(dlg, IDC_PROFILE_AGE, "");
        SetFocus(GetDlgItem(dlg, IDC_PROFILE_AGE));
        char title[RES_STRING_SLOT_SIZE];
        // The title gets its own buffer, so the next LoadResString call cannot disturb it.
        CopyText(title, sizeof(title), LoadResString(IDS_PROFILE_ENTRY_ERROR));
        MessageBoxA(dlg, LoadResString(IDS_INVALID_AGE), title, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    for (const ProfileField &f : kTextFields)
        GetDlgItemTextA(dlg, f.id, FieldOf(LocalUser, f), (int)f.size);
    LRESULT gender = SendDlgItemMessageA(dlg, IDC_PROFILE_GENDER, CB_GETCURSEL, 0, 0);
    // CB_ERR is -1 and would become 255 in the byte, so no selection is stored as 0.
    LocalUser->gender = gender == CB_ERR ? 0 : (uint8_t)gender;
    LocalUser->age = age;
    EndDialog(dlg, 1);
}

INT_PTR ProfileOnCommand(HWND dlg, WPARAM wParam)
{
    switch (LOWORD(wParam)) {
    case IDOK: ProfileOnOk(dlg); return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    case IDC_HELP_BUTTON: ShowHelp(dlg, HELP_CONTEXT, HELP_CONTEXT_PROFILE); return TRUE;
    default: return FALSE;
    }
}

} // namespace

INT_PTR CALLBACK ProfileDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    // While HelpHookMsg is still 0 it would match WM_NULL, hence the first test.
    if (HelpHookMsg && msg == HelpHookMsg) {
        SendMessageA(dlg, WM_COMMAND, IDC_HELP_BUTTON, 0);
        return TRUE;
    }
    switch (msg) {
    case WM_INITDIALOG: return ProfileOnInit(dlg);
    case WM_COMMAND: return ProfileOnCommand(dlg, wParam);
    default: return FALSE;
    }
}

// Returns 1 only after OK; Cancel and a dialog that could not be created both give 0.
int EditProfile(HWND owner)
{
    return DialogBoxParamA(AppInstance, MAKEINTRESOURCEA(IDD_PROFILE_ENTRY), owner, ProfileDlgProc, 0) == 1 ? 1 : 0;
}
