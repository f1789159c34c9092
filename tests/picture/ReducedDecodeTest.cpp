// libjpeg's own reduced decode (DCT scaling), which gives a photo opened fitted its first view:
// it shows what the whole picture shows, each pixel near the average of the whole decode's
// pixels it stands for, upright; and a decode stopped from another thread stops at once.
#include "JpegCodec.h"
#include "JpegFixtures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct TDecoded {
    int Code = -1;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels; // BGRA as the codec writes it
};

TDecoded DecodeAt(const std::vector<unsigned char>& file, int denominator) {
    TDecoded decoded;
    TJpegInfo info;
    decoded.Code = ReadJpegHeader(file.data(), file.size(), info);
    if (decoded.Code != 0) {
        return decoded;
    }
    decoded.Width = JpegScaledSide(info.Width, denominator);
    decoded.Height = JpegScaledSide(info.Height, denominator);
    decoded.Pixels.assign(std::size_t(decoded.Width) * decoded.Height, 0);
    TJpegTarget target;
    target.Pixels = reinterpret_cast<unsigned char*>(decoded.Pixels.data());
    target.Stride = std::ptrdiff_t{decoded.Width} * 4;
    target.Width = decoded.Width;
    target.Height = decoded.Height;
    target.ScaleDenom = denominator;
    decoded.Code = DecodeJpeg(file.data(), file.size(), target);
    return decoded;
}

// How far the reduced decode is from the plain average of the whole decode's pixels that each
// of its pixels stands for (fewer at the right and bottom edges), over the three colours.
struct TDifference {
    double Mean = 0;
    int Max = 0;
    int Percentile99 = 0;
};

TDifference FromBoxAverage(const TDecoded& whole, const TDecoded& reduced, int denominator) {
    std::vector<int> differences;
    differences.reserve(reduced.Pixels.size() * 3);
    for (int y = 0; y < reduced.Height; ++y) {
        for (int x = 0; x < reduced.Width; ++x) {
            std::array<long, 3> sum{};
            int count = 0;
            for (int v = y * denominator; v < std::min(whole.Height, (y + 1) * denominator); ++v) {
                for (int u = x * denominator; u < std::min(whole.Width, (x + 1) * denominator);
                     ++u) {
                    const std::uint32_t p = whole.Pixels[std::size_t(v) * whole.Width + u];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                    ++count;
                }
            }
            const std::uint32_t r = reduced.Pixels[std::size_t(y) * reduced.Width + x];
            for (int c = 0; c < 3; ++c) {
                const double average = double(sum[c]) / count;
                differences.push_back(
                    int(std::lround(std::abs(average - ((r >> (8 * c)) & 0xFF)))));
            }
        }
    }
    TDifference result;
    if (differences.empty()) {
        return result;
    }
    long total = 0;
    for (const int d : differences) {
        total += d;
    }
    result.Mean = double(total) / double(differences.size());
    std::sort(differences.begin(), differences.end());
    result.Max = differences.back();
    result.Percentile99 = differences[differences.size() * 99 / 100];
    return result;
}

std::vector<unsigned char> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture with what photos have: smooth shading, fine grain and sharp edges.
TSourceImage Scene(int width, int height) {
    TSourceImage image{width, height, 3, {}};
    image.Samples.resize(std::size_t(width) * height * 3);
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0.0, 4.6);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge = ((x / 37) + (y / 23)) % 5 == 0;
            const double base[3] = {40.0 + 160.0 * x / width, 60.0 + 120.0 * y / height,
                                    edge ? 230.0 : 90.0};
            for (int c = 0; c < 3; ++c) {
                const double v = std::clamp(base[c] + grain(random), 0.0, 255.0);
                image.Samples[(std::size_t(y) * width + x) * 3 + c] = (unsigned char)v;
            }
        }
    }
    return image;
}

struct TPhoto {
    std::string Name;
    std::vector<unsigned char> Bytes;
};

std::vector<TPhoto> Photos() {
    std::vector<TPhoto> photos{
        {"sample Image.jpg", ReadAll(POLYMARK_SAMPLE_IMAGE)},
        {"a scene of 601x397, 4:2:0",
         Encode(Scene(601, 397), {.Subsampled = true, .Quality = 90}).Bytes},
        {"the scene progressive, 4:4:4",
         Encode(Scene(480, 320), {.Quality = 90, .Progressive = true}).Bytes},
        {"ramps", Encode(Ramps(333, 222, 3)).Bytes},
    };
    const std::filesystem::path corpus = POLYMARK_JPEG_CORPUS;
    const std::filesystem::path real = corpus / "libjpeg-turbo" / "testorig.jpg";
    if (std::filesystem::exists(real)) {
        photos.push_back({"libjpeg-turbo's testorig.jpg", ReadAll(real)});
    } else {
        std::printf("no %s: the corpus photo is left out\n", real.string().c_str());
    }
    return photos;
}

