#include "Inputs.h"

#include "Reference.h"

#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
// clang-format off
#include <jpeglib.h> // after cstdio: it needs FILE declared
// clang-format on

namespace bench {

namespace {

// Grain: the sum of four uniform values is near enough a bell curve for the eye and for the
// encoder, and far cheaper than a normal distribution at a hundred million pixels.
class TGrain {
public:
    explicit TGrain(std::uint32_t seed) : State(seed | 1u) {}
    // From -14 to 14, with a standard deviation of about 4.6 levels.
    int Next() {
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            State ^= State << 13;
            State ^= State >> 17;
            State ^= State << 5;
            sum += static_cast<int>(State & 7u);
        }
        return sum - 14;
    }

private:
    std::uint32_t State;
};

struct TCompressor {
    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
};

// libjpeg's default error handler ends the process, which is what the benchmark wants: an
// input it cannot write is no benchmark at all.
void Compress(TCompressor& c, const QImage& image, std::FILE* file) {
    c.Info.err = jpeg_std_error(&c.Errors);
    jpeg_create_compress(&c.Info);
    jpeg_stdio_dest(&c.Info, file);
    c.Info.image_width = static_cast<JDIMENSION>(image.width());
    c.Info.image_height = static_cast<JDIMENSION>(image.height());
    c.Info.input_components = 4;
    c.Info.in_color_space = JCS_EXT_BGRX; // Format_RGB32 in memory on a little-endian machine
    jpeg_set_defaults(&c.Info);
    jpeg_set_quality(&c.Info, 90, TRUE);
    c.Info.comp_info[0].h_samp_factor = 2;
    c.Info.comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) {
        c.Info.comp_info[i].h_samp_factor = 1;
        c.Info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&c.Info, TRUE);
    while (c.Info.next_scanline < c.Info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(c.Info.next_scanline)));
        jpeg_write_scanlines(&c.Info, &row, 1);
    }
    jpeg_finish_compress(&c.Info);
    jpeg_destroy_compress(&c.Info);
}

} // namespace

QImage MakePhotoFrom(const QImage& source, int width, int height, std::uint32_t seed) {
    // The largest middle part of the source with the target's shape.
    QSize part = source.size();
    if (std::int64_t(part.width()) * height > std::int64_t(part.height()) * width) {
        part.setWidth(int(std::int64_t(part.height()) * width / height));
    } else {
        part.setHeight(int(std::int64_t(part.width()) * height / width));
    }
    const QRect middle(
        QPoint((source.width() - part.width()) / 2, (source.height() - part.height()) / 2), part);
    QImage image = source.copy(middle)
                       .convertToFormat(QImage::Format_RGB32)
                       .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    TGrain grain(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = row[x];
            // Mostly brightness grain, a little colour grain, as sensors show.
            const int light = grain.Next();
            row[x] = qRgb(std::clamp(qRed(p) + light + grain.Next() / 3, 0, 255),
                          std::clamp(qGreen(p) + light, 0, 255),
                          std::clamp(qBlue(p) + light + grain.Next() / 3, 0, 255));
        }
    }
    return image;
}

bool WriteJpeg(const QImage& image, const QString& path) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) {
        return false;
    }
    TCompressor compressor{};
    Compress(compressor, rgb, file);
    return std::fclose(file) == 0;
}

QImage ReadAsRgb32(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (!image.isNull()) {
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The Windows build's Qt reads no JPEG: libjpeg's BGRA rows are Format_RGB32's bytes.
    const std::vector<unsigned char> file = ReadWholeFile(path.toStdString());
    int width = 0;
    int height = 0;
    if (!JpegSize(file, width, height)) {
        return {};
    }
    QImage decoded(width, height, QImage::Format_RGB32);
    if (decoded.isNull() || !DecodeWithLibjpeg(file, decoded.bits(), decoded.bytesPerLine(), 16)) {
        return {};
    }
    return decoded;
}

std::vector<TPoint> TracedOutline(std::size_t count, int width, int height) {
    std::vector<TPoint> outline(count);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double radius = 0.34 * std::min(width, height);
    for (std::size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * std::numbers::pi * double(i) / double(count);
        // Five lobes, some smaller bumps and a little waver: at least 0.55 of the radius.
        const double r =
            radius * (1.0 + 0.25 * std::sin(5.0 * angle) + 0.12 * std::sin(13.0 * angle + 1.0) +
                      0.08 * std::sin(41.0 * angle + 2.0));
        outline[i] = {static_cast<std::int32_t>(std::lround(cx + 1.5 * r * std::cos(angle))),
                      static_cast<std::int32_t>(std::lround(cy + r * std::sin(angle)))};
    }
    return outline;
}

std::vector<TPoint> RandomVertices(std::size_t count, int width, int height, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> x(0, width - 1);
    std::uniform_int_distribution<std::int32_t> y(0, height - 1);
    std::vector<TPoint> vertices(count);
    for (TPoint& p : vertices) {
        p.X = x(random);
        p.Y = y(random);
    }
    return vertices;
}

} // namespace bench
