#pragma once

#include "toolkit/draw/Graphic.h"

#include <QString>
#include <functional>
#include <memory>

// A graphic that can be loaded from a file.
class TFileGraphic : public TGraphic {
public:
    virtual void LoadFromFile(const QString& fileName) = 0;
};

// Holds at most one graphic, loaded from a file whose extension picks the graphic's class.
class TPicture {
public:
    using TFactory = std::function<std::unique_ptr<TFileGraphic>()>;

    // Makes files ending in "." + extension (any case) load through the factory's class.
    static void RegisterFileFormat(const QString& extension, const QString& description,
                                   TFactory factory);
    // The description a registered extension was given; empty when there is none.
    static QString FileFormatDescription(const QString& extension);

    // Replaces the graphic with one loaded from the file. On failure the picture keeps what
    // it had and the error goes on: EInvalidGraphic for an extension with no format, or
    // whatever the graphic's loading throws.
    void LoadFromFile(const QString& fileName);
    // The same, with the class of the format registered for `extension` whatever the file's
    // own name ends in: a picture the user named may be called anything.
    void LoadFromFileAs(const QString& fileName, const QString& extension);

    // Replaces the graphic with one already loaded (a photo decoded ahead).
    void Assign(std::unique_ptr<TFileGraphic> graphic) { Current = std::move(graphic); }

    TGraphic* Graphic() const { return Current.get(); }

private:
    std::unique_ptr<TFileGraphic> Current;
};
