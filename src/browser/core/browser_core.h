// The texts that pass between this program and a web browser over DDE, the
// mirvak: links, and the program path and result rules of starting the
// browser.  No Windows here: the DDE and launch code feed these the texts
// they send and receive.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    BROWSER_URL_SIZE = 260,     // PendingUrl, GetBrowserUrl's output
    BROWSER_ANSWER_READ = 255,  // bytes read of a browser's answer
    BROWSER_ECHOED_SIZE = 255,  // EchoedUrl
    LINK_ADDRESS_SIZE = 200,    // the block a link's address travels in
    DDE_ITEM_MAX = 255,         // the longest text a DDE string handle holds
    MAX_LAUNCH_PATH = 260,      // a program path, as the system's MAX_PATH
};

// The item of a "WWW_OpenURL" request: the URL (at most 259 characters)
// quoted, then an empty quoted frame name, -1 (the last window), 0 (flags)
// and three empty quoted texts.  Returns the item's length; 0, with out
// empty, for a URL holding a double quote, which no item can carry.
size_t BuildOpenUrlItem(const char *url, char *out, size_t cap);
// True for a URL from a peer or a conference host that may go to the
// browser as it is: http or https, printable ASCII, no quote of either
// kind, and a host part (up to the first '/', '?' or '#') without user
// information ('@') or a backslash, which would show one host and open
// another.  Every such URL is checked where it is opened, not only where it
// is taken in.
bool IsSafePeerUrl(const char *url);
// The URL as it may go to the browser: spaces and bytes above 127
// percent-encoded, then IsSafePeerUrl.  False, with out empty, when it is
// refused or its encoded form does not fit in cap.
bool CleanPeerUrl(const char *url, char *out, size_t cap);
// "app","scheme": the item of the protocol (un)registration requests.
void BuildProtocolItem(const char *app, const char *scheme, char *out, size_t cap);
// "app": the item of the URL echo (un)registration pokes.
void BuildEchoItem(const char *app, char *out, size_t cap);

// The first field of a browser's answer or item of length bytes (which need
// not end with NUL): a quoted field runs to the next quote, an unquoted one
// to the first comma, either at most to the end of the text.
void FirstField(const char *text, size_t length, char *out, size_t cap);

enum LinkKind {
    LINK_NONE,       // not a mirvak: URL
    LINK_CALL,       // rest is a user@host to call
    LINK_CONFERENCE, // rest is the conference's address
};
// What a mirvak: URL asks for; rest points into url behind the scheme (and
// behind "conference:").
LinkKind ParseMirvakLink(const char *url, const char **rest);

// ---- starting the browser --------------------------------------------------

enum LaunchOutcome {
    LAUNCH_STARTED,
    LAUNCH_NOT_FOUND,
    LAUNCH_INVALID_NAME,
    LAUNCH_ERROR,
};

// The program file to start for path: a path without extension gets ".EXE";
// any extension but .EXE (any case) is LAUNCH_INVALID_NAME, and so is a
// path that could not be one program on a command line (empty, a quote).
// fileName gets the base name with its extension, for the Locate dialog.
LaunchOutcome PrepareLaunchPath(const char *path, char *full, size_t fullCap, char *fileName, size_t nameCap);

// Where a program path leads.  Only a full path names one file; a bare
// name is what the system's program registration is asked about; anything
// else (C:NETSCAPE, NET\NETSCAPE.EXE, \NET\NETSCAPE.EXE) leads from a
// current directory, where anyone's files may lie.
enum ProgramPathKind {
    PROGRAM_FULL_PATH, // a drive and its root, or a network path
    PROGRAM_BARE_NAME, // no directory, no drive
    PROGRAM_RELATIVE,
};
ProgramPathKind ClassifyProgramPath(const char *path);

// The program a registration value names, made ready to start as
// PrepareLaunchPath makes a path: spaces around it and one pair of quotes
// go; false unless that leaves a full path to an .EXE (or one without
// extension).
bool RegisteredProgramPath(const char *value, char *full, size_t cap);

// The meaning of the system's result of starting a program: 2 and 3 (file
// or path not found) are LAUNCH_NOT_FOUND, 16 and 32 or more
// LAUNCH_STARTED, everything else LAUNCH_ERROR.
LaunchOutcome StartResultOutcome(uintptr_t result);

// ---- the maker's pages -------------------------------------------------------

// page at the root of the web host: "host/page" with exactly one slash
// between them; cut to cap - 1.
void BuildHostPage(const char *host, const char *page, char *out, size_t cap);
// The user-group page: the server URL, "?p=" and user@host, cut to 259.
void BuildUserGroupPage(const char *server, const char *user, const char *host, char *out, size_t cap);
