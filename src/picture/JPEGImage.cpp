#include "JPEGImage.h"

#include "JpegCodec.h"
#include "PictureErrors.h"
#include "PictureMemory.h"
#include "ReducedDecode.h"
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

// How often the event loop looks whether the worker's decode has ended: the whole picture
// replaces the reduced one within this of its end, and no sooner matters to the eye.
constexpr int kWatchMs = 10;

TJPEGImage::TJPEGImage() {
    Watch.setInterval(kWatchMs);
    QObject::connect(&Watch, &QTimer::timeout, [this] { TakeWhole(); });
}

TJPEGImage::~TJPEGImage() = default;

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
    FirstJob.reset();
    Job.reset();
    Watch.stop();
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
    if (!Reduced.isNull()) {
        DrawView(canvas, TView{1.0, -double(x), -double(y)});
        return;
    }
    DecodeOnce();
    canvas.CopyImage(x, y, Decoded);
}

void TJPEGImage::DrawView(TCanvas& canvas, const TView& view) {
    if (!Tried) {
        Tried = true;
        // A level is made only when the machine can spare it at that moment; asked before the
        // decode, which may fail part way and still leave a bitmap to draw from.
        Levels.AllowWhatIsSpare(&PictureMemoryLimit);
        if (!(ReducedFirst && (TakeReducedSoon(view.Zoom) || DecodeReduced(view.Zoom)))) {
            Decode();
        }
    }
    if (!Reduced.isNull()) {
        // Zoomed in past its detail, the reduced picture is shown enlarged until the whole one
        // is in.
        canvas.DrawImage(ReducedView(view, Scale), Reduced, &ReducedLevels);
        if (WholeToStart) {
            StartWhole();
        }
        return;
    }
    canvas.DrawImage(view, Decoded, &Levels);
}

void TJPEGImage::DecodeReducedFirst(std::function<void(std::exception_ptr)> arrived) {
    ReducedFirst = true;
    Arrived = std::move(arrived);
}

// The reduced decode's scale for a first view at `zoom`, and its bitmap's format; 0 where the
// view wants the whole picture or `limit` (the picture memory limit, asked once by the caller)
// leaves no room for the reduced one beside it.
// Both bitmaps are held at once while the worker decodes, and libjpeg's working memory for
// one decode at a time: the reduced one ends before the whole one starts.
int TJPEGImage::ReducedScaleThatFits(double zoom, std::uint64_t limit,
                                     QImage::Format& format) const {
    const int scale = ReducedScaleFor(zoom);
    if (scale == 1 || ImageWidth <= 0 || ImageHeight <= 0 || Data.empty()) {
        return 0;
    }
    TJpegInfo info;
    info.Grayscale = IsGrayscale;
    format = BitmapFormat(PixelsFor(info));
    const std::uint64_t whole = BitmapBytes(ImageWidth, ImageHeight, format);
    const std::uint64_t reduced =
        BitmapBytes(JpegScaledSide(ImageWidth, scale), JpegScaledSide(ImageHeight, scale), format);
    // The whole decode asks for its own share as it starts: a picture that no longer has room
    // for it is still seen reduced, and told about.
    if (reduced > whole / 4 || SaturatedSum(reduced, WorkingBytes) > limit) {
        return 0;
    }
    return scale;
}

void TJPEGImage::DecodeReducedSoon(double zoom) {
    QImage::Format format = QImage::Format_RGB32;
    if (!ReducedFirst || Tried || FirstJob || Job) {
        return;
    }
    const int scale = ReducedScaleThatFits(zoom, PictureMemoryLimit(), format);
    if (scale == 0) {
        return;
    }
    // The level the first view draws from is made on the worker too.
    const double reducedZoom = zoom * scale;
    ++Decodes;
    FirstJob = std::make_unique<TDecodeJob>(
        Data.data(), Data.size(), JpegScaledSide(ImageWidth, scale),
        JpegScaledSide(ImageHeight, scale), format, WorkingBytes, 0, TJpegLimits().MaxScans, false,
        reducedZoom < 1.0 && format != QImage::Format_Indexed8 ? LevelForZoom(reducedZoom) : 0,
        scale);
    FirstScale = scale;
}

