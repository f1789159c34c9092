#pragma once

#include "Picture.h"
#include "toolkit/draw/Pyramid.h"

#include <QImage>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TDecodeJob;

// A JPEG picture: a copy of the whole file, its upright size (the header's, turned as the
// camera's orientation says), and from the first draw on the decoded bitmap, upright, which
// every later draw copies or scales. The file is never read again.
class TJPEGImage : public TFileGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    TJPEGImage(const TJPEGImage&) = delete;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    // Copies the file into memory and reads its header. Throws EFOpenError when the file
    // cannot be read, EJPEG when its header cannot be, EPictureTooLarge when the picture
    // would need more memory than PictureMemoryLimit(); an empty file is taken as it is and
    // fails at its first draw.
    void LoadFromFile(const QString& fileName) override;
    void LoadFromData(std::vector<unsigned char> data);

    bool Empty() const override { return !Loaded; }
    int Width() const override { return ImageWidth; }
    int Height() const override { return ImageHeight; }
    // What decoding takes: the bitmap and libjpeg's own working memory.
    std::uint64_t MemoryNeeded() const;

    // Decodes at the first draw, then copies the bitmap. A decoding failure throws EJPEG once,
    // or EPictureTooLarge when the memory is no longer there; the bitmap keeps what was
    // decoded and later draws show it without trying again.
    void Draw(TCanvas& canvas, int x, int y) override;
    void DrawView(TCanvas& canvas, const TView& view) override;

    // Has the first draw of a view at 1/2 or less come from libjpeg's own reduced decode, at the
    // smallest scale whose pixels still fill the view, while the whole picture is decoded on a
    // worker thread; the view stays in the whole picture's coordinates throughout. Once the
    // whole picture is in, it replaces the reduced one (which goes), and `arrived` is called
    // from the event loop, with no error or with the one the whole decode found (the reduced
    // picture then stays). Where there is no memory for both, or the reduced decode fails, the
    // first draw decodes the whole picture as without.
    void DecodeReducedFirst(std::function<void(std::exception_ptr)> arrived);
    // After DecodeReducedFirst: starts that reduced decode now, on a worker, for a first view
    // at `zoom`, so that it goes on while the window is still being shown. The first draw waits
    // for it and takes it when its view still wants that scale, else decodes as without.
    void DecodeReducedSoon(double zoom);
    // Decodes the whole picture ahead of need, on a worker at the lowest priority, for a photo
    // that may be asked for next, and makes the zoomed-out level its fitted view in a paint
    // area of `area` will draw from; false where the machine cannot spare the memory now or it
    // was decoded already. Once in (Ready), the first draw shows it at once.
    bool DecodeAhead(QSize area = QSize());
    bool Ready() const { return Job == nullptr && !Decoded.isNull(); }
    // Whether it has been drawn (or decoded ahead) since it was loaded.
    bool Drawn() const { return Tried; }
    // Whether the whole picture is still being decoded on the worker.
    bool Decoding() const { return Job != nullptr || WholeToStart; }
    // Waits for the worker's decode, and takes its picture (as the event loop would).
    void WaitForWhole();

    // The decoded bitmap (null before the first draw, and while the reduced one stands in).
    const QImage& Bitmap() const { return Decoded; }
    // The reduced bitmap shown until the whole one is in (null otherwise), and how many times
    // smaller each of its sides is.
    const QImage& ReducedBitmap() const { return Reduced; }
    int ReducedScale() const { return Scale; }
    // The bitmap reduced for zoomed-out views, each level made at the first draw that needs it.
    const TPyramid& Pyramid() const { return Levels; }

private:
    friend struct TJPEGImageForTesting;

    void DecodeOnce();
    void Decode();
    bool DecodeReduced(double zoom);
    int ReducedScaleThatFits(double zoom, std::uint64_t limit, QImage::Format& format) const;
    bool TakeReducedSoon(double zoom);
    void StartWhole();
    void TakeWhole();

    std::vector<unsigned char> Data;
    bool Loaded = false;
    int ImageWidth = 0;
    int ImageHeight = 0;
    bool IsGrayscale = false;
    std::uint64_t WorkingBytes = 0;
    bool Tried = false;
    int Decodes = 0;
    QImage Decoded;
    TPyramid Levels;
    bool ReducedFirst = false;
    bool WholeToStart = false;
    std::function<void(std::exception_ptr)> Arrived;
    QImage Reduced;
    int Scale = 1;
    TPyramid ReducedLevels;
    // The whole decode on the worker, and the event loop's look for its end; after Data, so
    // that it is stopped before the bytes it reads go.
    std::unique_ptr<TDecodeJob> Job;
    QTimer Watch;
    // The reduced decode started before the first draw, and its scale.
    std::unique_ptr<TDecodeJob> FirstJob;
    int FirstScale = 1;
    bool TookSoon = false;
};

// What only tests ask of a JPEG picture.
struct TJPEGImageForTesting {
    // How often it decoded its file.
    static int DecodeCount(const TJPEGImage& image) { return image.Decodes; }
    // Whether its reduced first view came from the decode started before the first draw.
    static bool FirstViewDecodedSoon(const TJPEGImage& image) { return image.TookSoon; }
};

// Makes "jpeg" and "jpg" files load as TJPEGImage; called once at start-up.
void RegisterJpegFormat();
