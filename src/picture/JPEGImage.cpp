#include "JPEGImage.h"

#include "JpegCodec.h"
#include "PictureErrors.h"
#include "toolkit/Bitmap.h"
#include "toolkit/Canvas.h"
#include "toolkit/FileContents.h"

#include <array>
#include <new>

void TJPEGImage::LoadFromFile(const QString& fileName) {
    LoadFromData(ReadFileContents(fileName));
}

void TJPEGImage::LoadFromData(std::vector<unsigned char> data) {
    TJpegInfo info;
    if (!data.empty()) {
        if (const int code = ReadJpegHeader(data.data(), data.size(), info); code != 0) {
            throw EJPEG(code);
        }
    }
    Data = std::move(data);
    Loaded = true;
    ImageWidth = info.Width;
    ImageHeight = info.Height;
    IsGrayscale = info.Grayscale;
    MultiScan = info.MultiScan;
}

void TJPEGImage::Draw(TCanvas& canvas, int x, int y) {
    if (!Tried) {
        Tried = true;
        Decode();
    }
    canvas.CopyImage(x, y, Decoded);
}

void TJPEGImage::Decode() {
    ++Decodes;
    TJpegInfo info;
    info.Width = ImageWidth;
    info.Height = ImageHeight;
    info.Grayscale = IsGrayscale;
    const TJpegPixels pixels = PixelsFor(info);
    if (ImageWidth > 0 && ImageHeight > 0) {
        // The bitmap exists before decoding starts, and keeps whatever was decoded.
        Decoded = NewBitmap(ImageWidth, ImageHeight,
                            pixels == TJpegPixels::Indexed8 ? QImage::Format_Indexed8
                                                            : QImage::Format_RGB32);
        if (Decoded.isNull()) {
            throw std::bad_alloc();
        }
    }
    std::array<std::uint32_t, 256> palette{};
    TJpegTarget target;
    target.Pixels = Decoded.isNull() ? nullptr : Decoded.bits();
    target.Stride = Decoded.bytesPerLine();
    target.Width = ImageWidth;
    target.Height = ImageHeight;
    target.Format = pixels;
    target.Palette = palette.data();
    const int code = DecodeJpeg(Data.data(), Data.size(), target);
    if (pixels == TJpegPixels::Indexed8 && !Decoded.isNull()) {
        Decoded.setColorTable(QList<QRgb>(palette.begin(), palette.begin() + 256));
    }
    if (code != 0) {
        throw EJPEG(code);
    }
}

void RegisterJpegFormat() {
    const QString description = QStringLiteral("JPEG Image File");
    auto factory = [] {
        return std::make_unique<TJPEGImage>();
    };
    TPicture::RegisterFileFormat(QStringLiteral("jpeg"), description, factory);
    TPicture::RegisterFileFormat(QStringLiteral("jpg"), description, factory);
}
