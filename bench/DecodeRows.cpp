/*
 * Compares three ways of opening a JPEG photo: TJPEGImage with a first paint, QImageReader, and
 * libjpeg alone. AddDecodeRows hands the table closures to be timed inside this process, while
 * AddStartRows measures on the spot by launching this same executable once per sample. In that
 * child, PrintOpenTime does one open and prints milliseconds, which TimeOfChild reads back through
 * a pipe. The case keys join the two halves of a row: each group lists its reference keys in the
 * same order as its column titles.
 */
#include "DecodeRows.h"

#include "Reference.h"
#include "picture/JPEGImage.h"
#include "toolkit/draw/Canvas.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QString>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace bench {

void OpenAndPaint(const std::string& path) {
    TJPEGImage picture;
    picture.LoadFromFile(QString::fromStdString(path));
    QImage small(64, 64, QImage::Format_RGB32);
    TCanvas canvas;
    canvas.Bind(small, {0, 0}, small.rect());
    picture.Draw(canvas, 0, 0);
    canvas.Release();
    // Reading a pixel back through DoNotOptimize keeps the compiler from treating the paint as
    // dead work.
    benchmark::DoNotOptimize(small.constBits()[0]);
}

QImage ReadWithQt(const std::string& path) {
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

namespace {

std::string SizeName(const TDecodeInput& input) {
    return std::to_string(input.Width) + "x" + std::to_string(input.Height);
}

// libjpeg alone into memory fresh from the allocator, whose first touch of every page it
// pays for, from the file already in memory.
bool DecodeIntoFreshMemory(const TDecodeInput& input) {
    // Widening before the multiplication keeps the sizes out of int arithmetic. A 6000x4000 photo
    // has a stride of 24 000 bytes and needs 96 000 000 in all.
    const std::ptrdiff_t stride = std::ptrdiff_t(input.Width) * 4;
    // Plain new[] leaves the bytes uninitialized. std::make_unique would zero them, touching the
    // pages before libjpeg does and so hiding the cost this case is meant to show.
    const std::unique_ptr<unsigned char[]> pixels(
        new unsigned char[std::size_t(stride) * std::size_t(input.Height)]);
    const bool decoded = DecodeWithLibjpeg(input.File, pixels.get(), stride, 16);
    benchmark::DoNotOptimize(pixels[0]);
    return decoded;
}

} // namespace

void AddDecodeRows(TTable& table, const TDecodeInputs& inputs) {
    TGroup group{
        "decode: load and first paint",
        {"Qt's QImageReader", "libjpeg into a touched buffer", "libjpeg into a fresh buffer"},
        {}};
    group.Spread = true;
    for (const auto& input : inputs) {
        // The closures keep this raw pointer, so the inputs must outlive the benchmark run. The
        // photo itself sits on the heap behind a unique_ptr, so its address holds even if the
        // vector reallocates.
        TDecodeInput* in = input.get();
        const std::string key = "decode/" + SizeName(*in);
        const std::string ours = table.Case(key + "/ours", [in] { OpenAndPaint(in->Path); });
        const std::string qt = table.Case(key + "/qt", [in] {
            const QImage image = ReadWithQt(in->Path);
            benchmark::DoNotOptimize(image.constBits());
        });
        const std::ptrdiff_t stride = std::ptrdiff_t(in->Width) * 4;
        // Each iteration decodes into the same buffer, which must already hold stride x height
        // bytes; the caller sizes it.
        const std::string touched = table.Case(key + "/libjpeg-touched", [in, stride] {
            DecodeWithLibjpeg(in->File, in->Touched.data(), stride, 16);
        });
        const std::string fresh =
            table.Case(key + "/libjpeg-fresh", [in] { DecodeIntoFreshMemory(*in); });
        group.Rows.push_back({in->Name + ", " + SizeName(*in), ours, {qt, touched, fresh}});
    }
    table.Add(std::move(group));
}

int PrintOpenTime(const std::string& how, const std::string& path) {
    TDecodeInput input;
    // For libjpeg the file is read and its header parsed before the clock starts, so its time
    // covers allocation and decoding only. The other two kinds take a path and read the file
    // within the timed part.
    if (how == "libjpeg") {
        input.File = ReadWholeFile(path);
        if (!JpegSize(input.File, input.Width, input.Height)) {
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    bool opened = true;
    if (how == "ours") {
        OpenAndPaint(path);
    } else if (how == "qt") {
        opened = !ReadWithQt(path).isNull();
    } else if (how == "libjpeg") {
        opened = DecodeIntoFreshMemory(input);
    } else {
        // An unknown kind prints nothing and exits with 2, so the parent finds no number to read.
        return 2;
    }
    // The picture or buffer has already been destroyed here, so the time includes freeing it.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return opened ? 0 : 1;
}

double TimeOfChild(const std::string& how, const std::string& path) {
    const std::string command = QStringLiteral("'%1' --open-time %2 '%3'")
                                    .arg(QCoreApplication::applicationFilePath(),
                                         QString::fromStdString(how), QString::fromStdString(path))
                                    .toStdString();
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) {
        return -1;
    }
    double ms = -1;
    const bool read = std::fscanf(child, "%lf", &ms) == 1;
    // pclose stands first in the condition so that it runs even when no number was read; the child
    // is then still waited for and the pipe closed. A time counts only with exit status 0.
    return pclose(child) == 0 && read ? ms : -1;
}

void AddStartRows(TTable& table, const TDecodeInputs& inputs, int samples, int pauseMs) {
    // to_string gives six decimals and the first three characters are kept: 3000 ms becomes
    // "3.000000" and then "3.0".
    TGroup group{"start: the same, each in a fresh process after " +
                     std::to_string(pauseMs / 1000.0).substr(0, 3) + " s without large frees",
                 {"Qt's QImageReader", "", "libjpeg into a fresh buffer"},
                 {}};
    group.Spread = true;
    const char* const kinds[] = {"ours", "qt", "libjpeg"};
    for (const auto& input : inputs) {
        // Of the sizes 3000x2000 and 6000x4000, the first has 6 000 000 pixels and is skipped, the
        // second has 24 000 000 and is timed. The 64-bit casts keep the product from overflowing
        // int.
        if (std::uint64_t(input->Width) * std::uint64_t(input->Height) < 20'000'000) {
            continue;
        }
        std::cerr << "timing fresh processes opening " << input->Path << '\n';
        const std::string key = "start/" + SizeName(*input);
        std::vector<double> times[3];
        // A round of the three kinds in turn, their order rotating, so that each round's
        // ratios compare opens made close together.
        for (int round = 0; round < samples; ++round) {
            for (int k = 0; k < 3; ++k) {
                // Round 0 runs kinds 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. Times
                // are filed under kind, not k, so the rotation does not mix them.
                const int kind = (k + round) % 3;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const double ms = TimeOfChild(kinds[kind], input->Path);
                // A failed open is reported and left out, so the three lists can end up with
                // different lengths.
                if (ms >= 0) {
                    times[kind].push_back(ms);
                } else {
                    std::cerr << "polymark_bench: a child opening with " << kinds[kind]
                              << " failed\n";
                }
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            table.Measured(key + "/" + kinds[kind], times[kind]);
        }
        group.Rows.push_back({input->Name + ", " + SizeName(*input),
                              key + "/ours",
                              {key + "/qt", "", key + "/libjpeg"}});
    }
    table.Add(std::move(group));
}

} // namespace bench
