#pragma once

#include "LinuxTool.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>
#include <string>

// The SVG as rsvg-convert renders it; nothing where rsvg-convert is not installed (`why` says
// so). An SVG it cannot render is a failure, and the image is then null.
inline std::optional<QImage> RenderedByRsvg(const QByteArray& svg, std::string& why) {
    const std::optional<TLinuxToolRun> run = RunLinuxTool(
        QStringLiteral("/usr/bin/rsvg-convert"), {QStringLiteral("--format=png")}, svg, why);
    if (!run) {
        why += " (librsvg2-bin)";
        return std::nullopt;
    }
    if (run->ExitCode != 0) {
        ADD_FAILURE() << "rsvg-convert cannot render it: " << run->Err.toStdString() << "\n"
                      << svg.toStdString();
        return QImage();
    }
    QImage image;
    if (!image.loadFromData(run->Out, "PNG")) {
        ADD_FAILURE() << "rsvg-convert wrote no PNG";
        return QImage();
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}
