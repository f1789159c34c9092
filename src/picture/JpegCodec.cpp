#include "JpegCodec.h"

#include "OrientedRows.h"

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared before it
#include <limits>
#include <thread>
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

namespace {

struct TErrorManager {
    jpeg_error_mgr Pub; // first member: libjpeg's pointer to it is a pointer to us
    std::jmp_buf Jump;
    int Code;
};

struct TScanGuard {
    jpeg_progress_mgr Pub; // first member, as above
    int MaxScans;
    const std::atomic<bool>* Stop;
};

struct TDecoder {
    jpeg_decompress_struct Cinfo;
    TErrorManager Error;
    TScanGuard Scans;
    std::uint64_t MaxMemory;
    TOrientation Orientation; // of the file, read before libjpeg starts
    TJpegInfo Info;
};

// Rows asked of jpeg_read_scanlines at a time. It returns fewer (a row group, up to the next
// iMCU row), but asking for more than one spares calls where the upsampler has several ready.
constexpr JDIMENSION kMaxRowsPerRead = 16;

// A band of rows prepared for writing at a time: large enough that the calls cost nothing
// beside the decode, small enough that the band is still in the cache when libjpeg writes it.
constexpr std::ptrdiff_t kPrepareBandBytes = std::ptrdiff_t{256} << 10;

// The transposing decode's block: each upright row takes this many bytes of a block at a time,
// four whole cache lines. Every block writes into every upright row, each on pages of its own,
// so the fewer the blocks the fewer the pages looked up again; the block itself then no longer
// stays in the second-level cache. As measured on the 24 and 100 MP photos on an AMD EPYC
// (512 KiB of L2 a core, 32 MiB of L3): 64 rows of BGRA took 0.96 of the time of 32 rows for
// the whole decode, and 128 rows no less; 16 rows were slower on the 100 MP photo.
constexpr JDIMENSION kTurnBlockBytes = 256;

// Bytes the transposing decode's rows start past their allocation (see WriteRowsTransposed).
constexpr JDIMENSION kOffCacheBypass = 4;

JDIMENSION TurnBlockRows(int pixelBytes) {
    return kTurnBlockBytes / static_cast<JDIMENSION>(pixelBytes);
}

// 236 grey levels look as smooth as 256 and leave the top 20 palette entries unused.
constexpr int kGreyLevels = 236;

void ExitWithCode(j_common_ptr cinfo) noexcept {
    auto* error = reinterpret_cast<TErrorManager*>(cinfo->err);
    error->Code = cinfo->err->msg_code;
    std::longjmp(error->Jump, 1);
}

// Warnings (corrupt data, premature end of file) are not failures for us: libjpeg recovers and
// fills what it cannot decode. Keep libjpeg's warning count, print nothing.
void CountWarning(j_common_ptr cinfo, int msgLevel) noexcept {
    if (msgLevel < 0) {
        ++cinfo->err->num_warnings;
    }
}

void PrintNothing(j_common_ptr) noexcept {}

// Same check as djpeg's -maxscans: called between passes while libjpeg reads a multi-scan file
// into its coefficient buffer, so a file with too many scans stops before it costs minutes.
// A decode stopped from outside leaves the same way, at the next look.
void CheckScanCount(j_common_ptr cinfo) noexcept {
    const auto* guard = reinterpret_cast<const TScanGuard*>(cinfo->progress);
    if (guard->Stop != nullptr && guard->Stop->load(std::memory_order_relaxed)) {
        cinfo->err->msg_code = kJpegErrStopped;
        (*cinfo->err->error_exit)(cinfo);
    }
    if (!cinfo->is_decompressor || guard->MaxScans <= 0) {
        return;
    }
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > guard->MaxScans) {
        cinfo->err->msg_code = kJpegErrTooManyScans;
        (*cinfo->err->error_exit)(cinfo);
    }
}

void PrepareErrors(TDecoder* decoder) {
    decoder->Cinfo.err = jpeg_std_error(&decoder->Error.Pub);
    decoder->Error.Pub.error_exit = ExitWithCode;
    decoder->Error.Pub.emit_message = CountWarning;
    decoder->Error.Pub.output_message = PrintNothing;
}

