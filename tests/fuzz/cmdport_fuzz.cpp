// The command port's request reader, fed what a hostile caller sends in
// pieces of hostile sizes, then every parser that a complete request
// reaches.  The first input byte chooses the size of the body reads.
#include "chat/core/admission.h"
#include "chat/core/cmdport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Feeds the input to the request reader as a socket would: the header byte by byte, then the body
// in bounded pieces into a buffer sized from the header. A request that completes is looked up by
// its word and passed to the parser for its kind. Broken promises abort, while results cast to
// void are run only for their memory accesses.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Gives 1 to 1786 bytes; the added one keeps a zero byte from stalling the body loop.
    size_t chunk = size_t(data[0]) * 7 + 1;
    data++;
    size--;

    RequestProgress p = {};
    std::vector<uint8_t> body;
    size_t at = 0;
    RequestStatus st = REQUEST_INCOMPLETE;
    while (at < size && st != REQUEST_COMPLETE && st != REQUEST_REFUSED) {
        // The size stays zero until the header is accepted, so it also tells which phase the
        // reader is in.
        if (p.size == 0) {
            st = AddRequestHeaderByte(&p, data[at++]);
            if (st == REQUEST_HEADER_DONE) {
                if (p.size < REQUEST_HEADER_SIZE)
                    abort();
                // The reader is handed this buffer's address, so the vector must not be resized
                // afterwards.
                body.assign(p.size, 0);
                StartRequestBody(&p, body.data());
            }
            continue;
        }
        size_t n = RequestBodyMissing(&p);
        if (n > chunk)
            n = chunk;
        if (n > size - at)
            n = size - at;
        // bytesRead is the write offset, so the copy must come before the call that reports these
        // n bytes.
        std::memcpy(body.data() + p.bytesRead, data + at, n);
        at += n;
        st = AddRequestBodyBytes(&p, n);
    }
    if (st != REQUEST_COMPLETE)
        return 0;
    if (p.bytesRead != p.size || body.size() != p.size)
        abort();

    const RequestWordInfo *info = FindRequestWord(body.data());
    if (!info)
        abort(); // a refused word must never complete
    (void)RequestIdOf(*info, body.data(), body.size());
    switch (info->kind) {
    case REQUEST_TALK:
    case REQUEST_AUTO:
    case REQUEST_KTLK:
    case REQUEST_KAUT: {
        TalkRequest req;
        if (!ParseTalkRequest(body.data(), body.size(), &req))
            abort();
        if (std::strlen(req.user) >= sizeof(req.user) || std::strlen(req.address) >= sizeof(req.address))
            abort();
        AdmissionInput in = {};
        in.request = &req;
        in.localUser = "user";
        // The consumed length doubles as the situation: 298 bytes give 4 connections and, with bit
        // 3 set, the answering machine on.
        in.connectionCount = at % 7;
        in.answerMachineOn = (at & 8) != 0;
        AdmissionDecision d = DecideTalkAdmission(in);
        if (d.action == ADMIT_REFUSE && (d.reason < 12 || d.reason > 15))
            abort();
        (void)PlanTalkAcceptance(req, in.answerMachineOn, in.connectionCount + 1);
        uint8_t again[TALK_REQUEST_SIZE];
        BuildTalkRequest(req, again);
        break;
    }
    case REQUEST_FILE: {
        uint8_t xfer[XFER_REQUEST_SIZE];
        ConvertFileRequest(body.data(), body.size(), xfer);
        if (RequestPacketSize(xfer) != XFER_REQUEST_SIZE || xfer[29] != 0)
            abort();
        break;
    }
    default: {
        uint32_t reason;
        (void)EvaluateTalkReply(body.data(), body.size(), 0, &reason);
        break;
    }
    }
    return 0;
}
