#include "JpegCodec.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared before it
// jerror.h after jpeglib.h: jconfig.h decides which codes jerror.h lists (the arithmetic-coding
// ones), and the other way round every code from JWRN_BOGUS_ICC on is wrong.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

// libjpeg reports fatal errors through error_exit, which by default prints and calls exit(). We
// longjmp back instead. The rules that keep that jump sound:
//  - all libjpeg state of one operation lives in a TDecoder: plain C data, created (zeroed) by
//    the caller of the function that calls setjmp, so nothing in the jumping function's frame is
//    modified after setjmp and read after the jump;
//  - the function that calls setjmp holds no object with a destructor, and every libjpeg call of
//    the operation happens inside it;
//  - our callbacks (error_exit, emit_message, output_message, progress_monitor) cannot throw, so
//    no C++ exception ever unwinds through libjpeg's C frames.

struct TErrorManager {
    jpeg_error_mgr Pub; // first member: libjpeg's pointer to it is a pointer to us
    std::jmp_buf Jump;
    int Code;
};

struct TScanGuard {
    jpeg_progress_mgr Pub; // first member, as above
    int MaxScans;
};

struct TDecoder {
    jpeg_decompress_struct Cinfo;
    TErrorManager Error;
    TScanGuard Scans;
    std::uint64_t MaxMemory;
    TJpegInfo Info;
};

// Rows asked of jpeg_read_scanlines at a time. It returns fewer (a row group, up to the next
// iMCU row), but asking for more than one spares calls where the upsampler has several ready.
constexpr JDIMENSION kMaxRowsPerRead = 16;

// A band of rows prepared for writing at a time: large enough that the calls cost nothing
// beside the decode, small enough that the band is still in the cache when libjpeg writes it.
constexpr std::ptrdiff_t kPrepareBandBytes = std::ptrdiff_t{256} << 10;

// 236 grey levels look as smooth as 256 and leave the top 20 palette entries unused.
constexpr int kGreyLevels = 236;

static void ExitWithCode(j_common_ptr cinfo) noexcept {
    auto* error = reinterpret_cast<TErrorManager*>(cinfo->err);
    error->Code = cinfo->err->msg_code;
    std::longjmp(error->Jump, 1);
}

// Warnings (corrupt data, premature end of file) are not failures for us: libjpeg recovers and
// fills what it cannot decode. Keep libjpeg's warning count, print nothing.
static void CountWarning(j_common_ptr cinfo, int msgLevel) noexcept {
    if (msgLevel < 0) {
        ++cinfo->err->num_warnings;
    }
}

static void PrintNothing(j_common_ptr) noexcept {}

// Same check as djpeg's -maxscans: called between passes while libjpeg reads a multi-scan file
// into its coefficient buffer, so a file with too many scans stops before it costs minutes.
static void CheckScanCount(j_common_ptr cinfo) noexcept {
    const auto* guard = reinterpret_cast<const TScanGuard*>(cinfo->progress);
    if (!cinfo->is_decompressor || guard->MaxScans <= 0) {
        return;
    }
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > guard->MaxScans) {
        cinfo->err->msg_code = kJpegErrTooManyScans;
        (*cinfo->err->error_exit)(cinfo);
    }
}

static void PrepareErrors(TDecoder* decoder) {
    decoder->Cinfo.err = jpeg_std_error(&decoder->Error.Pub);
    decoder->Error.Pub.error_exit = ExitWithCode;
    decoder->Error.Pub.emit_message = CountWarning;
    decoder->Error.Pub.output_message = PrintNothing;
}

static bool IsFourComponentInk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Tables, Huffman and arithmetic decoders, the sample range table and the allocator's own
// pools: well under this for any file.
constexpr std::uint64_t kFixedWorkingBytes = std::uint64_t{1} << 20;

static std::uint64_t RoundUp(std::uint64_t value, int multiple) {
    const auto m = static_cast<std::uint64_t>(multiple > 0 ? multiple : 1);
    return (value + m - 1) / m * m;
}