bool IsFourComponentInk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// Tables, Huffman and arithmetic decoders, the sample range table and the allocator's own
// pools: well under this for any file.
constexpr std::uint64_t kFixedWorkingBytes = std::uint64_t{1} << 20;

std::uint64_t RoundUp(std::uint64_t value, int multiple) {
    const auto m = static_cast<std::uint64_t>(multiple > 0 ? multiple : 1);
    return (value + m - 1) / m * m;
}

// Follows what libjpeg-turbo asks its allocator for after jpeg_read_header, which has sized every
// component in blocks: the whole-picture coefficient buffer of a multi-scan file (jdcoefct.c),
// the main buffer per component (jdmainct.c: (8 + 2) x v_samp rows of the component's width,
// the 2 for the context rows), the upsampler's rows at the output width (jdsample.c) and the
// greys' dithering errors (jquant1.c). The row terms are counted at four times what those files
// take, so that a later libjpeg's small changes stay inside the bound.
std::uint64_t WorkingBytesOf(j_decompress_ptr cinfo, TOrientation orientation) {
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
    if (SwapsSides(orientation)) {
        // The transposing decode's block of rows.
        bytes += std::uint64_t{kTurnBlockBytes} * cinfo->image_width;
    }
    return bytes;
}

TJpegInfo InfoOf(j_decompress_ptr cinfo, TOrientation orientation) {
    const bool swapped = SwapsSides(orientation);
    TJpegInfo info;
    info.Width = static_cast<int>(swapped ? cinfo->image_height : cinfo->image_width);
    info.Height = static_cast<int>(swapped ? cinfo->image_width : cinfo->image_height);
    info.Grayscale = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    info.MultiScan = jpeg_has_multiple_scans(cinfo) != FALSE;
    info.WorkingBytes = WorkingBytesOf(cinfo, orientation);
    info.Orientation = orientation;
    return info;
}

// Only what cannot be counted here: libjpeg keeps sizes to 65500, so on a 64-bit system no
// file is too large for this, and whether the memory is there is for the caller to ask.
bool TooLarge(const TJpegInfo& info) {
    const std::uint64_t paddedRow = (static_cast<std::uint64_t>(JpegRowBytes(info)) + 3) / 4 * 4;
    if (paddedRow > static_cast<std::uint64_t>(INT_MAX)) {
        return true;
    }
    const std::uint64_t height = static_cast<std::uint64_t>(info.Height);
    return height != 0 && paddedRow > static_cast<std::uint64_t>(PTRDIFF_MAX) / height;
}

bool IsScaleDenom(int denom) {
    return denom == 1 || denom == 2 || denom == 4 || denom == 8;
}

int CheckTarget(const TJpegInfo& info, const TJpegTarget& target) {
    if (TooLarge(info)) {
        return kJpegErrTooLarge;
    }
    if (!IsScaleDenom(target.ScaleDenom)) {
        return kJpegErrBadTarget;
    }
    TJpegInfo scaled = info;
    scaled.Width = JpegScaledSide(info.Width, target.ScaleDenom);
    scaled.Height = JpegScaledSide(info.Height, target.ScaleDenom);
    if (target.Pixels == nullptr || target.Width != scaled.Width ||
        target.Height != scaled.Height || target.Format != PixelsFor(info) ||
        target.Stride < JpegRowBytes(scaled)) {
        return kJpegErrBadTarget;
    }
    if (target.Format == TJpegPixels::Indexed8 && target.Palette == nullptr) {
        return kJpegErrBadTarget;
    }
    return 0;
}

JDIMENSION RowsPerBand(std::ptrdiff_t stride) {
    const std::ptrdiff_t rows = stride > 0 ? kPrepareBandBytes / stride : 1;
    return rows > 1 ? static_cast<JDIMENSION>(rows) : 1;
}

unsigned char* RowAt(const TJpegTarget& target, JDIMENSION row) {
    return target.Pixels + static_cast<std::ptrdiff_t>(row) * target.Stride;
}

unsigned char MultiplyInk(unsigned a, unsigned b) {
    return static_cast<unsigned char>((a * b + 127) / 255);
}

