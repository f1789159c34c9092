#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <string>
#include <utility>

// A fault in the text: what is wrong, and the byte it was found at, counted from 1. The reader
// knows nothing of what the text is for; its caller says what the fault means to the user.
class EJsonFault : public std::exception {
public:
    EJsonFault(QString what, qsizetype byte)
        : What(std::move(what)), Utf8(What.toStdString()), Byte(byte) {}

    const QString& Fault() const { return What; }
    qsizetype AtByte() const { return Byte; }
    const char* what() const noexcept override { return Utf8.c_str(); }

private:
    QString What;
    std::string Utf8;
    qsizetype Byte;
};

// A cursor over JSON text that checks it as it goes and builds nothing: the caller takes what
// it needs (a key, a string, a number, where a value lies) and skips the rest. It keeps no
// state beyond its position, so that reading costs no memory of its own however large or
// hostile the text, and its time is linear in the text (nesting is limited to the depth its
// caller gives: a value of that depth or deeper is a fault).
//
// Besides strict JSON it reads NaN, Infinity and -Infinity as numbers, as the JSON reader
// labelme uses does (and writes them, from a point it could not place).
//
// Every fault throws EJsonFault.
class TJsonReader {
public:
    TJsonReader(const QByteArray& text, qsizetype from, int maxNesting)
        : Text(text.constData()), Size(text.size()), Pos(from), MaxNesting(maxNesting) {}

    qsizetype Position() const { return Pos; }
    // Skips white space; then the next byte, or 0 at the end.
    char Next();
    bool AtEnd() {
        Next();
        return Pos >= Size;
    }
    // The next byte must be `c`; it is passed.
    void Expect(char c);

    // A string value: checked, and decoded as UTF-8 into `decoded` where one is given, up to
    // `keep` bytes (what is longer is cut there).
    void String(std::string* decoded = nullptr, std::size_t keep = std::string::npos);
    // A number: checked, and its value where it is asked for (non-finite where it is NaN or
    // Infinity, or too large for a double).
    double Number(bool value = true);
    // Any value, checked; `depth` is how deep it lies.
    void Skip(int depth);

    // An object's members: `member(key)` reads each one's value. The key is decoded, cut
    // after 64 bytes (no key of labelme's is that long).
    template <typename F> void Members(int depth, F&& member);
    // An array's elements: `element()` reads each one.
    template <typename F> void Elements(int depth, F&& element);

    [[noreturn]] void Fail(const char* what) const;

private:
    void Deeper(int depth) const;
    void Literal(const char* word);

    const char* Text;
    qsizetype Size;
    qsizetype Pos;
    int MaxNesting;
};

template <typename F> void TJsonReader::Members(int depth, F&& member) {
    Deeper(depth);
    Expect('{');
    if (Next() == '}') {
        ++Pos;
        return;
    }
    std::string key;
    for (;;) {
        if (Next() != '"') {
            Fail("a key expected");
        }
        key.clear();
        String(&key, 64);
        Expect(':');
        Next();
        member(static_cast<const std::string&>(key));
        const char c = Next();
        ++Pos;
        if (c == '}') {
            return;
        }
        if (c != ',') {
            --Pos;
            Fail(Pos >= Size ? "the end before a closing }" : "a comma or } expected");
        }
    }
}

template <typename F> void TJsonReader::Elements(int depth, F&& element) {
    Deeper(depth);
    Expect('[');
    if (Next() == ']') {
        ++Pos;
        return;
    }
    for (;;) {
        Next();
        element();
        const char c = Next();
        ++Pos;
        if (c == ']') {
            return;
        }
        if (c != ',') {
            --Pos;
            Fail(Pos >= Size ? "the end before a closing ]" : "a comma or ] expected");
        }
    }
}
