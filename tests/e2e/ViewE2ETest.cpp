// Zooming and panning with the real wheel, keys and middle button, and where clicks land then.
#include "OverlayModel.h"
#include "ProgramFixture.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// How the window should show its picture: area pixels per picture pixel and the picture
// point at the paint area's top-left corner.
struct TShown {
    double Zoom;
    double Left;
    double Top;
};

// Squares of strong colours, no two neighbours alike, so that a view that is off by a
// fraction of a square shows wrong colours somewhere.
QRgb SquareColour(int column, int row) {
    static const QRgb kColours[] = {0xFF1E1E1E, 0xFFE6E6E6, 0xFF1EA0E6, 0xFFE68C1E,
                                    0xFF28B43C, 0xFF963CC8, 0xFF787828};
    return kColours[(column * 3 + row * 5) % std::size(kColours)];
}

bool Near(QRgb a, QRgb b) {
    constexpr int kJpegSlack = 40;
    return std::abs(qRed(a) - qRed(b)) <= kJpegSlack &&
           std::abs(qGreen(a) - qGreen(b)) <= kJpegSlack &&
           std::abs(qBlue(a) - qBlue(b)) <= kJpegSlack;
}

QString Hex(QRgb colour) {
    return QStringLiteral("#%1").arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

class ViewTest : public ProgramTest {
protected:
    QTemporaryDir Pictures;
    QSize PictureSize;
    int Square = 0;

    // A JPEG of squares of `square` pixels, to start the program with.
    QString MakePicture(QSize size, int square) {
        PictureSize = size;
        Square = square;
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int row = 0; row * square < size.height(); ++row) {
            for (int column = 0; column * square < size.width(); ++column) {
                painter.fillRect(column * square, row * square, square, square,
                                 QColor::fromRgb(SquareColour(column, row)));
            }
        }
        painter.end();
        const QString path = Pictures.filePath(QStringLiteral("squares.jpg"));
        EXPECT_TRUE(image.save(path, "JPG", 95));
        return path;
    }

    // The centre of the paint area, where the keys zoom about.
    QPointF Centre() const {
        return QPointF(PaintArea().width() / 2.0, PaintArea().height() / 2.0);
    }

    // "" when the paint area shows the squares as `view` has them and the window's colour
    // beyond the picture, everywhere but near a square's edge (where JPEG and averaging
    // blur it) and near the dots; else the first difference.
    QString ViewMismatch(const QImage& client, TShown view, const std::vector<QPoint>& dots = {}) {
        const QRgb window = client.pixel(kBesideControls) | 0xFF000000u;
        const QRect area = PaintArea();
        constexpr double kMargin = 3;
        int checked = 0;
        for (int y = 3; y < area.height() - 3; y += 11) {
            for (int x = 3; x < area.width() - 3; x += 11) {
                bool nearDot = false;
                for (const QPoint& dot : dots) {
                    nearDot |= std::abs(dot.x() - x) <= 4 && std::abs(dot.y() - y) <= 4;
                }
                if (nearDot) {
                    continue;
                }
                const QPointF at((x + 0.5) / view.Zoom + view.Left,
                                 (y + 0.5) / view.Zoom + view.Top);
                const QRgb shown = client.pixel(area.topLeft() + QPoint(x, y)) | 0xFF000000u;
                const bool beyond = at.x() >= PictureSize.width() || at.y() >= PictureSize.height();
                if (beyond) {
                    const double gap =
                        std::max(at.x() - PictureSize.width(), at.y() - PictureSize.height()) *
                        view.Zoom;
                    if (gap < 2) {
                        continue;
                    }
                    if (shown != window) {
                        return QStringLiteral(
                                   "at %1,%2 beyond the picture: %3, not the window's %4")
                            .arg(x)
                            .arg(y)
                            .arg(Hex(shown), Hex(window));
                    }
                    ++checked;
                    continue;
                }
                // How far from the nearest square edge, in picture and in area pixels.
                const double inX = std::fmod(at.x(), Square), inY = std::fmod(at.y(), Square);
                const double edge = std::min({inX, Square - inX, inY, Square - inY});
                if (edge < 2 || edge * view.Zoom < kMargin) {
                    continue;
                }
                const QRgb wanted = SquareColour(int(at.x()) / Square, int(at.y()) / Square);
                if (!Near(shown, wanted)) {
                    return QStringLiteral("at %1,%2 (picture %3,%4): %5, wanted %6")
                        .arg(x)
                        .arg(y)
                        .arg(at.x())
                        .arg(at.y())
                        .arg(Hex(shown), Hex(wanted));
                }
                ++checked;
            }
        }
        if (checked < 100) {
            return QStringLiteral("only %1 points to check").arg(checked);
        }
        for (const QPoint& dot : dots) {
            for (const QPoint& p : overlay_model::DotPixels(dot)) {
                if ((client.pixel(area.topLeft() + p) | 0xFF000000u) != overlay_model::kRed) {
                    return QStringLiteral("no dot at %1,%2").arg(dot.x()).arg(dot.y());
                }
            }
        }
        return {};
    }
    std::string WaitForView(TShown view, const std::vector<QPoint>& dots = {}) {
        return WaitFor([&](const QImage& client) { return ViewMismatch(client, view, dots); });
    }

    // The wheel as X has it: button 4 turns it up, 5 down; `held` is a key held meanwhile.
    bool Wheel(QPoint paint, int notches, const QString& held = {}) {
        const QPoint at = ScreenOfPaint(paint);
        QStringList arguments{QStringLiteral("mousemove"), QString::number(at.x()),
                              QString::number(at.y())};
        if (!held.isEmpty()) {
            arguments << QStringLiteral("keydown") << held;
        }
        for (int i = 0; i < std::abs(notches); ++i) {
            arguments << QStringLiteral("click")
                      << (notches > 0 ? QStringLiteral("4") : QStringLiteral("5"));
        }
        if (!held.isEmpty()) {
            arguments << QStringLiteral("keyup") << held;
        }
        return Desktop->Run(QStringLiteral("xdotool"), arguments).has_value();
    }
    bool MiddleDrag(QPoint from, QPoint to) {
        const QPoint a = ScreenOfPaint(from);
        const QPoint m = ScreenOfPaint((from + to) / 2);
        const QPoint b = ScreenOfPaint(to);
        return Desktop
            ->Run(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(a.x()), QString::number(a.y()),
                   QStringLiteral("mousedown"), QStringLiteral("2"), QStringLiteral("mousemove"),
                   QString::number(m.x()), QString::number(m.y()), QStringLiteral("mousemove"),
                   QString::number(b.x()), QString::number(b.y()), QStringLiteral("mouseup"),
                   QStringLiteral("2")})
            .has_value();
    }
};

