#include "document/LabelmeDocument.h"
#include "document/PolygonFile.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#ifndef _WIN32
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>

// Every allocation of the program through operator new is counted, so that a test can say how
// much the reader held at its most. Not on Windows, where each DLL keeps its own operator new
// and a block may be freed by another's: there nothing is counted, and the bound is checked
// by the Linux lanes.
#ifndef Q_OS_WIN
namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};

void* Counted(void* block) {
    if (block) {
        const std::size_t live = gLive += malloc_usable_size(block);
        std::size_t peak = gPeak;
        while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
        }
    }
    return block;
}

} // namespace

// Every form of new and delete a library may call, so that none frees what another counted.
void* operator new(std::size_t size) {
    if (void* block = Counted(std::malloc(size ? size : 1))) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Counted(std::malloc(size ? size : 1));
}
void operator delete(void* block) noexcept {
    if (block) {
        gLive -= malloc_usable_size(block);
        std::free(block);
    }
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    operator delete(block);
}
#else
namespace {
std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
} // namespace
#endif

namespace {

QByteArray Repeated(const char* piece, std::size_t times) {
    return QByteArray(piece).repeated(qsizetype(times));
}

// The limits as the user meets them, written here and not taken from the reader: a change of
// either is a change of what the program promises.
constexpr std::size_t kNesting = 256;
constexpr std::size_t kVertices = 1'000'000;

struct THostile {
    const char* Name;
    std::function<QByteArray()> Make;
    bool Opens; // it is a labelme document, and is read
    bool KeepsPath = false;
    const char* Reason = nullptr; // the start of the reason the user reads, where it is refused
};

// What one read did, measured where nothing else of the test runs.
struct TRead {
    bool Opened = false;
    std::size_t Vertices = 0;
    std::size_t Held = 0;     // the most the reader held through operator new
    std::size_t Resident = 0; // how much the process's peak resident size grew, in bytes
    double Seconds = 0;       // the fastest of three reads
    double PlainSeconds = 0;  // the same for a plain document of at least the same size
    char Reason[256] = {};
};

// A plain labelme document of at least `size` bytes, as a user's would be: polygons of 1 000
// points each, numbers with decimals, the slowest of what a reader walks through per byte. Its
// time is the measure the hostile ones are held to.
QByteArray PlainDocument(qsizetype size) {
    const QByteArray point = "[123.25, 456.5], ";
    QByteArray shape = R"({"label": "roof", "points": [)" + point.repeated(999) +
                       R"([7.5, 8.5]], "group_id": null, "shape_type": "polygon", "flags": {}})";
    QByteArray json = R"({"version": "5.1.1", "flags": {}, "shapes": [)";
    while (json.size() < size) {
        json += shape + ", ";
    }
    return json + shape + R"(], "imagePath": "a.jpg", "imageData": null})";
}

double FastestRead(const QByteArray& json) {
    double fastest = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        try {
            (void)TLabelmeDocument::Parse(json);
        } catch (const EPolygonFile&) {
        }
        fastest = std::min(fastest, double(clock.nsecsElapsed()) * 1e-9);
    }
    return fastest;
}

#ifndef Q_OS_WIN
// The process's resident size now and at its most since the peak was last cleared, in bytes.
std::size_t StatusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    std::size_t kb = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::strtoull(line + length + 1, nullptr, 10);
        }
    }
    std::fclose(status);
    return kb * 1024;
}

// Starts the peak resident size afresh from what the process holds now (Linux 4.0 and later).
bool ClearPeak() {
    const int refs = open("/proc/self/clear_refs", O_WRONLY);
    const bool cleared = refs >= 0 && write(refs, "5", 1) == 1;
    if (refs >= 0) {
        close(refs);
    }
    return cleared && StatusBytes("VmHWM") <= StatusBytes("VmRSS") + 64 * 1024;
}
#endif

