// libFuzzer target: any byte string as the content of "Image.jpg", through what the program does
// with it: the copy and the header at start-up (TJPEGImage::LoadFromData), with the Exif
// orientation read from the bytes before the first scan, then the first paint (the decode
// into a bitmap from NewBitmap, turned upright and copied onto a canvas) and a later one.

#include "JpegOrientation.h"
#include "picture/JPEGImage.h"
#include "toolkit/Exception.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/system/Memory.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// As on a machine with little memory: a header that asks for more is refused at load, as it
// would be anywhere with a larger picture, and no decode runs for long or fills the fuzzer's
// memory.
constexpr std::uint64_t kFuzzPictureMemory = std::uint64_t{64} << 20;

// What the program's error box would show is fine; anything else escaping is a finding, and so
// is a picture that came out at another size than its header's.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetPictureMemoryLimit(kFuzzPictureMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On the input's own bytes, so that the sanitizer sees any read past them.
    const int orientation = ReadJpegOrientation(data, size);
    Check(orientation >= 1 && orientation <= 8);

    TJPEGImage image;
    try {
        image.LoadFromData(std::vector<unsigned char>(data, data + size));
    } catch (const Exception&) {
        return 0;
    }
    Check(image.Width() >= 0 && image.Height() >= 0);
    Check(image.MemoryNeeded() <= kFuzzPictureMemory);

    // Smaller than most pictures, so that the copy is clipped on the right and at the bottom.
    QImage window(48, 32, QImage::Format_RGB32);
    window.fill(0xFF808080u);
    TCanvas canvas;
    canvas.Bind(window, {0, 0}, window.rect());
    try {
        image.Draw(canvas, 0, 0);
    } catch (const Exception&) {
    }
    const QImage& bitmap = image.Bitmap();
    Check(bitmap.isNull() ||
          (bitmap.width() == image.Width() && bitmap.height() == image.Height()));
    Check(image.DecodeCount() == 1);

    // A later paint, shifted so the copy is clipped on the left and at the top: it copies what
    // was decoded, never decodes again and never throws.
    image.Draw(canvas, -5, -3);
    Check(image.DecodeCount() == 1);
    canvas.Release();
    return 0;
}
