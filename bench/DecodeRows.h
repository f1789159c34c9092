#pragma once

#include "Table.h"

#include <QImage>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A photo to decode: its file in memory, and a buffer for its pixels written once already,
// as the practical limit decodes into memory that costs no page faults.
struct TDecodeInput {
    std::string Name;
    std::string Path;
    std::vector<unsigned char> File;
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Touched;
};
using TDecodeInputs = std::vector<std::unique_ptr<TDecodeInput>>;

// What polymark does with its photo up to the first paint: load (file copied, header read),
// then draw, which decodes; a small canvas, so that the copy onto it costs next to nothing.
void OpenAndPaint(const std::string& path);

QImage ReadWithQt(const std::string& path);

// Load and first paint through polymark's picture code, against Qt's reader and against
// libjpeg alone into a touched buffer and into a fresh one, all in this process.
void AddDecodeRows(TTable& table, const TDecodeInputs& inputs);

// The same three ways to open a photo, each in a fresh process started after a pause in which
// nothing of this run holds or frees much memory, as a user starts the program. Slow: about
// `samples` x 3 x (pause + the open) for each photo of 24 MP and more.
void AddStartRows(TTable& table, const TDecodeInputs& inputs, int samples, int pauseMs);

// One open as `how` says in a fresh child process, in ms; a negative value when the child
// failed.
double TimeOfChild(const std::string& how, const std::string& path);

// The child's side of the start rows: opens FILE as `how` says (ours, qt, libjpeg) and
// prints how long that took in milliseconds. The exit status is 0 when it opened.
int PrintOpenTime(const std::string& how, const std::string& path);

} // namespace bench
