/*
 * Decodes JPEGs held in memory with libjpeg and reads peak memory from the system, as yardsticks
 * for benchmark rows. DecodeWithLibjpeg and JpegSize share Decode, where a null pixel buffer means
 * that the header alone is wanted. A libjpeg error jumps back into Decode, which frees the
 * decompressor and returns false. ChildPeaksMiB gathers byte counts printed by child processes.
 */
#include "Reference.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
// clang-format off
#include <jpeglib.h> // after cstdio: it needs FILE declared
// clang-format on

namespace bench {

namespace {

struct TErrors {
    jpeg_error_mgr Pub; // first: libjpeg's pointer to it is a pointer to us
    std::jmp_buf Jump;
};

// libjpeg requires that error_exit never returns, so this jumps to the setjmp in Decode.
void Leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<TErrors*>(info->err)->Jump, 1);
}

// Plain C data only in the frame that calls setjmp, as longjmp requires.
struct TDecompressor {
    jpeg_decompress_struct Info;
    TErrors Errors;
    JSAMPROW Rows[64];
};

bool Decode(TDecompressor& d, const std::vector<unsigned char>& file, unsigned char* pixels,
            std::ptrdiff_t stride, int rowsPerCall, int* width, int* height) {
    d.Info.err = jpeg_std_error(&d.Errors.Pub);
    d.Errors.Pub.error_exit = Leave;
    // Must come before the first call that can fail. Both callers zero the decompressor, so
    // destroying it is harmless even when its creation failed.
    if (setjmp(d.Errors.Jump) != 0) {
        jpeg_destroy_decompress(&d.Info);
        return false;
    }
    jpeg_create_decompress(&d.Info);
    jpeg_mem_src(&d.Info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d.Info, TRUE);
    if (pixels == nullptr) {
        *width = static_cast<int>(d.Info.image_width);
        *height = static_cast<int>(d.Info.image_height);
        jpeg_destroy_decompress(&d.Info);
        return true;
    }
    d.Info.dct_method = JDCT_ISLOW;
    d.Info.do_fancy_upsampling = TRUE;
    d.Info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d.Info);
    // Keeps the request within Rows and above zero, or the loop below would not advance. With 100
    // rows and 16 a call, the last request is for 4.
    const int perCall = rowsPerCall < 1 ? 1 : (rowsPerCall > 64 ? 64 : rowsPerCall);
    while (d.Info.output_scanline < d.Info.output_height) {
        // libjpeg may deliver fewer rows than asked for, so each turn starts from its own count.
        const JDIMENSION first = d.Info.output_scanline;
        JDIMENSION count = d.Info.output_height - first;
        count = count < JDIMENSION(perCall) ? count : JDIMENSION(perCall);
        for (JDIMENSION i = 0; i < count; ++i) {
            d.Rows[i] = pixels + std::ptrdiff_t(first + i) * stride;
        }
        jpeg_read_scanlines(&d.Info, d.Rows, count);
    }
    jpeg_finish_decompress(&d.Info);
    jpeg_destroy_decompress(&d.Info);
    return true;
}

} // namespace

bool DecodeWithLibjpeg(const std::vector<unsigned char>& file, unsigned char* pixels,
                       std::ptrdiff_t stride, int rowsPerCall) {
    TDecompressor decompressor{};
    // Null is refused here because Decode would take it as a header request and write through the
    // null width and height.
    return pixels != nullptr &&
           Decode(decompressor, file, pixels, stride, rowsPerCall, nullptr, nullptr);
}

bool JpegSize(const std::vector<unsigned char>& file, int& width, int& height) {
    TDecompressor decompressor{};
    return Decode(decompressor, file, nullptr, 0, 0, &width, &height);
}

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace bench

namespace bench {

unsigned long long PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // The value is in kB, and stoull skips the blanks and stops at the unit: "VmHWM: 2048
            // kB" gives 2,097,152.
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

std::vector<double> ChildPeaksMiB(const std::string& command, int samples) {
    std::vector<double> peaks;
    for (int i = 0; i < samples; ++i) {
        std::FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) {
            break;
        }
        unsigned long long bytes = 0;
        const bool read = std::fscanf(child, "%llu", &bytes) == 1;
        // pclose stands first so that each child is waited for, whatever it printed. A failed run
        // is dropped, so the list can be shorter than `samples`.
        if (pclose(child) == 0 && read && bytes > 0) {
            peaks.push_back(double(bytes) / (1024.0 * 1024.0));
        }
    }
    return peaks;
}

} // namespace bench