// The reduced decode started early, waited for, where the view still wants its scale.
bool TJPEGImage::TakeReducedSoon(double zoom) {
    if (!FirstJob) {
        return false;
    }
    std::unique_ptr<TDecodeJob> job = std::move(FirstJob);
    if (ReducedScaleFor(zoom) != FirstScale) {
        return false; // the job stops as it goes
    }
    job->Wait();
    int code = 0;
    QImage bitmap;
    TPyramid levels;
    if (!job->Take(code, bitmap, levels) || code != 0) {
        // The decode on the spot says what is wrong.
        return false;
    }
    Reduced = std::move(bitmap);
    Scale = FirstScale;
    TookSoon = true;
    if (levels.Bytes() > 0) {
        ReducedLevels = std::move(levels);
    }
    ReducedLevels.AllowWhatIsSpare(&PictureMemoryLimit);
    WholeToStart = true;
    return true;
}

bool TJPEGImage::DecodeReduced(double zoom) {
    QImage::Format format = QImage::Format_RGB32;
    const std::uint64_t limit = PictureMemoryLimit();
    const int scale = ReducedScaleThatFits(zoom, limit, format);
    if (scale == 0) {
        return false;
    }
    QImage bitmap =
        NewBitmap(JpegScaledSide(ImageWidth, scale), JpegScaledSide(ImageHeight, scale), format);
    if (bitmap.isNull()) {
        return false;
    }
    TJpegLimits limits;
    limits.MaxMemory = limit - std::uint64_t(bitmap.sizeInBytes());
    ++Decodes;
    if (DecodeIntoBitmap(Data.data(), Data.size(), bitmap, scale, limits, true) != 0) {
        // The whole decode, as without, says what is wrong.
        return false;
    }
    Reduced = std::move(bitmap);
    Scale = scale;
    ReducedLevels.AllowWhatIsSpare(&PictureMemoryLimit);
    WholeToStart = true;
    return true;
}

// Once the first view is drawn: until then the worker would take the memory system and a core
// from the view the user is waiting for.
void TJPEGImage::StartWhole() {
    WholeToStart = false;
    TJpegInfo info;
    info.Grayscale = IsGrayscale;
    ++Decodes;
    Job = std::make_unique<TDecodeJob>(
        Data.data(), Data.size(), ImageWidth, ImageHeight, BitmapFormat(PixelsFor(info)),
        WorkingBytes, BitmapBytes(Reduced.width(), Reduced.height(), BitmapFormat(PixelsFor(info))),
        TJpegLimits().MaxScans);
    Watch.start();
}

bool TJPEGImage::DecodeAhead(QSize area) {
    if (Tried || Job || ImageWidth <= 0 || ImageHeight <= 0 || Data.empty() ||
        MemoryNeeded() > PictureMemoryLimit()) {
        return false;
    }
    TJpegInfo info;
    info.Grayscale = IsGrayscale;
    const double zoom = TView::FitReduced(QSizeF(area), QSizeF(ImageWidth, ImageHeight)).Zoom;
    ++Decodes;
    Job = std::make_unique<TDecodeJob>(
        Data.data(), Data.size(), ImageWidth, ImageHeight, BitmapFormat(PixelsFor(info)),
        WorkingBytes, 0, TJpegLimits().MaxScans, true, zoom < 1.0 ? LevelForZoom(zoom) : 0);
    Tried = true;
    Watch.start();
    return true;
}

void TJPEGImage::TakeWhole() {
    int code = 0;
    QImage whole;
    TPyramid levels;
    if (!Job || !Job->Take(code, whole, levels)) {
        return;
    }
    Watch.stop();
    Job.reset();
    std::exception_ptr error;
    if (code == 0) {
        Decoded = std::move(whole);
        if (levels.Bytes() > 0) {
            Levels = std::move(levels);
        }
        Reduced = QImage();
        ReducedLevels.Clear();
        Levels.AllowWhatIsSpare(&PictureMemoryLimit);
    } else if (code == kJpegErrTooLarge) {
        error = std::make_exception_ptr(EPictureTooLarge(ImageWidth, ImageHeight, MemoryNeeded()));
    } else {
        error = std::make_exception_ptr(DecodeFailure(code, TJpegLimits()));
    }
    if (Arrived) {
        try {
            Arrived(error);
        } catch (...) {
            // Called from the event loop: nothing above it could take the error.
        }
    }
}

void TJPEGImage::WaitForWhole() {
    if (Job) {
        Job->Wait();
        TakeWhole();
    }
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
