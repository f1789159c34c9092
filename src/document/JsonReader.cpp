#include "JsonReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Does any of the eight bytes end a run of plain text in a string: a quote, a backslash, a
// control character or a byte of a multi-byte UTF-8 sequence?
bool EndsPlainRun(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // Subtracting 1 from a zero byte borrows and sets its top bit, while ~v drops bytes whose top
    // bit was set already. The borrow can also mark a 0x01 byte above a zero, but never without a
    // zero below it, so the answer for the eight bytes together is right.
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    // 0x1F - 0x20 wraps to 0xFF and is caught, 0x41 - 0x20 is 0x21 and is not. The exclusive or
    // turns a quote or a backslash into a zero byte for hasZero.
    return (bytes & kHighs) || ((bytes - 0x20 * kOnes) & ~bytes & kHighs) ||
           hasZero(bytes ^ ('"' * kOnes)) || hasZero(bytes ^ ('\\' * kOnes));
}

// The code point must be no surrogate and at most U+10FFFF; String replaces or refuses the others
// before it gets here. U+20AC takes three bytes: E2, 82, AC.
void AppendUtf8(std::string& to, char32_t c) {
    if (c < 0x80) {
        to += char(c);
    } else if (c < 0x800) {
        to += char(0xC0 | (c >> 6));
        to += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        to += char(0xE0 | (c >> 12));
        to += char(0x80 | ((c >> 6) & 0x3F));
        to += char(0x80 | (c & 0x3F));
    } else {
        to += char(0xF0 | (c >> 18));
        to += char(0x80 | ((c >> 12) & 0x3F));
        to += char(0x80 | ((c >> 6) & 0x3F));
        to += char(0x80 | (c & 0x3F));
    }
}

} // namespace

// Only looks, so a second call returns the same byte. A zero byte in the text also returns 0;
// compare Pos with Size to tell it from the end.
char TJsonReader::Next() {
    while (Pos < Size) {
        const char c = Text[Pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c;
        }
        ++Pos;
    }
    return 0;
}

void TJsonReader::Expect(char c) {
    if (Next() != c) {
        const char expected[] = {'\'', c, '\'', ' ', 'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', 0};
        Fail(Pos >= Size ? "an unexpected end" : expected);
    }
    ++Pos;
}

void TJsonReader::Fail(const char* what) const {
    throw EJsonFault(QString::fromUtf8(what), std::min(Pos, Size) + 1);
}

void TJsonReader::Deeper(int depth) const {
    if (depth >= MaxNesting) {
        throw EJsonFault(QStringLiteral("nested more than %1 deep").arg(MaxNesting), Pos + 1);
    }
}

// The length is compared first, so memcmp stays inside the text. What follows the word is left to
// the caller: in nullx the x fails where a comma or a bracket is due.
void TJsonReader::Literal(const char* word) {
    const auto length = qsizetype(std::strlen(word));
    if (Size - Pos < length || std::memcmp(Text + Pos, word, std::size_t(length)) != 0) {
        Fail("an unexpected character");
    }
    Pos += length;
}

