/*
 * Measures what an Exif orientation costs by comparing turned copies of a large photo with an
 * upright copy of the same bytes. `MakeTurnedPhotos` comes first and its list feeds the three
 * functions that add rows. Memory and process start are measured on the spot and stored under a
 * key, while decoding is registered as cases that run later. Those cases point into the list of
 * photos, so the list must stay alive and unmoved until they have run.
 */
#include "OrientationRows.h"

#include "JpegEncoder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace bench {

namespace {

// Part of the file names and of the table keys, so two photos are kept apart by their sizes, not
// by their names.
std::string SizeName(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The file with an Exif segment right after its start marker, as a camera writes it.
std::vector<unsigned char> WithOrientation(const std::vector<unsigned char>& file,
                                           int orientation) {
    // The segment's length field counts its own two bytes but not the marker, and is stored high
    // byte first: a body of 34 bytes gives 36, written as 0x00 0x24. The field has 16 bits, so the
    // body may hold at most 65533 bytes, and `file` must have at least the two bytes of its start
    // marker.
    const std::vector<unsigned char> body = ExifBody(orientation);
    const std::size_t length = body.size() + 2;
    std::vector<unsigned char> tagged(file.begin(), file.begin() + 2);
    tagged.insert(tagged.end(), {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                 static_cast<unsigned char>(length & 0xFF)});
    tagged.insert(tagged.end(), body.begin(), body.end());
    // The rest of the file follows unchanged, so the copies hold the same compressed picture and
    // differ in their tag.
    tagged.insert(tagged.end(), file.begin() + 2, file.end());
    return tagged;
}

bool WriteOnce(const std::string& path, const std::vector<unsigned char>& bytes) {
    // Size alone decides whether the file is kept from an earlier run. A copy that was cut short
    // has another size and is written again from the start.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == bytes.size()) {
        return true;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

struct TTurn {
    const char* Label;
    const char* Key;
    // A pointer to member lets one loop pick the right path out of any photo, as
    // `photo.*turn.Path`. The upright copy has no entry because it is the reference the others are
    // divided by.
    std::string TTurnedPhoto::*Path;
};
const TTurn kTurns[] = {
    {"turned 90 (6)", "o6", &TTurnedPhoto::Turned90},
    {"turned 180 (3)", "o3", &TTurnedPhoto::Turned180},
};

std::string RowLabel(const TTurnedPhoto& photo, const TTurn& turn) {
    return photo.Name + ", " + SizeName(photo.Width, photo.Height) + ", " + turn.Label;
}

} // namespace

std::vector<TTurnedPhoto> MakeTurnedPhotos(const TDecodeInputs& inputs, const std::string& folder) {
    std::vector<TTurnedPhoto> photos;
    for (const auto& input : inputs) {
        // Widened before multiplying, so the product cannot overflow an int. 5000x4000 is exactly
        // 20 000 000 and is taken; 4000x3000 is passed over.
        if (std::uint64_t(input->Width) * std::uint64_t(input->Height) < 20'000'000) {
            continue;
        }
        TTurnedPhoto photo{input->Name, input->Width, input->Height, {}, {}, {}};
        const std::string stem = folder + "/photo-" + SizeName(input->Width, input->Height);
        photo.Upright = stem + "-orientation-1.jpg";
        photo.Turned90 = stem + "-orientation-6.jpg";
        photo.Turned180 = stem + "-orientation-3.jpg";
        // A photo joins the list only with all three copies in place, since its rows need the
        // upright one as well as both turned ones. A failure drops that photo and the loop goes on
        // with the next.
        if (!WriteOnce(photo.Upright, WithOrientation(input->File, 1)) ||
            !WriteOnce(photo.Turned90, WithOrientation(input->File, 6)) ||
            !WriteOnce(photo.Turned180, WithOrientation(input->File, 3))) {
            std::cerr << "polymark_bench: cannot write the tagged copies of " << input->Path
                      << '\n';
            continue;
        }
        photos.push_back(std::move(photo));
    }
    return photos;
}

void AddOrientationMemoryRows(TTable& table, const std::vector<TTurnedPhoto>& photos,
                              const TPeakOf& peakOf) {
    TGroup group{"orientation: peak memory after the first paint", {"upright (1)"}, {}, "MiB"};
    for (const TTurnedPhoto& photo : photos) {
        const std::string key = "orientation/memory/" + SizeName(photo.Width, photo.Height);
        // The upright copy is measured once per photo, and both turned rows refer to it by this
        // key.
        table.Measured(key + "/o1", peakOf("ours", photo.Upright, 3));
        for (const TTurn& turn : kTurns) {
            table.Measured(key + "/" + turn.Key, peakOf("ours", photo.*turn.Path, 3));
            group.Rows.push_back({RowLabel(photo, turn), key + "/" + turn.Key, {key + "/o1"}});
        }
    }
    table.Add(std::move(group));
}

void AddOrientationStartRows(TTable& table, const std::vector<TTurnedPhoto>& photos, int samples,
                             int pauseMs) {
    TGroup group{"orientation: start in a fresh process", {"upright (1)"}, {}};
    group.Spread = true;
    for (const TTurnedPhoto& photo : photos) {
        std::cerr << "timing fresh processes opening the turned " << photo.Name << " photos\n";
        const std::string key = "orientation/start/" + SizeName(photo.Width, photo.Height);
        const std::string* const paths[] = {&photo.Upright, &photo.Turned90, &photo.Turned180};
        const char* const keys[] = {"o1", "o6", "o3"};
        std::vector<double> times[3];
        // The three in turn, their order rotating, as the start rows do.
        for (int round = 0; round < samples; ++round) {
            for (int k = 0; k < 3; ++k) {
                // Round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. Over three
                // rounds each copy has been first, second and last once, so a slow drift of the
                // machine does not favour one of them.
                const int which = (k + round) % 3;
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                const double ms = TimeOfChild("ours", *paths[which]);
                // A negative time means the child failed, and no sample is stored for it. The
                // lists can then differ in length, in which case the table leaves out the range of
                // the ratios.
                if (ms >= 0) {
                    times[which].push_back(ms);
                } else {
                    std::cerr << "polymark_bench: a child opening " << *paths[which] << " failed\n";
                }
            }
        }
        for (int which = 0; which < 3; ++which) {
            table.Measured(key + "/" + keys[which], times[which]);
        }
        for (const TTurn& turn : kTurns) {
            group.Rows.push_back({RowLabel(photo, turn), key + "/" + turn.Key, {key + "/o1"}});
        }
    }
    table.Add(std::move(group));
}

void AddOrientationDecodeRows(TTable& table, const std::vector<TTurnedPhoto>& photos) {
    TGroup group{"orientation: load and first paint", {"upright (1)"}, {}};
    group.Spread = true;
    for (const TTurnedPhoto& photo : photos) {
        const std::string key = "orientation/decode/" + SizeName(photo.Width, photo.Height);
        // Points at the string inside the caller's list, not at a copy: `photo` is a reference to
        // the list's element, so the pointer outlasts this loop.
        const std::string* upright = &photo.Upright;
        const std::string reference =
            table.Case(key + "/o1", [upright] { OpenAndPaint(*upright); });
        for (const TTurn& turn : kTurns) {
            const std::string* path = &(photo.*turn.Path);
            const std::string ours =
                table.Case(key + "/" + turn.Key, [path] { OpenAndPaint(*path); });
            group.Rows.push_back({RowLabel(photo, turn), ours, {reference}});
        }
    }
    table.Add(std::move(group));
}

} // namespace bench