// Ctrl+wheel zooms about the pointer, the middle button drags, and a click keeps the picture
// pixel under it: back at 100 % and panned home, the dot is on that pixel of the picture.
TEST_F(ViewTest, ZoomAboutThePointerDragAndClickKeepsThePicturePixelUnderIt) {
    ASSERT_TRUE(StartProgram(MakePicture({1600, 1200}, 50)));
    ASSERT_EQ(WaitForView({1, 0, 0}), "") << "the natural view";

    // Four notches are 200 %; the picture point (400, 300) stays under the pointer.
    ASSERT_TRUE(Wheel({400, 300}, 4, QStringLiteral("ctrl")));
    ASSERT_EQ(WaitForView({2, 200, 150}), "");
    // Dragged 100 px up and left: 50 picture pixels.
    ASSERT_TRUE(MiddleDrag({300, 200}, {200, 100}));
    ASSERT_EQ(WaitForView({2, 250, 200}), "");

    // Area (301, 171) shows picture (301.5 / 2 + 250, 171.5 / 2 + 200): pixel (400, 285).
    ClickPaint({301, 171});
    ASSERT_EQ(WaitForView({2, 250, 200}, {{301, 171}}), "");

    // 100 % keeps the picture point at the centre: (378.75, 285.5) for a 515 x 342 area.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+0")}));
    const QPointF centre = Centre();
    const TShown actual{1, std::round(centre.x() / 2 + 250 - centre.x()),
                        std::round(centre.y() / 2 + 200 - centre.y())};
    ASSERT_EQ(WaitForView(actual, {{400 - int(actual.Left), 285 - int(actual.Top)}}), "");

    // Scrolled up and left as far as it goes: the natural view, the dot on (400, 285).
    ASSERT_TRUE(Wheel({300, 200}, 8));
    ASSERT_TRUE(Wheel({300, 200}, 8, QStringLiteral("shift")));
    EXPECT_EQ(WaitForDots({{400, 285}}), "");
}

