/*
 * Places a button image inside the item rectangle and works out what room is left for the caption.
 * It also picks which image and which colour set a paint uses. All of it works on plain integers
 * and flags, so no drawing context is needed.
 */
#include "tools/rovenna_wizard/ui/ButtonStLayout.h"

ImagePlacement PlaceButtonImage(int alignment, bool hasCaption, const ButtonRect& item, int imageWidth,
                                int imageHeight, int marginX, int marginY, bool shift, int offsetX,
                                int offsetY)
{
    ImagePlacement placement;
    placement.caption = item;
    // Centring example: an item from 0 to 40 with a 16-wide image gives 0 + (40 - 16) / 2 = 12. An
    // image wider than the item lands left of the item's edge.
    const int centredX = item.left + (item.Width() - imageWidth) / 2;
    const int centredY = item.top + (item.Height() - imageHeight) / 2;
    switch (alignment)
    {
    case kImageAbove:
        placement.x = centredX;
        if (hasCaption)
        {
            placement.y = item.top + marginY;
            placement.caption.top += imageHeight;
        }
        else
        {
            placement.y = centredY;
        }
        break;
    case kImageRight:
        if (hasCaption)
        {
            placement.caption.left = item.left + marginX;
            // The caption stops exactly where the image starts, since both use the same
            // right-margin edge.
            placement.caption.right = item.left + item.Width() - marginX - imageWidth;
            placement.x = item.left + item.Width() - marginX - imageWidth;
            placement.y = centredY;
        }
        else
        {
            placement.x = centredX;
            placement.y = item.top;
        }
        break;
    case kImageLeft:
    default:
        if (hasCaption)
        {
            placement.x = item.left + marginX;
            placement.caption.left += imageWidth + marginX;
        }
        else
        {
            placement.x = centredX;
        }
        placement.y = centredY;
        break;
    }
    // Only the image moves by the offset. The caption rectangle returned is not shifted.
    if (shift)
    {
        placement.x += offsetX;
        placement.y += offsetY;
    }
    return placement;
}

bool UsesOutImage(bool pressed, bool checkBoxMode, bool mouseOver, bool hasOutImage)
{
    // In check-box mode, hovering never switches away from the "out" image. Only pressing does.
    return !pressed && (checkBoxMode || !mouseOver) && hasOutImage;
}

ButtonColourState ChooseButtonColours(bool mouseOver, bool pressed, bool focused)
{
    if (mouseOver || pressed)
    {
        return kColoursIn;
    }
    return focused ? kColoursFocus : kColoursOut;
}