// Measured here on these photos, over every colour of every pixel: the mean difference from
// the box average is at most 0.98 levels (of 255) at any scale, 99 % of the differences at
// most 16 levels and the largest 38. The largest are at sharp edges of colour in a 4:2:0 file
// at 1/2, where the whole decode smooths the colour across the edge as it upsamples it and the
// reduced one, needing no upsampling, keeps it sharp. The bounds leave half as much again.
constexpr double kMeanBound = 1.5;
constexpr int kPercentile99Bound = 24;
constexpr int kMaxBound = 57;

TEST(ReducedDecode, IsNearTheBoxAverageOfTheWholeDecode) {
    for (const TPhoto& photo : Photos()) {
        SCOPED_TRACE(photo.Name);
        const TDecoded whole = DecodeAt(photo.Bytes, 1);
        ASSERT_EQ(whole.Code, 0);
        for (const int denominator : {2, 4, 8}) {
            SCOPED_TRACE(denominator);
            const TDecoded reduced = DecodeAt(photo.Bytes, denominator);
            ASSERT_EQ(reduced.Code, 0) << JpegErrorText(reduced.Code);
            EXPECT_EQ(reduced.Width, (whole.Width + denominator - 1) / denominator);
            EXPECT_EQ(reduced.Height, (whole.Height + denominator - 1) / denominator);
            const TDifference d = FromBoxAverage(whole, reduced, denominator);
            std::printf("%-32s 1/%d: mean %.2f, 99%% %d, max %d\n", photo.Name.c_str(), denominator,
                        d.Mean, d.Percentile99, d.Max);
            EXPECT_LE(d.Mean, kMeanBound);
            EXPECT_LE(d.Percentile99, kPercentile99Bound);
            EXPECT_LE(d.Max, kMaxBound);
        }
    }
}

// Each of the eight orientations: the reduced picture is the reduced upright one, the box
// average of the whole upright decode.
TEST(ReducedDecode, IsUprightAsTheWholeDecodeIs) {
    const TSourceImage scene = Scene(240, 160);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const auto file = Encode(scene, {.Quality = 92, .App1 = {ExifBody(orientation)}}).Bytes;
        const TDecoded whole = DecodeAt(file, 1);
        const TDecoded reduced = DecodeAt(file, 4);
        ASSERT_EQ(whole.Code, 0);
        ASSERT_EQ(reduced.Code, 0);
        const bool swapped = orientation >= 5;
        EXPECT_EQ(whole.Width, swapped ? 160 : 240);
        EXPECT_EQ(reduced.Width, whole.Width / 4);
        EXPECT_EQ(reduced.Height, whole.Height / 4);
        const TDifference d = FromBoxAverage(whole, reduced, 4);
        EXPECT_LE(d.Mean, kMeanBound);
        EXPECT_LE(d.Max, kMaxBound);
    }
}

TEST(ReducedDecode, RefusesATargetOfAnotherSizeOrScale) {
    const auto file = Encode(Ramps(64, 48, 3)).Bytes;
    std::vector<std::uint32_t> pixels(64 * 48);
    struct TCase {
        int Denominator;
        int Width;
        int Height;
    } const cases[] = {{2, 64, 48}, {3, 22, 16}, {16, 4, 3}, {0, 64, 48}, {4, 17, 12}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Denominator);
        TJpegTarget target;
        target.Pixels = reinterpret_cast<unsigned char*>(pixels.data());
        target.Stride = 64 * 4;
        target.Width = c.Width;
        target.Height = c.Height;
        target.ScaleDenom = c.Denominator;
        EXPECT_EQ(DecodeJpeg(file.data(), file.size(), target), kJpegErrBadTarget);
    }
}

// Set while libjpeg works (here as it asks for its first band of rows to be made ready), the
// stop ends the decode at its next look, and the rows after are never written.
std::atomic<bool> StopNow{false};

TEST(ReducedDecode, AStopFromOutsideEndsTheDecodeAtOnce) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const auto file = Encode(Ramps(640, 2000, 3), {.Progressive = progressive}).Bytes;
        std::vector<std::uint32_t> pixels(640 * 2000, 0);
        TJpegTarget target;
        target.Pixels = reinterpret_cast<unsigned char*>(pixels.data());
        target.Stride = 640 * 4;
        target.Width = 640;
        target.Height = 2000;
        target.PrepareRows = [](unsigned char*, std::size_t) noexcept { StopNow.store(true); };
        TJpegLimits limits;
        limits.Stop = &StopNow;
        StopNow.store(false);
        EXPECT_EQ(DecodeJpeg(file.data(), file.size(), target, limits), kJpegErrStopped);
        EXPECT_EQ(pixels.back(), 0u) << "the last row was not decoded";
        EXPECT_STREQ(JpegErrorText(kJpegErrStopped), "The decode was stopped");
        // Not stopped, the same decode goes through.
        StopNow.store(false);
        target.PrepareRows = nullptr;
        EXPECT_EQ(DecodeJpeg(file.data(), file.size(), target, limits), 0);
        EXPECT_NE(pixels.back(), 0u);
    }
}

} // namespace