// Ctrl+F shows the whole of a large picture; Ctrl++ and Ctrl+0 zoom about the centre.
TEST_F(ViewTest, FitShowsAllOfALargePictureAndTheKeysZoomAboutTheCentre) {
    ASSERT_TRUE(StartProgram(MakePicture({4000, 3000}, 250)));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+f")}));
    const QRect area = PaintArea();
    const double fit = std::min(area.width() / 4000.0, area.height() / 3000.0);
    ASSERT_EQ(WaitForView({fit, 0, 0}), "");
    // All four corners of the picture are in the shot.
    const QImage shot = LastShot;
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 11), QPoint(15, 11)}) {
        SCOPED_TRACE(testing::Message() << corner.x() << "," << corner.y());
        const QPoint at = area.topLeft() + QPoint(int((corner.x() * 250 + 125) * fit),
                                                  int((corner.y() * 250 + 125) * fit));
        EXPECT_TRUE(Near(shot.pixel(at), SquareColour(corner.x(), corner.y())));
    }

    // One step in from the fit is the rung above it, 12.5 %, about the centre: as far left
    // as the picture lets it, and centred up and down.
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+plus")}));
    const QPointF centre = Centre();
    const double top = centre.y() / fit - centre.y() / 0.125;
    ASSERT_EQ(WaitForView({0.125, 0, top}), "");
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+0")}));
    EXPECT_EQ(WaitForView({1, std::round(centre.x() / 0.125 - centre.x()),
                           std::round(centre.y() / 0.125 + top - centre.y())}),
              "");
}

// Zoomed in and scrolled to the picture's right and bottom edges, the picture's corner is at
// the paint area's. Widening and heightening the window then shows more of the picture, still
// up to its edges; and a wheel notch after that scrolls only up.
TEST_F(ViewTest, ScrolledToTheFarEdgesAResizedWindowStillEndsAtThem) {
    ASSERT_TRUE(StartProgram(MakePicture({1600, 1200}, 50)));
    ASSERT_TRUE(Wheel({400, 300}, 4, QStringLiteral("ctrl")));
    ASSERT_EQ(WaitForView({2, 200, 150}), "");
    ASSERT_TRUE(Wheel({300, 200}, -40, QStringLiteral("shift")));
    ASSERT_TRUE(Wheel({300, 200}, -40));
    const auto farEdges = [&] {
        return TShown{2, 1600 - PaintArea().width() / 2.0, 1200 - PaintArea().height() / 2.0};
    };
    ASSERT_EQ(WaitForView(farEdges()), "") << "the right and bottom edges";

    const QSize wider = ClientSize() + QSize(200, 100);
    ASSERT_TRUE(Desktop->Run(QStringLiteral("xdotool"),
                             {QStringLiteral("windowsize"), Window, QString::number(wider.width()),
                              QString::number(wider.height())}));
    ASSERT_TRUE(PollUntil([&] { return ReadGeometry() && ClientSize() == wider; }))
        << "the window was not resized; it is " << ClientSize().width() << "x"
        << ClientSize().height();
    const TShown resized = farEdges();
    ASSERT_EQ(WaitForView(resized), "") << "the uncovered strips show the picture";

    // One notch up: the same left edge, the top up by whatever a notch scrolls here, less
    // than two rows of squares.
    ASSERT_TRUE(Wheel({300, 200}, 1));
    double top = resized.Top;
    EXPECT_EQ(WaitFor([&](const QImage& client) {
                  for (int up = 1; up < 4 * Square; ++up) {
                      top = resized.Top - up / 2.0;
                      if (ViewMismatch(client, {2, resized.Left, top}).isEmpty()) {
                          return QString();
                      }
                  }
                  return QStringLiteral("not scrolled up alone: ") +
                         ViewMismatch(client, {2, resized.Left, resized.Top});
              }),
              "");
}

