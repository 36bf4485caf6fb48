#pragma once

// The geometry and state choices of the image button, apart from any drawing so that they can be
// checked without a display.

// A rectangle in pixels, right and bottom exclusive.
struct ButtonRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ButtonRect&) const = default;
};

// Where the image goes and what is left for the caption.
struct ImagePlacement
{
    int x = 0;
    int y = 0;
    ButtonRect caption;
    bool operator==(const ImagePlacement&) const = default;
};

enum ButtonImageAlign
{
    kImageLeft = 0,
    kImageAbove = 1,
    kImageRight = 2
};

// Places an image of imageWidth x imageHeight in the item rectangle for the alignment; `shift` is
// the pressed offset, applied when the button is pressed and not in check-box mode.
ImagePlacement PlaceButtonImage(int alignment, bool hasCaption, const ButtonRect& item, int imageWidth,
                                int imageHeight, int marginX, int marginY, bool shift, int offsetX,
                                int offsetY);

// True when the "out" image is the one to draw: not pressed, and either in check-box mode or not
// hovered, and an "out" image exists.
bool UsesOutImage(bool pressed, bool checkBoxMode, bool mouseOver, bool hasOutImage);

// The colour pair a paint uses: hovered or pressed, else focused, else normal.
enum ButtonColourState
{
    kColoursIn = 0,
    kColoursOut = 1,
    kColoursFocus = 2
};
ButtonColourState ChooseButtonColours(bool mouseOver, bool pressed, bool focused);