// Appends to decoded without clearing it, hence the clear before each key in Members. keep is
// tested before a whole character is put, so no UTF-8 sequence is cut in two and the result may
// run up to three bytes over.
void TJsonReader::String(std::string* decoded, std::size_t keep) {
    Expect('"');
    const auto put = [&](char32_t c) {
        if (decoded && decoded->size() < keep) {
            AppendUtf8(*decoded, c);
        }
    };
    char16_t high = 0; // a \u escape's high surrogate, waiting for its low one
    const auto escaped = [&](char32_t unit) {
        if (high && unit >= 0xDC00 && unit <= 0xDFFF) {
            put(0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            return;
        }
        if (high) {
            put(0xFFFD);
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            high = char16_t(unit);
        } else {
            put(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    };
    for (;;) {
        // Plain text, eight bytes at a time, where nothing is kept of it: the photo that
        // labelme embeds in "imageData" is megabytes of it.
        if (!decoded) {
            std::uint64_t bytes = 0;
            while (Size - Pos >= 8 && (std::memcpy(&bytes, Text + Pos, 8), !EndsPlainRun(bytes))) {
                Pos += 8;
            }
        }
        if (Pos >= Size) {
            Fail("the end inside a string");
        }
        const auto c = static_cast<unsigned char>(Text[Pos]);
        // Only an escape that follows directly can complete the pair. This stands before the test
        // for the closing quote so that a lone surrogate at the string's end still becomes U+FFFD.
        if (c != '\\' && high) {
            put(0xFFFD);
            high = 0;
        }
        if (c == '"') {
            ++Pos;
            return;
        }
        if (c < 0x20) {
            Fail("a control character in a string");
        }
        if (c == '\\') {
            if (Pos + 1 >= Size) {
                Fail("the end inside a string");
            }
            const char e = Text[Pos + 1];
            static constexpr char kFrom[] = "\"\\/bfnrt";
            static constexpr char kTo[] = "\"\\/\b\f\n\r\t";
            // strchr would find the terminator for a zero byte, so e is tested first. The two
            // arrays match index by index: n is at 5 in kFrom, a line feed at 5 in kTo.
            if (const char* found = e ? std::strchr(kFrom, e) : nullptr) {
                escaped(char32_t(kTo[found - kFrom]));
                Pos += 2;
                continue;
            }
            if (e != 'u') {
                ++Pos;
                Fail("an unknown escape");
            }
            char32_t unit = 0;
            for (int i = 2; i < 6; ++i) {
                const int digit = Pos + i < Size ? HexValue(Text[Pos + i]) : -1;
                if (digit < 0) {
                    Pos += i;
                    Fail("a \\u escape without four hexadecimal digits");
                }
                unit = unit * 16 + char32_t(digit);
            }
            escaped(unit);
            Pos += 6;
            continue;
        }
        if (c < 0x80) {
            put(c);
            ++Pos;
            continue;
        }
        // UTF-8, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07, least = 0x10000;
        } else {
            Fail("invalid UTF-8");
        }
        if (Size - Pos < length) {
            Fail("invalid UTF-8");
        }
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(Text[Pos + i]);
            if ((next & 0xC0) != 0x80) {
                Fail("invalid UTF-8");
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The lead byte alone does not rule everything out: E0 80 80 decodes to 0, below its least
        // of 0x800, and ED A0 80 to the surrogate D800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            Fail("invalid UTF-8");
        }
        put(code);
        Pos += length;
    }
}

// Finds the number's end by JSON's grammar first and converts afterwards, so from_chars sees
// nothing looser than that grammar. The helper at gives 0 past the end, which no test below
// accepts.
double TJsonReader::Number(bool value) {
    const qsizetype begin = Pos;
    const auto at = [&](qsizetype i) { return i < Size ? Text[i] : '\0'; };
    qsizetype i = Pos;
    const bool negative = at(i) == '-';
    if (negative) {
        ++i;
    }
    if (at(i) == 'I' || (at(i) == 'N' && !negative)) {
        Pos = i;
        const bool nan = at(i) == 'N';
        Literal(nan ? "NaN" : "Infinity");
        return nan        ? std::numeric_limits<double>::quiet_NaN()
               : negative ? -std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::infinity();
    }
    if (at(i) == '0') {
        ++i;
    } else if (IsDigit(at(i))) {
        while (IsDigit(at(i))) {
            ++i;
        }
    } else {
        Pos = i;
        Fail(i >= Size ? "an unexpected end" : "an unexpected character");
    }
    if (at(i) == '.') {
        ++i;
        if (!IsDigit(at(i))) {
            Pos = i;
            Fail("a number without digits after its point");
        }
        while (IsDigit(at(i))) {
            ++i;
        }
    }
    if (at(i) == 'e' || at(i) == 'E') {
        ++i;
        if (at(i) == '+' || at(i) == '-') {
            ++i;
        }
        if (!IsDigit(at(i))) {
            Pos = i;
            Fail("a number without digits in its exponent");
        }
        while (IsDigit(at(i))) {
            ++i;
        }
    }
    Pos = i;
    if (!value) {
        return 0;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(Text + begin, Text + i, number);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double's range: too large is infinite, too small is as good as zero. Which
        // one is told by where the first significant digit stands, with the exponent.
        long long magnitude = 0;
        bool significant = false;
        bool afterPoint = false;
        qsizetype k = begin + (negative ? 1 : 0);
        // Counts the digits before the point from the first significant one, or minus the zeros
        // between the point and that digit. 1e400 gives 1 + 400 and is infinite; 0.001e-400 gives
        // -2 - 400 and is zero.
        for (; k < i && Text[k] != 'e' && Text[k] != 'E'; ++k) {
            if (Text[k] == '.') {
                afterPoint = true;
            } else if (!significant && Text[k] == '0') {
                magnitude -= afterPoint ? 1 : 0;
            } else {
                significant = true;
                magnitude += afterPoint ? 0 : 1;
            }
        }
        if (k < i) {
            long long exponent = 0;
            const bool down = Text[k + 1] == '-';
            for (qsizetype d = k + 1; d < i; ++d) {
                if (IsDigit(Text[d]) && exponent < 1'000'000'000) {
                    exponent = exponent * 10 + (Text[d] - '0');
                }
            }
            magnitude += down ? -exponent : exponent;
        }
        const double huge = std::numeric_limits<double>::infinity();
        return magnitude > 0 ? (negative ? -huge : huge) : 0.0;
    }
    (void)end;
    return number;
}

void TJsonReader::Skip(int depth) {
    switch (Next()) {
    case '{':
        Members(depth, [&](const std::string&) { Skip(depth + 1); });
        return;
    case '[':
        Elements(depth, [&] { Skip(depth + 1); });
        return;
    case '"':
        String();
        return;
    case 't':
        Literal("true");
        return;
    case 'f':
        Literal("false");
        return;
    case 'n':
        Literal("null");
        return;
    case 0:
        if (Pos >= Size) {
            Fail("an unexpected end");
        }
        Fail("an unexpected character");
    default:
        // Any other first byte goes to Number, which refuses what cannot start a number.
        Number(false);
        return;
    }
}
