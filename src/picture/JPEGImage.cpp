#include "JPEGImage.h"

#include "JpegCodec.h"
#include "PictureErrors.h"
#include "PictureMemory.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/system/Bitmap.h"
#include "toolkit/system/FileContents.h"
#include "toolkit/system/Memory.h"

#include <array>
#include <limits>

namespace {

QImage::Format BitmapFormat(TJpegPixels pixels) {
    return pixels == TJpegPixels::Indexed8 ? QImage::Format_Indexed8 : QImage::Format_RGB32;
}

std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// What a failed decode says: the codes a user can do something about in words, the rest as
// libjpeg's number.
EJPEG DecodeFailure(int code, const TJpegLimits& limits) {
    if (code == kJpegErrTooManyScans) {
        return EJPEG(code, QStringLiteral("Picture has too many scans (more than %1) to decode in "
                                          "reasonable time")
                               .arg(limits.MaxScans));
    }
    if (IsJpegOutOfMemory(code)) {
        return EJPEG(code, QStringLiteral("Out of memory while decoding the picture"));
    }
    return EJPEG(code);
}

} // namespace

void TJPEGImage::LoadFromFile(const QString& fileName) {
    LoadFromData(ReadFileContents(fileName, PictureMemoryLimit()));
}

// Refused here, from the header, and not at the first paint: the header already tells, the
// user hears of it at start-up like of any other file that cannot be shown, and the copy of
// the file is not kept for a picture that could never be drawn.
void TJPEGImage::LoadFromData(std::vector<unsigned char> data) {
    TJpegInfo info;
    if (!data.empty()) {
        const int code = ReadJpegHeader(data.data(), data.size(), info);
        if (code == kJpegErrTooLarge) {
            throw EPictureTooLarge(info.Width, info.Height,
                                   std::numeric_limits<std::uint64_t>::max());
        }
        if (code != 0) {
            throw EJPEG(code);
        }
    }
    const std::uint64_t need = SaturatedSum(
        BitmapBytes(info.Width, info.Height, BitmapFormat(PixelsFor(info))), info.WorkingBytes);
    if (!data.empty() && need > PictureMemoryLimit()) {
        throw EPictureTooLarge(info.Width, info.Height, need);
    }
    Data = std::move(data);
    Loaded = true;
    ImageWidth = info.Width;
    ImageHeight = info.Height;
    IsGrayscale = info.Grayscale;
    WorkingBytes = info.WorkingBytes;
}

std::uint64_t TJPEGImage::MemoryNeeded() const {
    TJpegInfo info;
    info.Grayscale = IsGrayscale;
    return SaturatedSum(BitmapBytes(ImageWidth, ImageHeight, BitmapFormat(PixelsFor(info))),
                        WorkingBytes);
}

void TJPEGImage::Draw(TCanvas& canvas, int x, int y) {
    DecodeOnce();
    canvas.CopyImage(x, y, Decoded);
}

void TJPEGImage::DrawView(TCanvas& canvas, const TView& view) {
    DecodeOnce();
    canvas.DrawImage(view, Decoded, &Levels);
}

// Whichever draw comes first decodes, and sets up what every later draw relies on; the window's
// first paint is at the natural view, the zoomed-out views come after it. The levels ask before
// the decode, which may fail part way and still leave a bitmap to draw from.
void TJPEGImage::DecodeOnce() {
    if (Tried) {
        return;
    }
    Tried = true;
    // A level is made only when the machine can spare it at that moment.
    Levels.AllowWhatIsSpare(&PictureMemoryLimit);
    Decode();
}

void TJPEGImage::Decode() {
    ++Decodes;
    TJpegInfo info;
    info.Width = ImageWidth;
    info.Height = ImageHeight;
    info.Grayscale = IsGrayscale;
    const TJpegPixels pixels = PixelsFor(info);
    TJpegLimits limits;
    if (ImageWidth > 0 && ImageHeight > 0) {
        // Asked again: what was there at start-up may have gone since.
        const std::uint64_t limit = PictureMemoryLimit();
        const std::uint64_t bitmap = BitmapBytes(ImageWidth, ImageHeight, BitmapFormat(pixels));
        if (MemoryNeeded() > limit) {
            throw EPictureTooLarge(ImageWidth, ImageHeight, MemoryNeeded());
        }
        // The bitmap exists before decoding starts, and keeps whatever was decoded.
        Decoded = NewBitmap(ImageWidth, ImageHeight, BitmapFormat(pixels));
        if (Decoded.isNull()) {
            throw EPictureTooLarge(ImageWidth, ImageHeight, MemoryNeeded());
        }
        limits.MaxMemory = limit - bitmap;
    }
    std::array<std::uint32_t, 256> palette{};
    TJpegTarget target;
    target.Pixels = Decoded.isNull() ? nullptr : Decoded.bits();
    target.Stride = Decoded.bytesPerLine();
    target.Width = ImageWidth;
    target.Height = ImageHeight;
    target.Format = pixels;
    target.Palette = palette.data();
    target.PrepareRows = [](unsigned char* first, std::size_t bytes) noexcept {
        PrepareForWriting(first, bytes);
    };
    const int code = DecodeJpeg(Data.data(), Data.size(), target, limits);
    if (pixels == TJpegPixels::Indexed8 && !Decoded.isNull()) {
        Decoded.setColorTable(QList<QRgb>(palette.begin(), palette.begin() + 256));
    }
    if (code == kJpegErrTooLarge) {
        throw EPictureTooLarge(ImageWidth, ImageHeight, MemoryNeeded());
    }
    if (code != 0) {
        throw DecodeFailure(code, limits);
    }
}

void RegisterJpegFormat() {
    const QString description = QStringLiteral("JPEG Image File");
    auto factory = [] { return std::make_unique<TJPEGImage>(); };
    TPicture::RegisterFileFormat(QStringLiteral("jpeg"), description, factory);
    TPicture::RegisterFileFormat(QStringLiteral("jpg"), description, factory);
}
