// Writes the fuzzer's own seeds: small files of every kind the decoder takes, each made with
// libjpeg's compressor. Run when the fuzzer is built (fuzz/Build.cmake), into its tree, since
// the one with hundreds of scans is too large to keep in the repository:
//   polymark_make_seeds <folder>

#include "JpegEncoder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TSeed {
    const char* Name;
    int Width;
    int Height;
    int Components;
    TEncodeOptions Options;
    double Keep = 1.0; // the part of the file kept: below 1, a file cut short
};

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const TSeed seeds[] = {
        {"baseline-420", 32, 24, 3, {.Subsampled = true, .Quality = 75}},
        {"baseline-444", 24, 16, 3, {.Quality = 75}},
        {"odd-size-1x1", 1, 1, 3, {}},
        {"odd-size-17x9", 17, 9, 3, {.Subsampled = true}},
        {"rgb-colour-space", 16, 16, 3, {.FileSpace = JCS_RGB, .Quality = 60}},
        {"progressive", 32, 24, 3, {.Subsampled = true, .Quality = 75, .Progressive = true}},
        {"arithmetic", 32, 24, 3, {.Quality = 75, .Arithmetic = true}},
        {"arithmetic-progressive",
         24,
         16,
         3,
         {.Quality = 75, .Progressive = true, .Arithmetic = true}},
        {"greyscale", 32, 24, 1, {.FileSpace = JCS_GRAYSCALE, .Quality = 75}},
        {"greyscale-progressive",
         32,
         24,
         1,
         {.FileSpace = JCS_GRAYSCALE, .Quality = 75, .Progressive = true}},
        {"cmyk-adobe", 16, 16, 4, {.FileSpace = JCS_CMYK, .Quality = 75}},
        {"cmyk-plain", 16, 16, 4, {.FileSpace = JCS_CMYK, .AdobeMarker = false, .Quality = 75}},
        {"ycck-progressive",
         16,
         16,
         4,
         {.FileSpace = JCS_YCCK, .Quality = 75, .Progressive = true}},
        {"restart-every-row", 32, 32, 3, {.Quality = 75, .RestartRows = 1}},
        {"restart-greyscale",
         32,
         32,
         1,
         {.FileSpace = JCS_GRAYSCALE, .Quality = 75, .RestartRows = 2}},
        {"truncated-baseline", 32, 32, 3, {.Quality = 75}, 0.6},
        {"truncated-progressive", 32, 32, 3, {.Quality = 75, .Progressive = true}, 0.5},
        {"many-scans",
         16,
         16,
         1,
         {.FileSpace = JCS_GRAYSCALE, .Quality = 50, .Scans = ManyScans(2)}},
        {"too-many-scans",
         8,
         8,
         1,
         {.FileSpace = JCS_GRAYSCALE, .Quality = 50, .Scans = ManyScans(8)}},
        // Photos the camera stored on their side or upside down, for the Exif reader and the
        // turned decode: both byte orders, every kind of turn, and the decodes that take it.
        {"exif-6-big-endian", 24, 16, 3, {.Subsampled = true, .App1 = {ExifBody(6, true)}}},
        {"exif-8-little-endian", 24, 16, 3, {.Quality = 75, .App1 = {ExifBody(8, false)}}},
        {"exif-3-progressive",
         17,
         9,
         3,
         {.Quality = 75, .Progressive = true, .App1 = {ExifBody(3, false)}}},
        {"exif-5-greyscale",
         17,
         9,
         1,
         {.FileSpace = JCS_GRAYSCALE, .Quality = 75, .App1 = {ExifBody(5, true)}}},
        {"exif-7-ycck",
         16,
         16,
         4,
         {.FileSpace = JCS_YCCK, .Quality = 75, .App1 = {ExifBody(7, false)}}},
        {"exif-2-two-segments",
         16,
         8,
         3,
         {.Quality = 75, .App1 = {ExifBody(2, true), ExifBody(4, false)}}},
    };
    int failed = 0;
    for (const TSeed& seed : seeds) {
        TEncoded file = EncodeJpeg(Ramps(seed.Width, seed.Height, seed.Components), seed.Options);
        if (file.Code != 0) {
            std::fprintf(stderr, "%s: encoder failed with code %d\n", seed.Name, file.Code);
            ++failed;
            continue;
        }
        file.Bytes.resize(
            static_cast<std::size_t>(static_cast<double>(file.Bytes.size()) * seed.Keep));
        const std::string path = std::string(argv[1]) + "/" + seed.Name + ".jpg";
        if (!Write(path, file.Bytes)) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            ++failed;
            continue;
        }
        std::printf("%-28s %6zu bytes, %d scans\n", seed.Name, file.Bytes.size(), file.Scans);
    }
    return failed == 0 ? 0 : 1;
}
