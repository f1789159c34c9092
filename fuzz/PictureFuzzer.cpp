// libFuzzer target: any byte string as the content of "Image.jpg", through what the program does
// with it: the copy and the header at start-up (TJPEGImage::LoadFromData), with the Exif
// orientation read from the bytes before the first scan, then the first paint (the decode
// into a bitmap from NewBitmap, turned upright and copied onto a canvas), a later one, and
// zoomed views of it, in and out, that the input's last bytes choose.

#include "ExifOrientation.h"
#include "picture/JPEGImage.h"
#include "picture/PictureMemory.h"
#include "toolkit/Exception.h"
#include "toolkit/draw/Canvas.h"
#include "toolkit/draw/View.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// As on a machine with little memory: a header that asks for more is refused at load, as it
// would be anywhere with a larger picture, and no decode runs for long or fills the fuzzer's
// memory. A mutation's picture is decoded to its last row even where its data ran out, so the
// largest one allowed sets what the slowest runs cost: a megapixel (16 bands of rows prepared
// for writing) reaches every step of the decode, and the generated seeds all fit.
constexpr std::uint64_t kFuzzPictureMemory = std::uint64_t{4} << 20;

// The most pixels a picture may have for the fuzzer to draw it zoomed out.
constexpr std::uint64_t kFuzzLevels = std::uint64_t{1} << 16;

// What the program's error box would show is fine; anything else escaping is a finding, and so
// is a picture that came out at another size than its header's.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TPictureMemoryForTesting::SetLimit(kFuzzPictureMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On the input's own bytes, so that the sanitizer sees any read past them.
    const int orientation = int(ReadJpegOrientation(data, size));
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
    Check(TJPEGImageForTesting::DecodeCount(image) == 1);

    // A later paint, shifted so the copy is clipped on the left and at the top: it copies what
    // was decoded, never decodes again and never throws.
    image.Draw(canvas, -5, -3);
    Check(TJPEGImageForTesting::DecodeCount(image) == 1);

    // Zoomed views, as the wheel and the keys make them: rungs from where the levels run out
    // to 3200 %, panned anywhere, even off the picture; they draw what was decoded and never
    // throw. Zoomed out, a view reads the whole bitmap to make its level: only small pictures
    // are drawn so, which reach every way of making one, so that the large ones a mutation
    // makes cost the run no more than their decode.
    const std::uint8_t last = size > 0 ? data[size - 1] : 0;
    const std::uint8_t before = size > 1 ? data[size - 2] : 0;
    const bool small = std::uint64_t(image.Width()) * std::uint64_t(image.Height()) <= kFuzzLevels;
    TView views[3];
    views[0] = TView::Fit({48, 32}, {double(image.Width()), double(image.Height())});
    views[1].Zoom =
        TView::Rung(TView::kLowestStep + last % (TView::kHighestStep - TView::kLowestStep + 1));
    views[1].Left = (before - 64) * 0.37;
    views[1].Top = (last - 128) * 1.13;
    views[2] = views[1].Scrolled({double(before % 7), 3.0});
    for (const TView& view : views) {
        if (view.Zoom >= 1.0 || small) {
            image.DrawView(canvas, view);
        }
    }
    Check(TJPEGImageForTesting::DecodeCount(image) == 1);
    canvas.Release();
    return 0;
}
