// Decodes a JPEG file the way the picture viewer does and times it, for the
// picture decoding benchmark (scripts/bench.d/jpeg_scans.py):
//
//   jpegbench.exe FILE [REPEATS]
//
// The file is decoded REPEATS times (default 1), as a picture for a
// true-colour display.  Prints one line: the thread's CPU seconds of the
// fastest decoding, then 1 when it gave a bitmap or 0 when the decoder
// refused the picture.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu_seconds.h"
#include "transfer/core/jpeg_dib.h"

namespace {

void *Alloc(size_t n)
{
    return std::calloc(1, n);
}

void Release(void *block)
{
    std::free(block);
}

bool ReadFileWhole(const char *path, std::vector<uint8_t> *data)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;)
        data->insert(data->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<uint8_t> jpeg;
    if (argc < 2 || !ReadFileWhole(argv[1], &jpeg)) {
        std::fprintf(stderr, "usage: jpegbench FILE [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
    const JpegDibMemory memory = {Alloc, Release};
    double fastest = 0;
    bool shown = false;
    for (int i = 0; i < (repeats > 0 ? repeats : 1); i++) {
        bool damaged = false;
        double start = ThreadSeconds();
        uint8_t *dib = DecodeJpegDib(jpeg.data(), jpeg.size(), false, memory, &damaged);
        double spent = ThreadSeconds() - start;
        if (i == 0 || spent < fastest)
            fastest = spent;
        shown = dib != nullptr;
        Release(dib);
    }
    std::printf("%.4f %d\n", fastest, shown ? 1 : 0);
    return 0;
}
