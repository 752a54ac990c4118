#include "transfer/core/jpeg_dib.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "transfer/core/dib_layout.h"

namespace {

const size_t kSourceBuffer = 4096;
// What the library may hold for one picture (its whole-picture arrays);
// beyond it the decoding fails rather than take the machine's memory.
const long kJpegMemoryLimit = 96L * 1024 * 1024;
// A progressive picture may repeat its scans as often as its bytes allow,
// and each scan is a pass over the blocks of its components, as many as a
// picture of the largest size has, whatever its bytes: 10 KB of them hold
// the window for seconds, a larger file for minutes.  The encoders in use
// pass over a picture's blocks about six times in all (libjpeg's scripts:
// 6 scans of a grey picture, 10 of a YCbCr one, 14 of an RGB one, each of
// one component or of all; tuned encoders up to some 16 scans, most of
// them over the small colour components), so a picture whose scans cover
// its blocks more often than this is refused, as the library's own tools
// refuse one when given a limit of scans.
const long long kMaxJpegPasses = 10;

// ---- the memory data source ------------------------------------------------------

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET *position; // the JPEG data not yet handed over
    size_t left;
    JOCTET *buffer;         // kSourceBuffer bytes
    boolean startOfFile;
};

void InitMemorySource(j_decompress_ptr cinfo)
{
    ((MemorySource *)cinfo->src)->startOfFile = TRUE;
}