// Follows what libjpeg-turbo asks its allocator for after jpeg_read_header, which has sized every
// component in blocks: the whole-picture coefficient buffer of a multi-scan file (jdcoefct.c),
// the main buffer per component (jdmainct.c: (8 + 2) x v_samp rows of the component's width,
// the 2 for the context rows), the upsampler's rows at the output width (jdsample.c) and the
// greys' dithering errors (jquant1.c). The row terms are counted at four times what those files
// take, so that a later libjpeg's small changes stay inside the bound.
static std::uint64_t WorkingBytesOf(j_decompress_ptr cinfo) {
    std::uint64_t bytes = kFixedWorkingBytes;
    const bool wholePicture = jpeg_has_multiple_scans(cinfo) != FALSE;
    for (int c = 0; c < cinfo->num_components; ++c) {
        const jpeg_component_info& component = cinfo->comp_info[c];
        const std::uint64_t blocksWide =
            RoundUp(component.width_in_blocks, component.h_samp_factor);
        const std::uint64_t blocksHigh =
            RoundUp(component.height_in_blocks, component.v_samp_factor);
        if (wholePicture) {
            bytes += blocksWide * blocksHigh * sizeof(JBLOCK);
        }
        const std::uint64_t mainRows = static_cast<std::uint64_t>(DCTSIZE + 2) *
                                       static_cast<std::uint64_t>(component.v_samp_factor);
        bytes += 4 * blocksWide * DCTSIZE * mainRows;
    }
    const std::uint64_t outputWidth = RoundUp(cinfo->image_width, cinfo->max_h_samp_factor);
    const auto components = static_cast<std::uint64_t>(cinfo->num_components);
    bytes += 4 * outputWidth * components * static_cast<std::uint64_t>(cinfo->max_v_samp_factor);
    bytes += 4 * (outputWidth + 2) * sizeof(int) * components;
    return bytes;
}

static TJpegInfo InfoOf(j_decompress_ptr cinfo) {
    TJpegInfo info;
    info.Width = static_cast<int>(cinfo->image_width);
    info.Height = static_cast<int>(cinfo->image_height);
    info.Grayscale = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    info.MultiScan = jpeg_has_multiple_scans(cinfo) != FALSE;
    info.WorkingBytes = WorkingBytesOf(cinfo);
    return info;
}

// Only what cannot be counted here: libjpeg keeps sizes to 65500, so on a 64-bit system no
// file is too large for this, and whether the memory is there is for the caller to ask.
static bool TooLarge(const TJpegInfo& info) {
    const std::uint64_t paddedRow = (static_cast<std::uint64_t>(JpegRowBytes(info)) + 3) / 4 * 4;
    if (paddedRow > static_cast<std::uint64_t>(INT_MAX)) {
        return true;
    }
    const std::uint64_t height = static_cast<std::uint64_t>(info.Height);
    return height != 0 && paddedRow > static_cast<std::uint64_t>(PTRDIFF_MAX) / height;
}

static int CheckTarget(const TJpegInfo& info, const TJpegTarget& target) {
    if (TooLarge(info)) {
        return kJpegErrTooLarge;
    }
    if (target.Pixels == nullptr || target.Width != info.Width || target.Height != info.Height ||
        target.Format != PixelsFor(info) || target.Stride < JpegRowBytes(info)) {
        return kJpegErrBadTarget;
    }
    if (target.Format == TJpegPixels::Indexed8 && target.Palette == nullptr) {
        return kJpegErrBadTarget;
    }
    return 0;
}

static JDIMENSION RowsPerBand(std::ptrdiff_t stride) {
    const std::ptrdiff_t rows = stride > 0 ? kPrepareBandBytes / stride : 1;
    return rows > 1 ? static_cast<JDIMENSION>(rows) : 1;
}

static unsigned char* RowAt(const TJpegTarget& target, JDIMENSION row) {
    return target.Pixels + static_cast<std::ptrdiff_t>(row) * target.Stride;
}