// On a screen scaled by 1.25 the paint area starts at 173.75 screen pixels and each area
// pixel is 1.25 screen pixels; a fitted 40 x 30 picture is at 1140 %, each picture pixel
// 14.25 screen pixels across, its edges at every fraction of a screen pixel. A click on the
// last screen pixel of a picture pixel keeps that one, a click on the first the next.
class ScaledViewTest : public ProgramTest {
protected:
    QString ScaleFactor() const override { return QStringLiteral("1.25"); }
    static constexpr double kScale = 1.25;
    QTemporaryDir Pictures;
};

TEST_F(ScaledViewTest, ZoomedClicksKeepThePicturePixelUnderThePointer) {
    // Grey noise: neighbouring pixels differ, so every pixel's edge shows.
    QImage noise(40, 30, QImage::Format_Grayscale8);
    std::mt19937 random(20);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.scanLine(y)[x] = static_cast<uchar>(random() % 256);
        }
    }
    const QString picture = Pictures.filePath(QStringLiteral("noise.jpg"));
    ASSERT_TRUE(noise.save(picture, "JPG", 95));
    ASSERT_TRUE(StartProgram(picture));
    ASSERT_TRUE(Desktop->Keys({QStringLiteral("ctrl+f")}));
    const double zoom = 342.0 / 30;
    const double left = 139 * kScale;
    // The middles of two rows of picture pixels, in client pixels.
    const int rows[] = {int((8 + 14.5 * zoom) * kScale), int((8 + 16.5 * zoom) * kScale)};
    const int pictureEnd = int(left + 40 * zoom * kScale);
    std::vector<int> edges;
    ASSERT_EQ(
        WaitFor([&](const QImage& client) {
            const QRgb window = client.pixel(kBesideControls);
            if (client.pixel(pictureEnd + 3, rows[0]) != window ||
                client.pixel(pictureEnd - 3, rows[0]) == window) {
                return QStringLiteral("not fitted: the picture does not end at %1").arg(pictureEnd);
            }
            edges.clear();
            for (int x = int(left) + 3; x < pictureEnd - 3; ++x) {
                if (client.pixel(x, rows[0]) != client.pixel(x - 1, rows[0]) ||
                    client.pixel(x, rows[1]) != client.pixel(x - 1, rows[1])) {
                    edges.push_back(x);
                }
            }
            return edges.size() >= 30 ? QString() : QStringLiteral("%1 edges").arg(edges.size());
        }),
        "");

    // Along the first row, a click just left of each edge; along the second, just right.
    // Each picture pixel between two edges then has its dot, in its middle; one that a click
    // missed has none.
    // A click as xdotool makes it, the button held a moment; two of them in a row are too
    // far apart to make a double click.
    QStringList clicks;
    for (const int edge : edges) {
        for (const QPoint at : {QPoint(edge - 1, rows[0]), QPoint(edge, rows[1])}) {
            const QPoint screen = ScreenOfClient(at);
            clicks << QStringLiteral("mousemove") << QString::number(screen.x())
                   << QString::number(screen.y()) << QStringLiteral("click") << QStringLiteral("1");
        }
    }
    ASSERT_TRUE(Desktop->Run(QStringLiteral("xdotool"), clicks, 30000));
    EXPECT_EQ(WaitFor([&](const QImage& client) {
                  for (std::size_t i = 0; i < edges.size(); ++i) {
                      for (int side = 0; side < 2; ++side) {
                          // The pixel left of edge i along the first row, right of it along
                          // the second.
                          const int from =
                              side == 0 ? (i == 0 ? int(left) : edges[i - 1]) : edges[i];
                          const int to = side == 0
                                             ? edges[i]
                                             : (i + 1 < edges.size() ? edges[i + 1] : pictureEnd);
                          bool red = false;
                          for (int x = from; x < to && !red; ++x) {
                              for (int dy = -5; dy <= 5 && !red; ++dy) {
                                  red = (client.pixel(x, rows[side] + dy) | 0xFF000000u) ==
                                        overlay_model::kRed;
                              }
                          }
                          if (!red) {
                              return QStringLiteral("no dot between %1 and %2 along row %3")
                                  .arg(from)
                                  .arg(to)
                                  .arg(rows[side]);
                          }
                      }
                  }
                  return QString();
              }),
              "");
}

} // namespace
