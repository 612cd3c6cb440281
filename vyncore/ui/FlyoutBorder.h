// The frame of a flyout, drawn from a border image of the UI folder ("FlyoutBorder.png" unless the page's
// body names another in its "flyoutBorderImage" style property).
//
// The image's top row and left column hold guide pixels (opaque, red, green and blue 0): the first 12 of
// the top row give the columns X0..X11, the first 12 of the left column the rows Y0..Y11. They cut the
// image into the frame (corners, edges of four pieces each, a centre) and, outside it, a connector for
// each side (start, middle, end) that reaches from the frame to the anchor. The distances X1−X0−1,
// X11−X10−1, Y1−Y0−1 and Y11−Y10−1 are the frame's outer allowances (a shadow, say): the frame is aligned
// to the anchor without them.
#pragma once

#include "platform/Window.h"
#include "ui/DibBitmap.h"

#include <memory>

struct FlyoutBorderImage {
    DibBitmap bitmap;
    int x[12] = {};
    int y[12] = {};

    int AllowanceLeft() const { return x[1] - x[0] - 1; }
    int AllowanceRight() const { return x[11] - x[10] - 1; }
    int AllowanceTop() const { return y[1] - y[0] - 1; }
    int AllowanceBottom() const { return y[11] - y[10] - 1; }
    // The piece's rectangle in the image (right and bottom exclusive): 0–11 the connectors (top 0–2,
    // left 3–5, bottom 6–8, right 9–11: start, middle, end), 12–19 the outer edge pieces, 20–23 the
    // corners, 24–31 the inner edge pieces, 32 the centre.
    platform::Rect Piece(int index) const;
    // How far the connector of a placement code reaches out of the frame (0 for code 0).
    int ConnectorThickness(int code) const;
};

// Loads the image file and finds its guides; null (with a log line) when it cannot be read or has fewer
// than 12 guides on either side.
std::unique_ptr<FlyoutBorderImage> LoadFlyoutBorderImage(platform::WStringView path);
// The border image of the UI folder by name, kept once loaded; a refused image is not kept (tried again
// next time).
const FlyoutBorderImage* GetFlyoutBorderImage(platform::WStringView name);

// Draws the frame of a width × height flyout placed with the code into the target: first the connector
// (codes 1–8, spanning the anchor's width or height, on the side facing the anchor), then the corners,
// edges and centre around it, all blended with their alpha times the constant alpha (0–255).
void DrawFlyoutBorder(const FlyoutBorderImage& image, int width, int height, const platform::Rect& anchor,
                      cairo_t* target, int code, int alpha = 255);