boolean FillMemoryInput(j_decompress_ptr cinfo)
{
    MemorySource *src = (MemorySource *)cinfo->src;
    size_t count = 0;
    if (src->left) {
        count = src->left < kSourceBuffer ? src->left : kSourceBuffer;
        std::memcpy(src->buffer, src->position, count);
        src->position += count;
        src->left -= count;
    } else {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A picture cut short still shows: the library completes it after
        // a made-up end-of-image marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

void SkipMemoryInput(j_decompress_ptr cinfo, long count)
{
    MemorySource *src = (MemorySource *)cinfo->src;
    if (count <= 0)
        return;
    while (count > (long)src->pub.bytes_in_buffer) {
        count -= (long)src->pub.bytes_in_buffer;
        FillMemoryInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= (size_t)count;
}

void TermMemorySource(j_decompress_ptr) {}

void SetJpegMemorySource(j_decompress_ptr cinfo, const uint8_t *data, size_t size)
{
    if (!cinfo->src) {
        MemorySource *src = (MemorySource *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT,
                                                                        sizeof(MemorySource));
        src->buffer =
            (JOCTET *)(*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, kSourceBuffer * sizeof(JOCTET));
        cinfo->src = &src->pub;
    }
    MemorySource *src = (MemorySource *)cinfo->src;
    src->pub.init_source = InitMemorySource;
    src->pub.fill_input_buffer = FillMemoryInput;
    src->pub.skip_input_data = SkipMemoryInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermMemorySource;
    src->position = data;
    src->left = size;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
}

// ---- decoding ----------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf recovery;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    longjmp(((JpegError *)cinfo->err)->recovery, 1);
}

// The blocks the scans read so far cover, counted as each scan begins.
struct ScanCount {
    jpeg_progress_mgr pub;
    int scan;          // the last scan counted
    long long blocks;
};

// The decoder's state, kept outside the function that jumps so that
// nothing it holds is lost across the jump.
struct Decoding {
    jpeg_decompress_struct cinfo;
    JpegError error;
    DibLayout layout;
    jvirt_sarray_ptr picture;
    JSAMPARRAY row;
    const JpegDibMemory *memory;
    uint8_t *dib;
    ScanCount scans;
};

void StoreScanline(Decoding *d, JDIMENSION index)
{
    j_decompress_ptr cinfo = &d->cinfo;
    JSAMPARRAY target = (*cinfo->mem->access_virt_sarray)((j_common_ptr)cinfo, d->picture, index, 1, TRUE);
    const JSAMPLE *in = d->row[0];
    JSAMPLE *out = target[0];
    if (cinfo->out_color_space == JCS_GRAYSCALE || (cinfo->out_color_space == JCS_RGB && cinfo->quantize_colors)) {
        std::memcpy(out, in, d->layout.rowBytes);
    } else if (cinfo->out_color_space == JCS_RGB) {
        for (uint32_t x = 0; x < d->layout.width; x++) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    }
    std::memset(out + d->layout.rowBytes, 0, d->layout.padding);
}

void BuildDib(Decoding *d)
{
    j_decompress_ptr cinfo = &d->cinfo;
    const DibLayout &layout = d->layout;
    d->dib = (uint8_t *)d->memory->alloc(layout.totalBytes);
    if (!d->dib)
        return;
    WriteDibHeader(d->dib, layout, cinfo->density_unit, cinfo->X_density, cinfo->Y_density);
    uint8_t *table = d->dib + DIB_HEADER_SIZE;
    if (layout.tableEntries && cinfo->quantize_colors && cinfo->colormap) {
        if (cinfo->actual_number_of_colors > 256 || cinfo->actual_number_of_colors < 0) {
            d->memory->release(d->dib);
            d->dib = nullptr;
            ERREXIT(cinfo, JERR_QUANT_MANY_COLORS);
        }
        for (int i = 0; i < cinfo->actual_number_of_colors; i++) {
            bool color = cinfo->out_color_components == 3;
            table[4 * i] = color ? cinfo->colormap[2][i] : cinfo->colormap[0][i];
            table[4 * i + 1] = color ? cinfo->colormap[1][i] : cinfo->colormap[0][i];
            table[4 * i + 2] = cinfo->colormap[0][i];
        }
    } else if (layout.tableEntries) {
        for (int i = 0; i < 256; i++)
            table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = (uint8_t)i;
    }
    uint8_t *rows = table + 4 * layout.tableEntries;
    for (uint32_t r = 0; r < layout.height; r++) {
        JSAMPARRAY source = (*cinfo->mem->access_virt_sarray)((j_common_ptr)cinfo, d->picture,
                                                              layout.height - 1 - r, 1, FALSE);
        std::memcpy(rows + (size_t)r * layout.paddedRow, source[0], layout.paddedRow);
    }
}

long long Blocks(const jpeg_component_info *component)
{
    return (long long)component->width_in_blocks * component->height_in_blocks;
}

// Called by the library between the rows it takes in and before every pass,
// so also as soon as it has read the header of the scan that goes too far,
// before any of its data.
void LimitScans(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    j_decompress_ptr d = (j_decompress_ptr)cinfo;
    ScanCount *count = (ScanCount *)d->progress;
    if (d->input_scan_number == count->scan || d->comps_in_scan <= 0)
        return;
    count->scan = d->input_scan_number;
    long long picture = 0;
    for (int i = 0; i < d->comps_in_scan; i++)
        count->blocks += Blocks(d->cur_comp_info[i]);
    for (int i = 0; i < d->num_components; i++)
        picture += Blocks(&d->comp_info[i]);
    if (count->blocks > kMaxJpegPasses * picture)
        ERREXIT4(cinfo, JERR_BAD_PROGRESSION, d->Ss, d->Se, d->Ah, d->Al);
}

// The library's messages would go to a console the program does not have:
// a picture that fails is told of by its caller.
void NoJpegMessage(j_common_ptr) {}

} // namespace

uint8_t *DecodeJpegDib(const uint8_t *jpeg, size_t size, bool quantize, const JpegDibMemory &memory,
                       bool *damaged)
{
    *damaged = false;
    Decoding *d = (Decoding *)std::calloc(1, sizeof(Decoding));
    if (!d)
        return nullptr;
    d->memory = &memory;
    d->cinfo.err = jpeg_std_error(&d->error.pub);
    d->error.pub.error_exit = JpegErrorExit;
    d->error.pub.output_message = NoJpegMessage;
    if (setjmp(d->error.recovery)) {
        jpeg_destroy_decompress(&d->cinfo);
        if (d->dib)
            memory.release(d->dib);
        std::free(d);
        *damaged = true;
        return nullptr;
    }
    j_decompress_ptr cinfo = &d->cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = kJpegMemoryLimit;
    d->scans.pub.progress_monitor = LimitScans;
    cinfo->progress = &d->scans.pub;
    SetJpegMemorySource(cinfo, jpeg, size);
    jpeg_read_header(cinfo, TRUE);
    if (quantize)
        cinfo->quantize_colors = TRUE;
    jpeg_calc_output_dimensions(cinfo);
    if (!PlanDib(cinfo->output_width, cinfo->output_height, (uint32_t)cinfo->output_components,
                 cinfo->quantize_colors != FALSE, &d->layout))
        ERREXIT(cinfo, cinfo->output_components == 1 || cinfo->output_components == 3 ? JERR_IMAGE_TOO_BIG
                                                                                       : JERR_CONVERSION_NOTIMPL);
    d->picture = (*cinfo->mem->request_virt_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, FALSE, d->layout.paddedRow,
                                                    d->layout.height, 1);
    d->row = (*cinfo->mem->alloc_sarray)((j_common_ptr)cinfo, JPOOL_IMAGE, d->layout.rowBytes, 1);
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JDIMENSION index = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, d->row, 1) != 1)
            ERREXIT(cinfo, JERR_CANT_SUSPEND);
        StoreScanline(d, index);
    }
    BuildDib(d);
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    uint8_t *dib = d->dib;
    std::free(d);
    return dib;
}
