// Outlines, bevelled boxes, rounded frames and ellipses, drawn with the 2D
// commands; positions are relative to the draw area, colours 0x00BBGGRR.
#pragma once

void DrawRectOutline(double x1, double y1, double x2, double y2, double colour);
void DrawTriangleOutline(double x1, double y1, double x2, double y2, double x3, double y3,
                         double colour);
// Filled, lit from the top left: the top and left edges light, the right and
// bottom dark. A darker light colour gives a sunken box.
void DrawBevelBox(double x1, double y1, double x2, double y2, double light, double dark,
                  double fill);
// The frame of a button: corners cut by two pixels, bridged by one diagonal
// pixel; nothing is filled.
void DrawRoundedFrame(double x1, double y1, double x2, double y2, double light, double dark);
// Midpoint ellipse; points on the axes are plotted twice.
void DrawEllipseOutline(double cx, double cy, double rx, double ry, double colour);
// The ellipse inside the box (x, y, w, h), one line per row.
void DrawFilledEllipse(double x, double y, double w, double h, double colour);
