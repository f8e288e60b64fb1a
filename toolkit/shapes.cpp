/*
 * Builds outlines, bevelled boxes, rounded frames and ellipses only from PLOTLINE, PLOTPIXEL and
 * FILLBOX calls, and keeps no state between calls. Where strokes share a pixel, the later call
 * sets its colour. The ellipse outline is a two-region midpoint walk over one quadrant, mirrored
 * four ways. The filled ellipse draws one horizontal line per row from the circle equation. Both
 * ellipse routines draw nothing for a radius that DrawableRadius rejects.
 */
#include "toolkit/shapes.h"

#include <cmath>

#include "frame/truncate.h"
#include "graphics2d/draw_commands.h"
#include "runtime/math_commands.h"

void DrawRectOutline(double x1, double y1, double x2, double y2, double colour) {
    PLOTLINE(x1, y1, x2, y1, colour);
    PLOTLINE(x2, y1, x2, y2, colour);
    PLOTLINE(x2, y2, x1, y2, colour);
    PLOTLINE(x1, y2, x1, y1, colour);
}

void DrawTriangleOutline(double x1, double y1, double x2, double y2, double x3, double y3,
                         double colour) {
    PLOTLINE(x1, y1, x2, y2, colour);
    PLOTLINE(x2, y2, x3, y3, colour);
    PLOTLINE(x3, y3, x1, y1, colour);
}

void DrawBevelBox(double x1, double y1, double x2, double y2, double light, double dark,
                  double fill) {
    FILLBOX(x1, y1, x2 - x1, y2 - y1, fill);
    // Later lines win the corners: top right dark, bottom left light.
    PLOTLINE(x1, y1, x2, y1, light);
    PLOTLINE(x2, y1, x2, y2, dark);
    PLOTLINE(x2, y2, x1, y2, dark);
    PLOTLINE(x1, y2, x1, y1, light);
}

void DrawRoundedFrame(double x1, double y1, double x2, double y2, double light, double dark) {
    // Each edge stops two pixels short of its corners and a single pixel bridges the gap: for x1 =
    // 0 and x2 = 20 the top edge runs from 2 to 18, and (1, y1 + 1) links it to the left edge,
    // which starts at y1 + 2.
    PLOTLINE(x1 + 2, y1, x2 - 2, y1, light);
    PLOTLINE(x1, y1 + 2, x1, y2 - 2, light);
    PLOTLINE(x2, y1 + 2, x2, y2 - 2, dark);
    PLOTLINE(x1 + 2, y2, x2 - 2, y2, dark);
    PLOTPIXEL(x1 + 1, y1 + 1, light);
    PLOTPIXEL(x1 + 1, y2 - 1, light);
    PLOTPIXEL(x2 - 1, y1 + 1, dark);
    PLOTPIXEL(x2 - 1, y2 - 1, dark);
}

namespace {
// Radii past the range of screen coordinates draw nothing: the loops step one
// pixel at a time and could not reach the end of such a curve (nor of an
// infinite one) while the program waits.
bool DrawableRadius(double r) {
    // 2147483648 is 2^31, and a NaN fails the comparison, so it is rejected as well.
    return std::fabs(r) < 2147483648.0;
}

void PlotFourPoints(double cx, double cy, double x, double y, double colour) {
    const double points[4][2] = {
        {cx + x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y}, {cx - x, cy + y}};
    for (const auto& p : points) PLOTPIXEL(TruncateToInt(p[0]), TruncateToInt(p[1]), colour);
}
}  // namespace

void DrawEllipseOutline(double cx, double cy, double rx, double ry, double colour) {
    if (!DrawableRadius(rx) || !DrawableRadius(ry)) return;
    double a2 = rx * rx, b2 = ry * ry;
    double twoA2 = 2 * a2, twoB2 = 2 * b2;
    double x = 0, y = ry, dx = 0, dy = twoA2 * ry;
    // Region 1 runs while dy (2a²y) exceeds dx (2b²x). For rx = ry = 2 it plots (0,2), (1,2) and
    // (2,1); region 2 then adds (2,0).
    double p1 = b2 - a2 * ry + 0.25 * a2 + 0.5;
    PlotFourPoints(cx, cy, x, y, colour);
    // When ry is 0 or negative, dy is not positive and y is not above 0, so both regions are
    // skipped and only the points at (cx, cy ± ry) are drawn.
    if (dy > 0) {
        do {
            x += 1;
            dx += twoB2;
            if (p1 < 0) {
                p1 += b2 + dx;
            } else {
                y -= 1;
                dy -= twoA2;
                p1 += b2 + dx - dy;
            }
            PlotFourPoints(cx, cy, x, y, colour);
        } while (dy > dx);
    }
    double xh = x + 0.5;
    // This is the ellipse function b²(x+½)² + a²(y−1)² − a²b² taken at the midpoint below the last
    // point, plus 0.5. Each step lowers y and moves x right only while that midpoint lies inside.
    double p2 = b2 * xh * xh + a2 * (y - 1) * (y - 1) - a2 * b2 + 0.5;
    while (y > 0) {
        y -= 1;
        dy -= twoA2;
        if (p2 < 0) {
            x += 1;
            dx += twoB2;
            p2 += a2 + dx - dy;
        } else {
            p2 += a2 - dy;
        }
        PlotFourPoints(cx, cy, x, y, colour);
    }
}

void DrawFilledEllipse(double x, double y, double w, double h, double colour) {
    double rx = w / 2, ry = h / 2;
    double cx = x + rx;
    // The test rejects both a negative height and a NaN height.
    if (!(ry >= 0) || !DrawableRadius(rx) || !DrawableRadius(ry)) return;
    // Rows fall at y, y + 1, and so on. For w = 4 and h = 2 the middle row runs from x to x + 4,
    // and the rows above and below it are single points at cx.
    for (double u = -ry; u <= ry; u += 1) {
        // A box of no height is one row across its whole width.
        double hw = ry == 0 ? rx : SQUAREROOT(ry * ry - u * u) * rx / ry;
        double row = y + ry + u;
        PLOTLINE(TruncateToInt(cx - hw), TruncateToInt(row), TruncateToInt(cx + hw),
                 TruncateToInt(row), colour);
    }
}