static unsigned char MultiplyInk(unsigned a, unsigned b) {
    return static_cast<unsigned char>((a * b + 127) / 255);
}

// libjpeg hands out CMYK as it is stored. Adobe's software (which writes the APP14 marker) stores
// ink inverted, 255 = no ink; other writers store 255 = full ink. Converted in place: the row
// has 4 bytes per pixel either way.
static void InkRowToBgra(unsigned char* row, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0];
        unsigned m = row[1];
        unsigned y = row[2];
        unsigned k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = MultiplyInk(y, k);
        row[1] = MultiplyInk(m, k);
        row[2] = MultiplyInk(c, k);
        row[3] = 0xFF;
    }
}

static void FillGreyPalette(j_decompress_ptr cinfo, TJpegTarget* target) {
    const int count = cinfo->actual_number_of_colors;
    for (int i = 0; i < 256; ++i) {
        std::uint32_t grey = 0;
        if (i < count) {
            grey = cinfo->colormap[0][i];
        }
        target->Palette[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    target->ColourCount = count;
}

static int ReadHeaderSteps(TDecoder* decoder, const unsigned char* data, unsigned long size) {
    if (setjmp(decoder->Error.Jump) != 0) {
        jpeg_destroy_decompress(&decoder->Cinfo);
        return decoder->Error.Code;
    }
    jpeg_create_decompress(&decoder->Cinfo);
    jpeg_mem_src(&decoder->Cinfo, data, size);
    jpeg_read_header(&decoder->Cinfo, TRUE);
    decoder->Info = InfoOf(&decoder->Cinfo);
    jpeg_destroy_decompress(&decoder->Cinfo);
    return 0;
}

static int DecodeSteps(TDecoder* decoder, const unsigned char* data, unsigned long size,
                       TJpegTarget* target) {
    j_decompress_ptr cinfo = &decoder->Cinfo;
    if (setjmp(decoder->Error.Jump) != 0) {
        jpeg_destroy_decompress(cinfo);
        return decoder->Error.Code;
    }
    jpeg_create_decompress(cinfo);
    cinfo->progress = &decoder->Scans.Pub;
    jpeg_mem_src(cinfo, data, size);
    jpeg_read_header(cinfo, TRUE);

    const TJpegInfo info = InfoOf(cinfo);
    const int targetCode = CheckTarget(info, *target);
    if (targetCode != 0) {
        jpeg_destroy_decompress(cinfo);
        return targetCode;
    }
    if (decoder->MaxMemory != 0) {
        if (info.WorkingBytes > decoder->MaxMemory) {
            jpeg_destroy_decompress(cinfo);
            return kJpegErrTooLarge;
        }
        // libjpeg's check, on top of ours: a virtual array that does not fit then fails with
        // JERR_NO_BACKING_STORE rather than being allocated.
        cinfo->mem->max_memory_to_use = decoder->MaxMemory > static_cast<std::uint64_t>(LONG_MAX)
                                            ? LONG_MAX
                                            : static_cast<long>(decoder->MaxMemory);
    }

    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    const bool ink = IsFourComponentInk(cinfo->jpeg_color_space);
    const bool inverted = ink && cinfo->saw_Adobe_marker;
    const bool indexed = target->Format == TJpegPixels::Indexed8;
    if (indexed) {
        cinfo->out_color_space = JCS_GRAYSCALE;
        cinfo->quantize_colors = TRUE;
        cinfo->two_pass_quantize = FALSE;
        cinfo->desired_number_of_colors = kGreyLevels;
    } else if (ink) {
        cinfo->out_color_space = JCS_CMYK; // libjpeg turns YCCK into CMYK itself
    } else {
        cinfo->out_color_space = JCS_EXT_BGRA;
    }

    jpeg_start_decompress(cinfo);
    const int components = indexed ? 1 : 4;
    if (cinfo->output_width != static_cast<JDIMENSION>(target->Width) ||
        cinfo->output_height != static_cast<JDIMENSION>(target->Height) ||
        cinfo->output_components != components) {
        jpeg_destroy_decompress(cinfo);
        return kJpegErrBadTarget;
    }
    if (indexed) {
        FillGreyPalette(cinfo, target);
    }

    JSAMPROW rows[kMaxRowsPerRead];
    const JDIMENSION rowsPerBand = RowsPerBand(target->Stride);
    JDIMENSION prepared = 0; // rows handed to PrepareRows so far
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = cinfo->output_height - first;
        count = count < kMaxRowsPerRead ? count : kMaxRowsPerRead;
        count = count < rowsPerBand ? count : rowsPerBand;
        if (target->PrepareRows != nullptr && first + count > prepared) {
            // The rows asked for and a band beyond them, so that each call covers a band.
            JDIMENSION end = first + count + rowsPerBand;
            end = end < cinfo->output_height ? end : cinfo->output_height;
            target->PrepareRows(RowAt(*target, prepared),
                                static_cast<std::size_t>(end - prepared - 1) *
                                        static_cast<std::size_t>(target->Stride) +
                                    static_cast<std::size_t>(JpegRowBytes(info)));
            prepared = end;
        }
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = RowAt(*target, first + i);
        }
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
        if (ink) {
            for (JDIMENSION i = 0; i < got; ++i) {
                InkRowToBgra(rows[i], cinfo->output_width, inverted);
            }
        }
        if (got == 0) {
            break; // only a suspending source returns no rows; ours never does, but never spin
        }
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return 0;
}

static bool SizeFitsLibjpeg(std::size_t size) {
    if constexpr (sizeof(std::size_t) > sizeof(unsigned long)) {
        return size <= ULONG_MAX;
    } else {
        return true;
    }
}

int ReadJpegHeader(const unsigned char* data, std::size_t size, TJpegInfo& info) noexcept {
    if (!SizeFitsLibjpeg(size)) {
        return kJpegErrTooLarge;
    }
    TDecoder decoder{};
    PrepareErrors(&decoder);
    const int code = ReadHeaderSteps(&decoder, data, static_cast<unsigned long>(size));
    if (code != 0) {
        return code;
    }
    info = decoder.Info;
    return TooLarge(info) ? kJpegErrTooLarge : 0;
}

TJpegPixels PixelsFor(const TJpegInfo& info) noexcept {
    return info.Grayscale ? TJpegPixels::Indexed8 : TJpegPixels::Bgra32;
}

std::ptrdiff_t JpegRowBytes(const TJpegInfo& info) noexcept {
    const std::ptrdiff_t bytesPerPixel = PixelsFor(info) == TJpegPixels::Indexed8 ? 1 : 4;
    return std::ptrdiff_t{info.Width} * bytesPerPixel;
}

int DecodeJpeg(const unsigned char* data, std::size_t size, TJpegTarget& target,
               const TJpegLimits& limits) noexcept {
    if (!SizeFitsLibjpeg(size)) {
        return kJpegErrTooLarge;
    }
    TDecoder decoder{};
    PrepareErrors(&decoder);
    decoder.Scans.Pub.progress_monitor = CheckScanCount;
    decoder.Scans.MaxScans = limits.MaxScans;
    decoder.MaxMemory = limits.MaxMemory;
    return DecodeSteps(&decoder, data, static_cast<unsigned long>(size), &target);
}

bool IsJpegOutOfMemory(int code) noexcept {
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
}

const char* JpegErrorText(int code) noexcept {
    switch (code) {
    case 0:
        return "No error";
    case kJpegErrTooManyScans:
        return "The file has more scans than allowed";
    case kJpegErrTooLarge:
        return "The picture needs more memory than allowed";
    case kJpegErrBadTarget:
        return "The bitmap given for the picture does not fit it";
    default:
        break;
    }
    jpeg_error_mgr messages;
    jpeg_std_error(&messages);
    if (code > 0 && code <= messages.last_jpeg_message) {
        return messages.jpeg_message_table[code];
    }
    return "Unknown JPEG error";
}
