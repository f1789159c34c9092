/*
 * Builds JPEG files in memory from plain samples and works out the colours a decoder should give
 * back for them. EncodeJpeg prepares its own copy of the samples and the error hooks, then
 * EncodeSteps runs the compressor on state that its caller owns. A libjpeg error jumps out of the
 * library back into EncodeSteps, which returns it as a code. Ramps and ExpectedRgb share one
 * sample layout, while ExifBody and ManyScans make values for the App1 and Scans options.
 */
#include "JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace {

struct TTestErrors {
    // Must stay the first member: TestErrorExit casts libjpeg's pointer to Pub back to the whole
    // struct.
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    int Code;
};

void TestErrorExit(j_common_ptr cinfo) noexcept {
    auto* errors = reinterpret_cast<TTestErrors*>(cinfo->err);
    errors->Code = cinfo->err->msg_code;
    // libjpeg requires error_exit not to return, and its default ends the process.
    std::longjmp(errors->Jump, 1);
}

void TestSilence(j_common_ptr) noexcept {}

struct TEncoderState {
    jpeg_compress_struct Cinfo;
    TTestErrors Errors;
    unsigned char* Buffer;
    unsigned long Size;
    int Scans;
};

// Ink files with an Adobe marker store inverted ink (255 = none), as Photoshop does.
unsigned char StoredInk(unsigned char ink, const TEncodeOptions& options) {
    return options.AdobeMarker ? static_cast<unsigned char>(255 - ink) : ink;
}

int EncodeSteps(TEncoderState* state, const TSourceImage* source, const TEncodeOptions* options,
                const unsigned char* samples) {
    j_compress_ptr cinfo = &state->Cinfo;
    // Set before jpeg_create_compress, which can itself fail. A longjmp runs no destructors, so
    // the sample vector and the result stay with the caller.
    if (setjmp(state->Errors.Jump) != 0) {
        jpeg_destroy_compress(cinfo);
        return state->Errors.Code;
    }
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, &state->Buffer, &state->Size);
    cinfo->image_width = static_cast<JDIMENSION>(source->Width);
    cinfo->image_height = static_cast<JDIMENSION>(source->Height);
    cinfo->input_components = source->Components;
    cinfo->in_color_space = source->Components == 1   ? JCS_GRAYSCALE
                            : source->Components == 3 ? JCS_RGB
                                                      : JCS_CMYK;
    jpeg_set_defaults(cinfo);
    // Replaces the colour space chosen by jpeg_set_defaults and resets the sampling factors and
    // the Adobe flag, so changes to those must come after it.
    jpeg_set_colorspace(cinfo, options->FileSpace);
    if (source->Components == 4) {
        cinfo->write_Adobe_marker = options->AdobeMarker ? TRUE : FALSE;
    }
    if (!options->Subsampled) {
        for (int c = 0; c < cinfo->num_components; ++c) {
            cinfo->comp_info[c].h_samp_factor = 1;
            cinfo->comp_info[c].v_samp_factor = 1;
        }
    }
    jpeg_set_quality(cinfo, options->Quality, TRUE);
    if (options->Progressive) {
        jpeg_simple_progression(cinfo);
    }
    if (!options->Scans.empty()) {
        // Replaces the script jpeg_simple_progression may have set. libjpeg keeps this pointer, so
        // the options must outlive the compression.
        cinfo->scan_info = options->Scans.data();
        cinfo->num_scans = static_cast<int>(options->Scans.size());
    }
    cinfo->arith_code = options->Arithmetic ? TRUE : FALSE;
    cinfo->restart_in_rows = options->RestartRows;
    state->Scans = cinfo->scan_info != nullptr ? cinfo->num_scans : 1;

    jpeg_start_compress(cinfo, TRUE);
    for (const std::vector<unsigned char>& body : options->App1) {
        // libjpeg takes extra markers only after jpeg_start_compress and before the first
        // scanline.
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, body.data(), static_cast<unsigned>(body.size()));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(source->Width) * source->Components;
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<unsigned char*>(samples + cinfo->next_scanline * rowBytes);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return 0;
}

} // namespace

