/*
 * Decides which file names count as JPEG photos, orders names and finds a photo's neighbour in its
 * folder. One list of extensions serves both the dialog's patterns and the name check. The
 * neighbour search reads the folder anew at each call and keeps no state.
 */
#include "PhotoFolder.h"

#include <QDir>
#include <QFileInfo>
#include <array>

namespace {

// Kept in lower case and without the dot: JpegPatterns adds "*." and derives the upper-case forms.
const std::array<QString, 4> kJpegExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                QStringLiteral("jpe"), QStringLiteral("jfif")};

bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits from `at`, without its leading zeros.
QStringView Digits(const QString& text, qsizetype& at) {
    while (at < text.size() && text[at] == QLatin1Char('0')) {
        ++at;
    }
    const qsizetype start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return QStringView(text).mid(start, at - start);
}

// Brings a comparison down to -1, 0 or 1, so that NeighbourPhoto can multiply it by the step.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

QStringList JpegPatterns() {
    QStringList patterns;
    for (const QString& extension : kJpegExtensions) {
        patterns << QStringLiteral("*.") + extension;
    }
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // Names on Linux differ by case, and so does the dialog's filter.
    for (const QString& extension : kJpegExtensions) {
        patterns << QStringLiteral("*.") + extension.toUpper();
    }
#endif
    return patterns;
}

bool IsJpegName(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    for (const QString& extension : kJpegExtensions) {
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

int CompareNaturally(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const QStringView x = Digits(a, i);
            const QStringView y = Digits(b, j);
            // With leading zeros gone, the longer run is the larger number: "10" beats "9".
            // Nothing is converted, so no run is too long.
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int order = x.compare(y); order != 0) {
                return Sign(order);
            }
            continue;
        }
        const char32_t x = QChar::toCaseFolded(a[i].unicode());
        const char32_t y = QChar::toCaseFolded(b[j].unicode());
        if (x != y) {
            return x < y ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // The name that runs out first comes first: "a" before "a1".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Equal as a file manager reads them ("a01" and "A1"): the characters decide.
    return Sign(a.compare(b));
}

QString NeighbourPhoto(const QString& photo, int step) {
    const QFileInfo info(photo);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    QString best;
    for (const QString& candidate : folder.entryList(QDir::Files)) {
        if (!IsJpegName(candidate)) {
            continue;
        }
        const int order = CompareNaturally(candidate, name);
        // Drops the photo itself and names on the wrong side: for step -1, a later name gives 1 *
        // -1.
        if (order * step <= 0) {
            continue;
        }
        // Keeps the nearest so far, whatever order the folder lists: from IMG_9 with step 1,
        // IMG_10 replaces IMG_11.
        if (best.isEmpty() || CompareNaturally(candidate, best) * step < 0) {
            best = candidate;
        }
    }
    return best.isEmpty() ? QString() : folder.filePath(best);
}
