#pragma once

#include "Picture.h"
#include "toolkit/draw/Pyramid.h"

#include <QImage>
#include <cstdint>
#include <vector>

// A JPEG picture: a copy of the whole file, its upright size (the header's, turned as the
// camera's orientation says), and from the first draw on the decoded bitmap, upright, which
// every later draw copies or scales. The file is never read again.
class TJPEGImage : public TFileGraphic {
public:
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

    // The decoded bitmap (null before the first draw).
    const QImage& Bitmap() const { return Decoded; }
    // The bitmap reduced for zoomed-out views, each level made at the first draw that needs it.
    const TPyramid& Pyramid() const { return Levels; }

private:
    friend struct TJPEGImageForTesting;

    void DecodeOnce();
    void Decode();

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
};

// What only tests ask of a JPEG picture.
struct TJPEGImageForTesting {
    // How often it decoded its file.
    static int DecodeCount(const TJPEGImage& image) { return image.Decodes; }
};

// Makes "jpeg" and "jpg" files load as TJPEGImage; called once at start-up.
void RegisterJpegFormat();
