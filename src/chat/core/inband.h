// The in-band records that the chat subsystem itself writes and reads, each
// built zero-filled at explicit offsets (offsets count from the word; the
// framing FF 02 is added by the queue) and parsed back from a received
// record.  A received record may be shorter than its layout: its missing
// fields read as zeros, as they would from the zero-filled record block,
// and every text comes out NUL-ended within its field.
//
// In-band PORT and NACK have the command port's layouts: BuildPortReply,
// BuildNackReply and ParseReply of cmdport.h serve both roads.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    LIST_RECORD_SIZE = 212,
    ANSR_RECORD_SIZE = 260,
    QUERY_RECORD_SIZE = 8, // GINF, GPGE, GPIC, GCNF, QCON, QAFR: word and length only
    RINF_RECORD_SIZE = 46,
    AGEI_RECORD_SIZE = 10,
    RPGE_RECORD_SIZE = 268,
    RCNF_RECORD_SIZE = 212,
    COLR_RECORD_SIZE = 10,
    PRIV_RECORD_SIZE = 8, // PRIV and NPRV
    WBDT_HEADER_SIZE = 8,
};

// LIST (KLST when the listed peer is a minor): introduces a peer to the
// connection that carries the record, which then calls it automatically.
struct ListRecord {
    bool minor;            // KLST
    uint32_t connectionId; // the carrying connection's id, network order
    char user[49];
    char host[151];
    uint32_t address;      // the listed peer's IPv4 address, network order
};
void BuildListRecord(const ListRecord &rec, uint8_t out[LIST_RECORD_SIZE]);
bool ParseListRecord(const uint8_t *data, size_t size, ListRecord *rec);

// ANSR: the answering machine's message.
void BuildAnswerRecord(const char *message, uint8_t out[ANSR_RECORD_SIZE]);
bool ParseAnswerRecord(const uint8_t *data, size_t size, char message[256]);

// The 8-byte records that only ask or answer.
void BuildQueryRecord(const char word[4], uint8_t out[QUERY_RECORD_SIZE]);

// RINF: the sender's version, handle and capability flags (CAP_* of cmdport.h).
struct RemoteInfo {
    uint32_t version;
    char handle[32];
    uint16_t caps;
};
void BuildRemoteInfo(const RemoteInfo &info, uint8_t out[RINF_RECORD_SIZE]);
bool ParseRemoteInfo(const uint8_t *data, size_t size, RemoteInfo *info);

// AGEI: 1 when the sender is a minor (this build sends 0).
void BuildAgeInfo(uint16_t minor, uint8_t out[AGEI_RECORD_SIZE]);
bool ParseAgeInfo(const uint8_t *data, size_t size, uint16_t *minor);

// RPGE: the sender's home page URL.
void BuildHomePage(const char *url, uint8_t out[RPGE_RECORD_SIZE]);
bool ParseHomePage(const uint8_t *data, size_t size, char url[260]);

// RCNF: the conference the sender hosts or attends.
struct ConferenceInfo {
    char address[200];    // "user@host" of the conference
    uint32_t hostAddress; // the host's IPv4 address, network order; 0: the sender hosts it
};
void BuildConferenceInfo(const ConferenceInfo &info, uint8_t out[RCNF_RECORD_SIZE]);
bool ParseConferenceInfo(const uint8_t *data, size_t size, ConferenceInfo *info);

// COLR: a colour byte (low nibble text, high nibble background).
void BuildColorRecord(uint8_t colour, uint8_t out[COLR_RECORD_SIZE]);
bool ParseColorRecord(const uint8_t *data, size_t size, uint8_t *colour);

// PRIV asks for a private chat, NPRV ends one; both carry the private
// chat id, network order.
void BuildPrivRecord(bool end, uint32_t id, uint8_t out[PRIV_RECORD_SIZE]);
bool ParsePrivRecord(const uint8_t *data, size_t size, bool *end, uint32_t *id);

// WBDT: one whiteboard message of n bytes behind the word and length.
// Returns the record's size (n + 8), or 0 when it does not fit in cap.
size_t BuildWBDataRecord(const void *message, uint16_t n, uint8_t *out, size_t cap);
// The message bytes of a received WBDT of `size` bytes; false for a record
// without message bytes.
bool ParseWBData(const uint8_t *data, size_t size, const uint8_t **message, uint16_t *n);

// QCON or QAFR into any send queue: framed (FF 02 first) in chat streams,
// bare in conference streams.  Both forms need more than 10 free bytes.
bool QueueKeepAlive(uint8_t *queue, uint32_t capacity, uint32_t *used, const char word[4], bool framed);