// libjpeg hands out CMYK as it is stored. Adobe's software (which writes the APP14 marker) stores
// ink inverted, 255 = no ink; other writers store 255 = full ink. Converted in place: the row
// has 4 bytes per pixel either way.
void InkRowToBgra(unsigned char* row, JDIMENSION width, bool inverted) {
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

void FillGreyPalette(j_decompress_ptr cinfo, TJpegTarget* target) {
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

// The decoder made and its header read; the scan count is watched where a guard is set. Every
// libjpeg call lies within its caller's setjmp.
void StartReading(TDecoder* decoder, const unsigned char* data, unsigned long size) {
    jpeg_create_decompress(&decoder->Cinfo);
    if (decoder->Scans.Pub.progress_monitor != nullptr) {
        decoder->Cinfo.progress = &decoder->Scans.Pub;
    }
    jpeg_mem_src(&decoder->Cinfo, data, size);
    jpeg_read_header(&decoder->Cinfo, TRUE);
    decoder->Info = InfoOf(&decoder->Cinfo, decoder->Orientation);
}

int ReadHeaderSteps(TDecoder* decoder, const unsigned char* data, unsigned long size) {
    if (setjmp(decoder->Error.Jump) != 0) {
        jpeg_destroy_decompress(&decoder->Cinfo);
        return decoder->Error.Code;
    }
    StartReading(decoder, data, size);
    jpeg_destroy_decompress(&decoder->Cinfo);
    return 0;
}

// What libjpeg is asked to write, and what is done to its rows before they are in place.
struct TOutput {
    bool Ink;      // CMYK or YCCK, converted to BGRA row by row
    bool Inverted; // the ink as Adobe's software stores it
    int PixelBytes;
    TJpegPlacement Placement;
};

// The target against the header, libjpeg's working memory against the limit; libjpeg is held
// to the limit as well, so that a virtual array that does not fit fails with
// JERR_NO_BACKING_STORE rather than being allocated.
int CheckTargetAndMemory(TDecoder* decoder, const TJpegTarget& target) {
    const int targetCode = CheckTarget(decoder->Info, target);
    if (targetCode != 0 || decoder->MaxMemory == 0) {
        return targetCode;
    }
    if (decoder->Info.WorkingBytes > decoder->MaxMemory) {
        return kJpegErrTooLarge;
    }
    decoder->Cinfo.mem->max_memory_to_use =
        decoder->MaxMemory > static_cast<std::uint64_t>(LONG_MAX)
            ? LONG_MAX
            : static_cast<long>(decoder->MaxMemory);
    return 0;
}

TOutput ChooseOutput(j_decompress_ptr cinfo, const TJpegTarget& target, TOrientation orientation) {
    cinfo->dct_method = JDCT_ISLOW;
    cinfo->do_fancy_upsampling = TRUE;
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned int>(target.ScaleDenom);
    TOutput output{};
    output.Ink = IsFourComponentInk(cinfo->jpeg_color_space);
    output.Inverted = output.Ink && cinfo->saw_Adobe_marker;
    output.Placement = PlacementOf(orientation);
    if (target.Format == TJpegPixels::Indexed8) {
        cinfo->out_color_space = JCS_GRAYSCALE;
        cinfo->quantize_colors = TRUE;
        cinfo->two_pass_quantize = FALSE;
        cinfo->desired_number_of_colors = kGreyLevels;
        output.PixelBytes = 1;
    } else {
        // libjpeg turns YCCK into CMYK itself
        cinfo->out_color_space = output.Ink ? JCS_CMYK : JCS_EXT_BGRA;
        output.PixelBytes = 4;
    }
    return output;
}

// What jpeg_start_decompress settled on must be what the target was made for.
bool OutputFitsTarget(j_decompress_ptr cinfo, const TJpegTarget& target, const TOutput& output) {
    const bool swapped = output.Placement.Transposed;
    const JDIMENSION width = swapped ? cinfo->output_height : cinfo->output_width;
    const JDIMENSION height = swapped ? cinfo->output_width : cinfo->output_height;
    return width == static_cast<JDIMENSION>(target.Width) &&
           height == static_cast<JDIMENSION>(target.Height) &&
           cinfo->output_components == output.PixelBytes;
}

void PrepareTargetRows(const TJpegTarget& target, JDIMENSION first, JDIMENSION end) {
    target.PrepareRows(
        RowAt(target, first),
        static_cast<std::size_t>(end - first - 1) * static_cast<std::size_t>(target.Stride) +
            static_cast<std::size_t>(target.Width) *
                static_cast<std::size_t>(target.Format == TJpegPixels::Indexed8 ? 1 : 4));
}

// Reads up to `count` rows into `rows`; fewer only where the picture ends. Ink is converted in
// place as it arrives.
JDIMENSION ReadRows(j_decompress_ptr cinfo, JSAMPROW* rows, JDIMENSION count,
                    const TOutput& output) {
    JDIMENSION read = 0;
    while (read < count && cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION asked = count - read < kMaxRowsPerRead ? count - read : kMaxRowsPerRead;
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows + read, asked);
        if (output.Ink) {
            for (JDIMENSION i = read; i < read + got; ++i) {
                InkRowToBgra(rows[i], cinfo->output_width, output.Inverted);
            }
        }
        if (got == 0) {
            break; // only a suspending source returns no rows; ours never does, but never spin
        }
        read += got;
    }
    return read;
}

// The stored rows a decode writes, in libjpeg's order: [First, End). The rows above First are
// skipped, their entropy-coded data read and nothing else done with it.
struct TRowRange {
    JDIMENSION First = 0;
    JDIMENSION End = std::numeric_limits<JDIMENSION>::max();
};

// Skips to the range's first row; the row the range ends at, within the picture.
JDIMENSION EnterRange(j_decompress_ptr cinfo, TRowRange range) {
    if (range.First > 0) {
        jpeg_skip_scanlines(cinfo, range.First);
    }
    return range.End < cinfo->output_height ? range.End : cinfo->output_height;
}

// Orientations that keep the sides: each stored row is a whole upright row, bottom up when
// mirrored top to bottom, so libjpeg writes it in its place and a mirrored one is reversed
// there while it is in the cache. Bands are prepared in the order they are written.
void WriteRowsInPlace(j_decompress_ptr cinfo, const TJpegTarget& target, const TOutput& output,
                      TRowRange range) {
    const JDIMENSION height = cinfo->output_height;
    const JDIMENSION end = EnterRange(cinfo, range);
    const bool upsideDown = output.Placement.MirrorY;
    JSAMPROW rows[kMaxRowsPerRead];
    const JDIMENSION rowsPerBand = RowsPerBand(target.Stride);
    JDIMENSION prepared = cinfo->output_scanline; // stored rows handed to PrepareRows so far
    while (cinfo->output_scanline < end) {
        const JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = end - first;
        count = count < kMaxRowsPerRead ? count : kMaxRowsPerRead;
        count = count < rowsPerBand ? count : rowsPerBand;
        if (target.PrepareRows != nullptr && first + count > prepared) {
            // The rows asked for and a band beyond them, so that each call covers a band.
            JDIMENSION bandEnd = first + count + rowsPerBand;
            bandEnd = bandEnd < end ? bandEnd : end;
            if (upsideDown) {
                PrepareTargetRows(target, height - bandEnd, height - prepared);
            } else {
                PrepareTargetRows(target, prepared, bandEnd);
            }
            prepared = bandEnd;
        }
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = RowAt(target, upsideDown ? height - 1 - (first + i) : first + i);
        }
        const JDIMENSION got = ReadRows(cinfo, rows, count, output);
        if (output.Placement.MirrorX) {
            for (JDIMENSION i = 0; i < got; ++i) {
                MirrorRow(rows[i], cinfo->output_width, output.PixelBytes);
            }
        }
        if (got == 0) {
            break;
        }
    }
}