// Reads the document and measures the read. On Linux in a child process of its own, so that
// every byte the reader takes, through operator new or malloc (a QByteArray's, a QString's)
// or mapped, shows in the child's peak resident size, and nothing the test did before counts.
TRead Measured(const QByteArray& json) {
    const QByteArray plain = PlainDocument(std::max<qsizetype>(json.size(), 64 * 1024));
    const auto read = [&](TRead& result, bool resident) {
#ifndef Q_OS_WIN
        if (resident) {
            // The code of a read and of a refusal paged in first, which is not the reader's
            // holding.
            for (const char* warm : {R"({"shapes": [{"points": [[1, 2]]}]})", "[1, x]"}) {
                try {
                    (void)TLabelmeDocument::Parse(warm).WithVertices({{1, 2}}, QString(), {});
                } catch (const EPolygonFile& error) {
                    (void)error.Message().toUtf8();
                }
            }
        }
        // What the process freed before goes back to the system first: the allocator would
        // hand it out again, and pages already resident add nothing to the peak.
        if (resident) {
            malloc_trim(0);
        }
        const bool cleared = resident && ClearPeak();
        const std::size_t before = StatusBytes("VmRSS");
#else
        (void)resident;
#endif
        gPeak = gLive.load();
        const std::size_t live = gLive;
        try {
            const TLabelmeDocument document = TLabelmeDocument::Parse(json);
            result.Opened = true;
            result.Vertices = document.Vertices().size();
        } catch (const EPolygonFile& error) {
            std::snprintf(result.Reason, sizeof result.Reason, "%s",
                          error.Message().toUtf8().constData());
        }
        result.Held = gPeak - live;
#ifndef Q_OS_WIN
        result.Resident = cleared ? StatusBytes("VmHWM") - std::min(before, StatusBytes("VmHWM"))
                                  : ~std::size_t{0};
#endif
        result.Seconds = FastestRead(json);
        result.PlainSeconds = FastestRead(plain);
    };
    TRead result;
#ifndef Q_OS_WIN
    int pipe[2];
    if (::pipe(pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipe[0]);
        TRead measured;
        read(measured, true);
        const char* bytes = reinterpret_cast<const char*>(&measured);
        std::size_t written = 0;
        while (written < sizeof measured) {
            const ssize_t n = write(pipe[1], bytes + written, sizeof measured - written);
            if (n <= 0) {
                _exit(2);
            }
            written += std::size_t(n);
        }
        _exit(0);
    }
    close(pipe[1]);
    std::size_t got = 0;
    char* bytes = reinterpret_cast<char*>(&result);
    while (child > 0 && got < sizeof result) {
        const ssize_t n = ::read(pipe[0], bytes + got, sizeof result - got);
        if (n <= 0) {
            break;
        }
        got += std::size_t(n);
    }
    close(pipe[0]);
    int status = 0;
    EXPECT_EQ(child > 0 ? waitpid(child, &status, 0) : -1, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading child failed";
    EXPECT_EQ(got, sizeof result) << "the reading child said nothing";
#else
    read(result, false);
#endif
    return result;
}

// Documents built to make a reader take memory or time it should not: each is read or refused
// with a reason, holding at most a little more than the vertices it finds, in time linear in
// its size, measured against a plain document's in the same run (a quadratic path would take
// hours at these sizes; the test's time bound catches a hang).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSanitized = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kSanitized = 4;
#else
constexpr std::size_t kSanitized = 1;
#endif
#else
constexpr std::size_t kSanitized = 1;
#endif
// Here the slowest, the most points, takes about 6 times the plain document's time.
constexpr double kSlowerThanPlain = 20.0 * double(kSanitized);

TEST(HostileJsonTest, IsReadOrRefusedWithinBounds) {
    constexpr std::size_t kBig = 4u << 20;
    const THostile cases[] = {
        {"arrays nested past the limit", [] { return Repeated("[", kBig); }, false},
        {"objects nested past the limit",
         [] { return "{\"shapes\": [], \"x\": " + Repeated("{\"a\":", kBig / 5); }, false},
        {"nested to the limit",
         [] {
             return "{\"shapes\": [], \"x\": " + Repeated("[", kNesting - 1) +
                    Repeated("]", kNesting - 1) + "}";
         },
         true},
        {"one past the limit",
         [] {
             return "{\"shapes\": [], \"x\": " + Repeated("[", kNesting) + Repeated("]", kNesting) +
                    "}";
         },
         false, false, "not JSON: nested more than 256 deep at byte "},
        {"a huge key", [] { return "{\"" + Repeated("k", kBig) + "\": 1, \"shapes\": []}"; }, true},
        {"a huge image path",
         [] {
             return "{\"shapes\": [], \"imagePath\": \"" + Repeated("\\u00e9", kBig / 6) + "\"}";
         },
         true, true},
        {"escapes everywhere",
         [] {
             return "{\"shapes\": [], \"d\": \"" + Repeated("\\ud83d\\ude00\\n", kBig / 14) + "\"}";
         },
         true},
        {"lone surrogates",
         [] {
             return "{\"shapes\": [], \"d\": \"" + Repeated("\\udc00\\ud800", kBig / 12) + "\"}";
         },
         true},
        {"many shapes",
         [] {
             return "{\"shapes\": [" + Repeated("{\"shape_type\": \"circle\"},", kBig / 26) + "1]}";
         },
         true},
        {"many keys", [] { return "{" + Repeated("\"shapes\": [],", kBig / 13) + "\"z\": 0}"; },
         true},
        {"a long number", [] { return "{\"shapes\": [], \"n\": 1" + Repeated("0", kBig) + "}"; },
         true},
        {"a long exponent",
         [] { return "{\"shapes\": [{\"points\": [[1e" + Repeated("9", kBig) + ", 1]]}]}"; },
         false},
        {"a tiny number",
         [] { return "{\"shapes\": [{\"points\": [[0." + Repeated("0", kBig) + "1, 1]]}]}"; },
         true},
        {"the most points",
         [] {
             return "{\"shapes\": [{\"points\": [" + Repeated("[1,2],", kVertices - 1) +
                    "[3,4]]}]}";
         },
         true},
        {"one point more",
         [] {
             return "{\"shapes\": [{\"points\": [" + Repeated("[1,2],", kVertices) + "[3,4]]}]}";
         },
         false, false, "more than 1000000 points"},
        {"a point at the last pixel",
         [] { return QByteArray(R"({"shapes": [{"points": [[2147483647.5, -2147483648]]}]})"); },
         true},
        {"a point at 2147483648",
         [] { return QByteArray(R"({"shapes": [{"points": [[1, 1], [2147483648, 1]]}]})"); }, false,
         false, "point 2 lies beyond any picture's coordinates"},
        {"a point below -2147483648",
         [] { return QByteArray(R"({"shapes": [{"points": [[1, -2147483649]]}]})"); }, false, false,
         "point 1 lies beyond any picture's coordinates"},
        {"points that are lists",
         [] { return "{\"shapes\": [{\"points\": [" + Repeated("[", 200) + "]}]}"; }, false},
        {"unclosed strings", [] { return "{\"shapes\": [], \"" + Repeated("\\\"", kBig / 2); },
         false},
        {"NUL bytes", [] { return QByteArray(4096, '\0'); }, false},
        {"invalid UTF-8", [] { return QByteArray("{\"shapes\": [], \"a\": \"\xC0\xAF\"}"); },
         false},
        {"a surrogate in UTF-8",
         [] { return QByteArray("{\"shapes\": [], \"a\": \"\xED\xA0\x80\"}"); }, false},
        {"past U+10FFFF",
         [] { return QByteArray("{\"shapes\": [], \"a\": \"\xF4\x90\x80\x80\"}"); }, false},
        {"a control character", [] { return QByteArray("{\"shapes\": [], \"a\": \"\x01\"}"); },
         false},
        {"text after the document", [] { return QByteArray("{\"shapes\": []} {}"); }, false},
        {"a byte order mark", [] { return QByteArray("\xEF\xBB\xBF{\"shapes\": []}"); }, true},
        {"two byte order marks",
         [] { return QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF{\"shapes\": []}"); }, false},
    };
    for (const THostile& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray json = c.Make();
        const TRead read = Measured(json);
        EXPECT_EQ(read.Opened, c.Opens) << read.Reason;
        if (!read.Opened) {
            const std::string reason = read.Reason;
            EXPECT_FALSE(reason.empty());
            EXPECT_LT(reason.size(), 200u) << "the reason quotes nothing of the input";
            if (c.Reason != nullptr) {
                EXPECT_EQ(reason.substr(0, std::strlen(c.Reason)), c.Reason);
            }
        }
        // The vertex list (allocated once, at its size) and a short key or type: nothing in
        // proportion to the text itself. The image path is the one string read whole.
        const std::size_t path = c.KeepsPath ? std::size_t(json.size()) : 0;
        const std::size_t vertexBytes = sizeof(TPoint) * std::max<std::size_t>(read.Vertices, 1);
        EXPECT_LE(read.Held, 2 * vertexBytes + path + 64 * 1024)
            << read.Held << " bytes through operator new for " << read.Vertices << " vertices";
#ifndef Q_OS_WIN
        // Resident, whole pages: the same with the stack and a few pages of the allocator's own.
        // The sanitizers keep a shadow and red zones beside every block.
        EXPECT_LE(read.Resident, kSanitized * (2 * vertexBytes + path) + kSanitized * (1u << 20))
            << read.Resident << " bytes resident for " << read.Vertices << " vertices";
#endif
        // Linear in the text: no slower per byte than a plain document of its size by more
        // than a reader's different steps make (a number or a point costs more than a letter of
        // a string); a quadratic path would be thousands of times slower at these sizes.
        EXPECT_LE(read.Seconds, kSlowerThanPlain * read.PlainSeconds)
            << read.Seconds << " s against " << read.PlainSeconds << " s for a plain document of "
            << std::max<qsizetype>(json.size(), 64 * 1024) << " bytes";
        RecordProperty(std::string("resident ") + c.Name, std::to_string(read.Resident));
        RecordProperty(std::string("ratio ") + c.Name,
                       std::to_string(read.Seconds / read.PlainSeconds));
        if (read.Opened) {
            // And a save of it stays whole.
            const TLabelmeDocument document = TLabelmeDocument::Parse(json);
            const QByteArray saved = document.WithVertices({{1, 2}}, QString(), {});
            EXPECT_EQ(TLabelmeDocument::Parse(saved).Vertices(), (std::vector<TPoint>{{1, 2}}));
        }
        EXPECT_NO_THROW(PastedPolygon(json, QString::fromLatin1(json.left(1024))));
    }
}

} // namespace
