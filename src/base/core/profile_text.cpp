/*
 * Edits keys of one INI section in memory and tells whether a text is of the kind that can be
 * edited so. SetProfileKeys splits the text into lines, lets SetKey change or insert one line per
 * key, in the order given, and joins the lines again only when something changed. Each Line
 * carries its own line end, which is how untouched lines come back byte for byte. SetProfileKeys
 * does not check the encoding itself, so IsSingleByteProfileText has to be asked beforehand.
 */
#include "base/core/profile_text.h"

#include <cstddef>
#include <cstring>
#include <vector>

bool IsProfileBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

namespace {

// Works on the range [from, to); the default npos is cut to the text's length, and a range of
// nothing but blanks gives an empty string.
std::string Trim(const std::string &s, size_t from = 0, size_t to = std::string::npos)
{
    if (to > s.size())
        to = s.size();
    while (from < to && IsProfileBlank(s[from]))
        from++;
    while (to > from && IsProfileBlank(s[to - 1]))
        to--;
    return s.substr(from, to - from);
}

// Only the letters a to z are folded; other bytes, accented letters included, must be equal.
bool SameName(const std::string &a, const char *b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// One line of the text without its line end; `end` is that line end as the
// file has it ("" for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

std::vector<Line> SplitLines(const std::string &text)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            lines.push_back({text.substr(at), ""});
            break;
        }
        // A CR counts as part of the line end only directly before the LF; nl > at keeps the look
        // back inside this line. "a\r\nb" gives "a" with CR LF and "b" with no end.
        size_t stop = nl > at && text[nl - 1] == '\r' ? nl - 1 : nl;
        lines.push_back({text.substr(at, stop - at), text.substr(stop, nl + 1 - stop)});
        at = nl + 1;
    }
    return lines;
}

// The section name of a header line "[name]", or false.
bool SectionName(const std::string &line, std::string *name)
{
    // Text behind the "]" is ignored, and a line with "[" but no "]" is no header, so it does not
    // end a section.
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    *name = Trim(t, 1, close);
    return true;
}

// The key name and, when the line has '=', the trimmed value.
void KeyLine(const std::string &line, std::string *name, std::string *value, bool *hasValue)
{
    // The first "=" splits the line, so "a=b=c" is the key "a" with the value "b=c".
    size_t eq = line.find('=');
    *hasValue = eq != std::string::npos;
    *name = Trim(line, 0, *hasValue ? eq : std::string::npos);
    *value = *hasValue ? Trim(line, eq + 1) : std::string();
}

const char kLineEnd[] = "\r\n";

// Where a section's lines are: [first, end); none when first is npos.
struct SectionSpan {
    size_t first, end;
};

SectionSpan FindSection(const std::vector<Line> &lines, const char *section)
{
    SectionSpan span = {std::string::npos, lines.size()};
    for (size_t i = 0; i < lines.size(); i++) {
        std::string name;
        if (!SectionName(lines[i].text, &name))
            continue;
        if (span.first != std::string::npos) {
            span.end = i;
            break;
        }
        if (SameName(name, section))
            span.first = i + 1;
    }
    return span;
}

// Sets one key; false when it already held the value.
bool SetKey(std::vector<Line> *lines, const char *section, const char *key, const std::string &given)
{
    // Reading drops leading blanks, so they must go before the comparison with the old value;
    // otherwise an unchanged key would be rewritten.
    size_t lead = 0;
    while (lead < given.size() && IsProfileBlank(given[lead]))
        lead++;
    const std::string value = given.substr(lead);

    // The span is looked up afresh for each key, because an earlier key may have added the section
    // or moved the lines.
    SectionSpan span = FindSection(*lines, section);
    if (span.first == std::string::npos) {
        if (!lines->empty() && lines->back().end.empty())
            lines->back().end = kLineEnd;
        lines->push_back({"[" + std::string(section) + "]", kLineEnd});
        lines->push_back({std::string(key) + "=" + value, kLineEnd});
        return true;
    }
    size_t behindLastFilled = span.first;
    for (size_t i = span.first; i < span.end; i++) {
        Line &line = (*lines)[i];
        if (!Trim(line.text).empty())
            behindLastFilled = i + 1;
        std::string name, old;
        bool hasValue;
        KeyLine(line.text, &name, &old, &hasValue);
        if (!SameName(name, key))
            continue;
        // A line without "=" is not the same as an empty value: "key" set to "" becomes "key=".
        if (hasValue && old == value)
            return false;
        line.text = name + "=" + value;
        line.end = kLineEnd;
        return true;
    }
    if (behindLastFilled > 0 && (*lines)[behindLastFilled - 1].end.empty())
        (*lines)[behindLastFilled - 1].end = kLineEnd;
    lines->insert(lines->begin() + (std::ptrdiff_t)behindLastFilled, Line{std::string(key) + "=" + value, kLineEnd});
    return true;
}

} // namespace

bool SetProfileKeys(std::string *text, const char *section, const ProfileKeyValue *keys, size_t count)
{
    std::vector<Line> lines = SplitLines(*text);
    bool changed = false;
    for (size_t k = 0; k < count; k++)
        if (SetKey(&lines, section, keys[k].key.c_str(), keys[k].value))
            changed = true;
    // Leaving here keeps even a missing final line end as it was; the join below would add one.
    if (!changed)
        return false;
    std::string out;
    for (const Line &l : lines)
        out += l.text + (l.end.empty() ? std::string(kLineEnd) : l.end);
    *text = out;
    return true;
}

bool IsSingleByteProfileText(const std::string &text)
{
    static const char *const kByteOrderMarks[] = {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    // A text shorter than a mark simply compares unequal, so an empty text passes.
    for (const char *mark : kByteOrderMarks)
        if (text.compare(0, std::strlen(mark), mark) == 0)
            return false;
    return text.find('\0') == std::string::npos;
}
