#include "JpegFixtures.h"

#include <csetjmp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

struct TTestErrors {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    int Code;
};

void TestErrorExit(j_common_ptr cinfo) noexcept {
    auto* errors = reinterpret_cast<TTestErrors*>(cinfo->err);
    errors->Code = cinfo->err->msg_code;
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
        cinfo->scan_info = options->Scans.data();
        cinfo->num_scans = static_cast<int>(options->Scans.size());
    }
    cinfo->arith_code = options->Arithmetic ? TRUE : FALSE;
    cinfo->restart_in_rows = options->RestartRows;
    state->Scans = cinfo->scan_info != nullptr ? cinfo->num_scans : 1;

    jpeg_start_compress(cinfo, TRUE);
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

TEncoded Encode(const TSourceImage& source, const TEncodeOptions& options) {
    std::vector<unsigned char> samples = source.Samples;
    if (source.Components == 4) {
        for (unsigned char& s : samples) {
            s = StoredInk(s, options);
        }
    }
    TEncoderState state{};
    state.Cinfo.err = jpeg_std_error(&state.Errors.Pub);
    state.Errors.Pub.error_exit = TestErrorExit;
    state.Errors.Pub.output_message = TestSilence;
    TEncoded result;
    result.Code = EncodeSteps(&state, &source, &options, samples.data());
    if (result.Code == 0) {
        result.Bytes.assign(state.Buffer, state.Buffer + state.Size);
        result.Scans = state.Scans;
    }
    std::free(state.Buffer);
    EXPECT_EQ(result.Code, 0) << "the test's own encoder failed";
    return result;
}

// Smooth ramps that differ per channel, so a swapped channel or a transposed picture shows.
TSourceImage Ramps(int width, int height, int components) {
    TSourceImage image{width, height, components, {}};
    image.Samples.reserve(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int across = x * 255 / (width - 1);
            const int down = y * 255 / (height - 1);
            const int diagonal = (x + y) * 255 / (width + height - 2);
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
    return ((255 - ink) * (255 - black) + 127) / 255;
}

// The colour a source pixel should come out as.
std::array<int, 3> ExpectedRgb(const TSourceImage& image, int x, int y) {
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

// ---------------------------------------------------------------------------------------------
// The caller's side: a bitmap allocated as the picture layer will, with padded rows and every

// Byte offset of the first marker of the given type, or npos.
std::size_t FindMarker(const std::vector<unsigned char>& bytes, unsigned char type,
                       std::size_t from) {
    for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == type) {
            return i;
        }
    }
    return std::string::npos;
}

std::vector<unsigned char> WithFrameSize(std::vector<unsigned char> bytes, int width, int height) {
    const std::size_t sof = FindMarker(bytes, 0xC0);
    EXPECT_NE(sof, std::string::npos);
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8);
    bytes[sof + 6] = static_cast<unsigned char>(height & 0xFF);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8);
    bytes[sof + 8] = static_cast<unsigned char>(width & 0xFF);
    return bytes;
}

std::vector<unsigned char> WithBadSecondScan(std::vector<unsigned char> bytes) {
    const std::size_t first = FindMarker(bytes, 0xDA);
    const std::size_t second = FindMarker(bytes, 0xDA, first + 2);
    EXPECT_NE(second, std::string::npos);
    const std::size_t components = bytes[second + 4];
    const std::size_t spectral = second + 5 + 2 * components;
    bytes[spectral] = 0;      // Ss
    bytes[spectral + 1] = 63; // Se
    return bytes;
}

std::vector<unsigned char> WithUndefinedHuffmanTable(std::vector<unsigned char> bytes) {
    const std::size_t sos = FindMarker(bytes, 0xDA);
    EXPECT_NE(sos, std::string::npos);
    bytes[sos + 6] = 0x33; // first component: DC and AC table 3, which the file never defines
    return bytes;
}

std::vector<jpeg_scan_info> ManyScans(int bits) {
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        scans.push_back({1, {0, 0, 0, 0}, k, k, 0, bits});
        for (int al = bits - 1; al >= 0; --al) {
            scans.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
        }
    }
    return scans;
}
