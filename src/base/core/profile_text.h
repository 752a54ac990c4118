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
