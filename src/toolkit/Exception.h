#pragma once

#include <QString>
#include <exception>
#include <string>

// The program's errors: a message for the user. Handlers let them go; the application's
// central handler shows them.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : Text(std::move(message)), Utf8(Text.toStdString()) {}

    const QString& Message() const { return Text; }
    const char* what() const noexcept override { return Utf8.c_str(); }

private:
    QString Text;
    std::string Utf8;
};