// Orientations that swap the sides: a stored row is an upright column. A block of stored rows
// is decoded into a buffer of its own and then written out in square tiles, each upright row
// getting the block's pixels as one contiguous run (two cache lines for BGRA). Every row of
// the bitmap is written by every block, so all of it is prepared before the first.
// A range that starts below the top leaves the preparing to the one that starts there.
void WriteRowsTransposed(j_decompress_ptr cinfo, const TJpegTarget& target, const TOutput& output,
                         TRowRange range) {
    if (target.PrepareRows != nullptr && range.First == 0) {
        const JDIMENSION rowsPerBand = RowsPerBand(target.Stride);
        const auto height = static_cast<JDIMENSION>(target.Height);
        for (JDIMENSION first = 0; first < height; first += rowsPerBand) {
            const JDIMENSION end = height - first < rowsPerBand ? height : first + rowsPerBand;
            PrepareTargetRows(target, first, end);
        }
    }
    const JDIMENSION blockRows = TurnBlockRows(output.PixelBytes);
    // libjpeg-turbo's SIMD colour conversion writes a row that starts on a 16-byte boundary
    // with stores that go past the cache, straight to memory: right for a bitmap, but the
    // block is read back at once, and from memory that read took as long as the turn itself.
    // Rows that start 4 bytes in are written through the cache.
    JSAMPARRAY block = (*cinfo->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
        cinfo->output_width * static_cast<JDIMENSION>(output.PixelBytes) + kOffCacheBypass,
        blockRows);
    for (JDIMENSION i = 0; i < blockRows; ++i) {
        block[i] += kOffCacheBypass;
    }
    // A short first block, so that the others write whole cache lines.
    const auto lead = static_cast<JDIMENSION>(LeadRowsForWholeLines(
        target.Pixels, target.Stride, cinfo->output_height, output.PixelBytes, output.Placement));
    const JDIMENSION end = EnterRange(cinfo, range);
    while (cinfo->output_scanline < end) {
        const JDIMENSION first = cinfo->output_scanline;
        JDIMENSION rows = first == 0 && lead != 0 ? lead : blockRows;
        rows = rows < end - first ? rows : end - first;
        const JDIMENSION got = ReadRows(cinfo, block, rows, output);
        if (got == 0) {
            break;
        }
        const TStoredBlock stored{block, got, first, cinfo->output_width, cinfo->output_height};
        PlaceTransposedBlock(stored, output.PixelBytes, output.Placement, target.Pixels,
                             target.Stride);
    }
}

