// Keys of one section of a settings (INI) file set in its text, the way
// the system's profile writer sets them one by one, so that a whole save
// can be written to the file at once.
//
// The rules, key by key in order:
//   - the section is the first line "[name]" whose name (trimmed) matches
//     without regard to case; without one, the section is added at the end
//     of the text;
//   - the key is the first line of that section whose name (the text before
//     '=', or the whole line without '=', trimmed) matches without regard
//     to case;
//   - the value loses its leading blanks; a key whose value (trimmed) is
//     already that value is left as it is;
//   - a changed key's line becomes "name=value", the name spelled as the
//     file has it; a new key goes behind the section's last line that is
//     not blank.
// Every other line stays byte for byte; lines written here end with CR LF,
// and so does the text when anything was set.
#pragma once

#include <cstddef>
#include <string>

struct ProfileKeyValue {
    std::string key;
    std::string value;
};

// Sets the keys in the text; false, text unchanged, when every key already
// held its value.
bool SetProfileKeys(std::string *text, const char *section, const ProfileKeyValue *keys, size_t count);

// What the profile reader drops around names and values: white space and
// the old end-of-file mark.
bool IsProfileBlank(char c);

// Whether the profile functions read the text as the single-byte text that
// SetProfileKeys sets keys in.  Not when it begins with a byte-order mark:
// they read such a file as UTF-16 (FF FE, FE FF) or UTF-8 (EF BB BF) and
// write what they set in its encoding.  Nor when it holds a NUL, which no
// line of a single-byte file does and UTF-16 without its mark would.
bool IsSingleByteProfileText(const std::string &text);
