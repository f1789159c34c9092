#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// The SVG as rsvg-convert renders it; nothing where rsvg-convert is not installed (`why` says
// so). An SVG it cannot render is a failure, and the image is then null.
inline std::optional<QImage> RenderedByRsvg(const QByteArray& svg, std::string& why) {
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (converter.isEmpty()) {
        why = "rsvg-convert is not installed (librsvg2-bin)";
        return std::nullopt;
    }
    QProcess process;
    process.start(converter, {QStringLiteral("--format=png")});
    process.write(svg);
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "rsvg-convert cannot render it: "
                      << process.readAllStandardError().toStdString() << "\n"
                      << svg.toStdString();
        return QImage();
    }
    QImage image;
    if (!image.loadFromData(process.readAllStandardOutput(), "PNG")) {
        ADD_FAILURE() << "rsvg-convert wrote no PNG";
        return QImage();
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}
