// A peer's typed text and request texts on their way to the speech
// collector and the request log: the collector never runs past its buffer
// and always keeps its NUL; a log line is exactly one line, whatever CR,
// LF or other control bytes the caller put in its address, handle or
// subject.
#include "base/core/blockbook.h"
#include "chat/core/sentence.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char sentence[SENTENCE_BUFFER_SIZE + 1];
    sentence[SENTENCE_BUFFER_SIZE] = '#'; // a guard behind the buffer
    uint32_t length = 0;
    EmptySentence(sentence, &length);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 8)
            TakeBackSentenceByte(sentence, &length);
        else if (AddSentenceByte(sentence, &length, data[i]))
            EmptySentence(sentence, &length);
        Check(length <= SENTENCE_CAPACITY && sentence[length] == 0 && sentence[SENTENCE_BUFFER_SIZE] == '#');
    }

    // The request's three texts, split where the input has a 0x01.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string parts[3];
    size_t at = 0;
    for (std::string &p : parts) {
        size_t end = text.find('\x01', at);
        p = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    LogTime t = {1999, 12, 31, 23, 59, 58};
    std::string line = FormatLogLine(t, parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
    Check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
    Check(line.find_first_of(std::string("\r\n\0", 3)) == line.size() - 2);

    std::string file = FormatFileLine(parts[0].c_str(), parts[1].c_str());
    Check(file.find_first_of("\r\n") == file.size() - 2);
    return 0;
}