TEncoded EncodeJpeg(const TSourceImage& source, const TEncodeOptions& options) {
    std::vector<unsigned char> samples = source.Samples;
    if (source.Components == 4) {
        for (unsigned char& s : samples) {
            s = StoredInk(s, options);
        }
    }
    // Zeroed so that Buffer starts as null, which makes jpeg_mem_dest allocate the output itself.
    TEncoderState state{};
    state.Cinfo.err = jpeg_std_error(&state.Errors.Pub);
    // The hooks are replaced after jpeg_std_error, which fills them all with defaults.
    state.Errors.Pub.error_exit = TestErrorExit;
    state.Errors.Pub.output_message = TestSilence;
    TEncoded result;
    result.Code = EncodeSteps(&state, &source, &options, samples.data());
    if (result.Code == 0) {
        result.Bytes.assign(state.Buffer, state.Buffer + state.Size);
        result.Scans = state.Scans;
    }
    std::free(state.Buffer);
    return result;
}

// Smooth ramps that differ per channel, so a swapped channel or a transposed picture shows.
TSourceImage Ramps(int width, int height, int components) {
    TSourceImage image{width, height, components, {}};
    image.Samples.reserve(static_cast<std::size_t>(width) * height * components);
    // A picture one pixel wide or high has no ramp that way: it stays at 0.
    const int acrossSpan = std::max(width - 1, 1);
    const int downSpan = std::max(height - 1, 1);
    const int diagonalSpan = std::max(width + height - 2, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int across = x * 255 / acrossSpan;
            const int down = y * 255 / downSpan;
            const int diagonal = (x + y) * 255 / diagonalSpan;
            // At width 5, across runs 0, 63, 127, 191, 255. The fourth value is black in an ink
            // picture; halving keeps it at 127 or less, so it never hides the other inks
            // completely.
            const std::array<int, 4> values{across, down, 255 - diagonal, diagonal / 2};
            if (components == 1) {
                image.Samples.push_back(static_cast<unsigned char>((across + down) / 2));
            } else {
                for (int c = 0; c < components; ++c) {
                    image.Samples.push_back(static_cast<unsigned char>(values[c]));
                }
            }
        }
    }
    return image;
}

int InkToLight(int ink, int black) {
    // Adding 127 rounds to the nearest value: ink 100 under black 50 gives 155 * 205 = 31775, or
    // about 124.6 after the division, so 125 and not 124.
    return ((255 - ink) * (255 - black) + 127) / 255;
}

// The colour a source pixel should come out as.
std::array<int, 3> ExpectedRgb(const TSourceImage& image, int x, int y) {
    // Reads ink as the source holds it (0 = none), since EncodeJpeg inverts only its own copy.
    // Compression loss is not counted, so comparisons need a tolerance.
    const unsigned char* p = image.At(x, y);
    switch (image.Components) {
    case 1:
        return {p[0], p[0], p[0]};
    case 3:
        return {p[0], p[1], p[2]};
    default:
        return {InkToLight(p[0], p[3]), InkToLight(p[1], p[3]), InkToLight(p[2], p[3])};
    }
}

std::vector<unsigned char> ExifBody(int orientation, bool bigEndian) {
    std::vector<unsigned char> body = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](unsigned value) {
        const auto high = static_cast<unsigned char>(value >> 8 & 0xFF);
        const auto low = static_cast<unsigned char>(value & 0xFF);
        body.push_back(bigEndian ? high : low);
        body.push_back(bigEndian ? low : high);
    };
    auto put32 = [&](unsigned value) {
        // The halves swap as well as the bytes in them: 8 becomes 00 00 00 08 in big-endian order
        // and 08 00 00 00 in little-endian.
        put16(bigEndian ? value >> 16 : value & 0xFFFF);
        put16(bigEndian ? value & 0xFFFF : value >> 16);
    };
    put16(bigEndian ? 0x4D4D : 0x4949); // "MM" or "II" either way round
    put16(42);
    put32(8); // the first directory, right after the header
    // The directory's entry count, which must match the entries written below.
    put16(2);
    put16(0x0112); // Orientation: SHORT, one value, in the entry's first two bytes
    put16(3);
    put32(1);
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put16(0x011A); // XResolution, RATIONAL: what comes after Orientation in a camera's file
    put16(5);
    put32(1);
    put32(0);
    put32(0); // no second directory
    return body;
}

std::vector<jpeg_scan_info> ManyScans(int bits) {
    std::vector<jpeg_scan_info> scans;
    // The DC coefficient goes first and in full, because a progressive file may not send a
    // component's AC bands before it.
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {0, 0, 0, 0}, k, k, 0, bits});
        // Each pass adds one lower bit. With bits = 2, a coefficient is sent without its low two
        // bits, then refined by bit 1 and bit 0, which makes 1 + 63 * 3 = 190 scans in all.
        for (int al = bits - 1; al >= 0; --al) {
            scans.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
        }
    }
    return scans;
}