int DecodeSteps(TDecoder* decoder, const unsigned char* data, unsigned long size,
                TJpegTarget* target, TRowRange range) {
    j_decompress_ptr cinfo = &decoder->Cinfo;
    if (setjmp(decoder->Error.Jump) != 0) {
        jpeg_destroy_decompress(cinfo);
        return decoder->Error.Code;
    }
    StartReading(decoder, data, size);
    const int checked = CheckTargetAndMemory(decoder, *target);
    if (checked != 0) {
        jpeg_destroy_decompress(cinfo);
        return checked;
    }
    const TOutput output = ChooseOutput(cinfo, *target, decoder->Orientation);
    jpeg_start_decompress(cinfo);
    if (!OutputFitsTarget(cinfo, *target, output)) {
        jpeg_destroy_decompress(cinfo);
        return kJpegErrBadTarget;
    }
    if (target->Format == TJpegPixels::Indexed8) {
        FillGreyPalette(cinfo, target);
    }
    if (output.Placement.Transposed) {
        WriteRowsTransposed(cinfo, *target, output, range);
    } else {
        WriteRowsInPlace(cinfo, *target, output, range);
    }
    // A range that ends above the bottom leaves the rest unread: nothing to finish.
    if (cinfo->output_scanline >= cinfo->output_height) {
        jpeg_finish_decompress(cinfo);
    }
    jpeg_destroy_decompress(cinfo);
    return 0;
}

bool SizeFitsLibjpeg(std::size_t size) {
    if constexpr (sizeof(std::size_t) > sizeof(unsigned long)) {
        return size <= ULONG_MAX;
    } else {
        return true;
    }
}

} // namespace

int ReadJpegHeader(const unsigned char* data, std::size_t size, TJpegInfo& info) noexcept {
    if (!SizeFitsLibjpeg(size)) {
        return kJpegErrTooLarge;
    }
    TDecoder decoder{};
    PrepareErrors(&decoder);
    decoder.Orientation = ReadJpegOrientation(data, size);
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

namespace {

int DecodeRange(const unsigned char* data, std::size_t size, TJpegTarget& target,
                const TJpegLimits& limits, TOrientation orientation, TRowRange range) noexcept {
    TDecoder decoder{};
    PrepareErrors(&decoder);
    decoder.Scans.Pub.progress_monitor = CheckScanCount;
    decoder.Scans.MaxScans = limits.MaxScans;
    decoder.Scans.Stop = limits.Stop;
    decoder.MaxMemory = limits.MaxMemory;
    decoder.Orientation = orientation;
    return DecodeSteps(&decoder, data, static_cast<unsigned long>(size), &target, range);
}

// Where the lower part starts, as a share of the stored rows. The lower part's decoder reads
// the entropy-coded data of the rows above it too, so both parts end together when the upper
// one takes more than half: with E the time to read that data and P the rest (the inverse
// transform, the colours, the writes), at (E + P) / (E + 2P). The shares are the best of those
// tried on 24 and 100 MP photos on 2 cores, the first view's decode sharing them with the
// window being shown (whole: 0.55 to 0.75; at 1/2: 0.55 to 0.85; at 1/4: 0.6 to 0.8, where
// each did about as well).
double UpperShare(int scaleDenom) {
    return scaleDenom <= 2 ? 0.62 : 0.75;
}

// Fewer stored rows than this are decoded in one go: a second decoder costs more than it saves.
constexpr JDIMENSION kLeastRowsToSplit = 512;

} // namespace

int DecodeJpeg(const unsigned char* data, std::size_t size, TJpegTarget& target,
               const TJpegLimits& limits) noexcept {
    if (!SizeFitsLibjpeg(size)) {
        return kJpegErrTooLarge;
    }
    return DecodeRange(data, size, target, limits, ReadJpegOrientation(data, size), {});
}

int DecodeJpegOnTwoThreads(const unsigned char* data, std::size_t size, TJpegTarget& target,
                           const TJpegLimits& limits, int* decoders) noexcept {
    if (decoders != nullptr) {
        *decoders = 1;
    }
    if (!SizeFitsLibjpeg(size)) {
        return kJpegErrTooLarge;
    }
    TJpegInfo info;
    if (ReadJpegHeader(data, size, info) != 0) {
        // The decode says what is wrong.
        return DecodeRange(data, size, target, limits, ReadJpegOrientation(data, size), {});
    }
    const TOrientation orientation = info.Orientation;
    if (info.MultiScan || target.Format != TJpegPixels::Bgra32 ||
        !IsScaleDenom(target.ScaleDenom) ||
        (limits.MaxMemory != 0 && info.WorkingBytes > limits.MaxMemory / 2)) {
        return DecodeRange(data, size, target, limits, orientation, {});
    }
    const TJpegPlacement placement = PlacementOf(orientation);
    const auto stored =
        static_cast<JDIMENSION>(placement.Transposed ? target.Width : target.Height);
    if (stored < kLeastRowsToSplit) {
        return DecodeRange(data, size, target, limits, orientation, {});
    }
    auto split = static_cast<JDIMENSION>(stored * UpperShare(target.ScaleDenom));
    if (placement.Transposed) {
        // On a block's first row, so that the lower part's blocks write whole cache lines too.
        const JDIMENSION lead = static_cast<JDIMENSION>(
            LeadRowsForWholeLines(target.Pixels, target.Stride, stored, 4, placement));
        const JDIMENSION blockRows = TurnBlockRows(4);
        split = split < lead ? lead : lead + (split - lead) / blockRows * blockRows;
    }
    // Each part limited as the whole: the check above left room for both decoders.
    int lowerCode = 0;
    std::thread lower;
    try {
        lower = std::thread([&, split] {
            lowerCode = DecodeRange(data, size, target, limits, orientation, {split});
        });
    } catch (...) {
        return DecodeRange(data, size, target, limits, orientation, {});
    }
    if (decoders != nullptr) {
        *decoders = 2;
    }
    const int upperCode = DecodeRange(data, size, target, limits, orientation, {0, split});
    lower.join();
    return upperCode != 0 ? upperCode : lowerCode;
}

int JpegScaledSide(int side, int denom) noexcept {
    return denom > 0 && side > 0
               ? static_cast<int>((static_cast<long long>(side) + denom - 1) / denom)
               : 0;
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
    case kJpegErrStopped:
        return "The decode was stopped";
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
