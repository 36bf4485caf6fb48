/*
 * Manages a bitmap's planes, which hold every frame back to back: 16-bit pixels, an optional 8-bit
 * alpha plane and a 32-bit delay per frame. Allocate and CreateAlpha size the planes from width,
 * height and frame count. PointAtFrame must run after any plane is replaced, so that currentPixels
 * and currentAlpha point into the current frame. Animate picks the current frame from elapsed time
 * and the delays. Free(true) drops only the colour table and coder scratch that Save leaves
 * behind.
 */
#include "libs/graphics/Bitmap.h"

#include "libs/graphics/ApiCoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace graphics
{

Bitmap::Bitmap() = default;

Bitmap::~Bitmap() = default;

void Bitmap::Free(bool keepImage)
{
    colorTable.reset();
    colorCount = 0;
    coder.reset();
    coderMarks.reset();
    if (keepImage)
        return;
    pixels.reset();
    alpha.reset();
    delays.reset();
    width = 0;
    height = 0;
    frameCount = 0;
    currentFrame = 0;
    currentPixels = nullptr;
    currentAlpha = nullptr;
    animClock = 0;
    remainingDelay = 0;
    changed = false;
    nameKey = 0;
    containerTag = 0;
    useCount = 0;
}

bool Bitmap::Create(std::uint32_t newWidth, std::int32_t newHeight, std::uint32_t newFrameCount)
{
    return Allocate(newWidth, newHeight, newFrameCount, true);
}

bool Bitmap::CreateUnfilled(std::uint32_t newWidth, std::int32_t newHeight, std::uint32_t newFrameCount)
{
    return Allocate(newWidth, newHeight, newFrameCount, false);
}

bool Bitmap::Allocate(std::uint32_t newWidth, std::int32_t newHeight, std::uint32_t newFrameCount,
                      bool zeroed)
{
    // Freeing first means a failed create leaves an empty bitmap, not the old image.
    Free(false);
    if (newHeight < 0)
        return false;
    // The product is taken in 64 bits, so a 65535 x 65535 frame (4,294,836,225 pixels) cannot wrap
    // before it is checked against the limits.
    const std::uint64_t framePixels = std::uint64_t(newWidth) * std::uint64_t(newHeight);
    const std::uint64_t total = framePixels * newFrameCount;
    // A side of an empty frame is bounded as well: readers walk rows and columns.
    if (framePixels > kMaxFramePixels || total > kMaxTotalPixels || newWidth > kMaxFramePixels ||
        std::uint64_t(newHeight) > kMaxFramePixels || newFrameCount > kMaxTotalPixels)
        return false;
    // The trailing () value-initialises the array to zero; CreateUnfilled leaves the pixels
    // undefined.
    pixels.reset(zeroed ? new (std::nothrow) std::uint16_t[total]()
                        : new (std::nothrow) std::uint16_t[total]);
    delays.reset(new (std::nothrow) std::uint32_t[newFrameCount]());
    if (!pixels || !delays)
    {
        Free(false);
        return false;
    }
    width = newWidth;
    height = newHeight;
    frameCount = newFrameCount;
    // Free reset currentFrame to 0, so the pointers land on frame 0.
    PointAtFrame();
    return true;
}

bool Bitmap::CreateAlpha(std::uint8_t value)
{
    if (!CreateAlphaUnfilled())
        return false;
    std::memset(alpha.get(), value, FramePixels() * frameCount);
    return true;
}

bool Bitmap::CreateAlphaUnfilled()
{
    alpha.reset(new (std::nothrow) std::uint8_t[FramePixels() * frameCount]);
    // The new plane replaces any old one, so the frame pointers are refreshed here even when
    // allocation fails and currentAlpha becomes null.
    PointAtFrame();
    return alpha != nullptr;
}

void Bitmap::DeleteAlpha()
{
    alpha.reset();
    currentAlpha = nullptr;
}

void Bitmap::Clear()
{
    const std::uint64_t total = FramePixels() * frameCount;
    if (pixels)
        std::fill_n(pixels.get(), total, std::uint16_t(0));
    if (alpha)
        std::fill_n(alpha.get(), total, std::uint8_t(0));
    if (delays)
        std::fill_n(delays.get(), frameCount, std::uint32_t(0));
}

void Bitmap::PointAtFrame()
{
    // A bitmap without frames has no current frame: its planes hold nothing to point at.
    const bool hasFrame = currentFrame < frameCount;
    // For example, a 10 x 4 bitmap on frame 2 starts at pixel offset 80.
    const std::uint64_t offset = FramePixels() * currentFrame;
    currentPixels = pixels && hasFrame ? pixels.get() + offset : nullptr;
    currentAlpha = alpha && hasFrame ? alpha.get() + offset : nullptr;
}

void Bitmap::SetFrame(std::uint32_t frame)
{
    // Returning early on the same frame relies on the pointers already being current.
    if (frame >= frameCount || frame == currentFrame)
        return;
    currentFrame = frame;
    PointAtFrame();
}

bool Bitmap::HasTransparency() const
{
    const std::uint64_t n = FramePixels();
    if (!alpha || n == 0 || frameCount == 0)
        return false;
    return std::any_of(alpha.get(), alpha.get() + n, [](std::uint8_t a) { return a < kAlphaOpaque; });
}

bool Bitmap::Animate(std::uint32_t now)
{
    const auto delayOf = [this](std::uint32_t frame)
    { return delays && frame < frameCount ? delays[frame] : 0u; };
    // A zero clock means animation has not started: the first call shows frame 0, takes its delay
    // and reports a change.
    if (animClock == 0)
    {
        if (frameCount > 0)
            SetFrame(0);
        animClock = now;
        remainingDelay = delayOf(0);
        changed = true;
        return true;
    }
    // A frame with no delay holds the animation there.
    if (delayOf(currentFrame) == 0)
    {
        changed = false;
        return false;
    }
    // Unsigned subtraction still gives the right interval when now has wrapped past zero.
    std::uint32_t elapsed = now - animClock;
    std::uint32_t frame = currentFrame;
    // For example, with delays {100, 50}, on frame 0 with 100 left, 130 elapsed uses up frame 0,
    // moves to frame 1 and leaves 20 of its 50.
    while (elapsed != 0)
    {
        if (elapsed < remainingDelay)
        {
            remainingDelay -= elapsed;
            break;
        }
        if (delayOf(frame) == 0)
        {
            remainingDelay = 0;
            break;
        }
        elapsed -= remainingDelay;
        frame = frame + 1 < frameCount ? frame + 1 : 0;
        remainingDelay = delayOf(frame);
    }
    changed = frame != currentFrame;
    if (changed)
        SetFrame(frame);
    animClock = now;
    return changed;
}

void Bitmap::Colorize(std::uint32_t color1, std::uint32_t color2)
{
    const std::uint32_t a1 = color1 >> 24;
    const std::uint32_t r1 = (color1 >> 16) & 0xFF, g1 = (color1 >> 8) & 0xFF, b1 = color1 & 0xFF;
    const std::uint32_t r2 = (color2 >> 16) & 0xFF, g2 = (color2 >> 8) & 0xFF, b2 = color2 & 0xFF;
    const std::uint64_t n = FramePixels();
    // Only the current frame is recoloured.
    if (!currentPixels || n == 0)
        return;
    // Fading needs an alpha plane; one made here starts opaque, as the pixels were.
    if (a1 != 255 && !alpha && !CreateAlpha(kAlphaOpaque))
        return;
    for (std::uint64_t q = 0; q < n; ++q)
    {
        const std::uint32_t p = currentPixels[q];
        // The pixel is split into its 5-6-5 red, green and blue fields.
        const std::uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
        if (a1 != 255)
        {
            const std::uint32_t s = (r5 + g6 + b5) / 3;
            // s is at most (31 + 63 + 31) / 3 = 41, so with a1 = 0 the brightest pixels get t =
            // 255 and their alpha drops to 0.
            const std::uint32_t t = s * (255 - a1) / 41;
            currentAlpha[q] =
                static_cast<std::uint8_t>((255 - std::min<std::uint32_t>(t, 255)) * currentAlpha[q] / 255);
        }
        // The field weights color1 against color2; with r5 = 31 and r1 = 255 the result is 31, so
        // each channel stays within its field width.
        const std::uint32_t r = (r1 * r5 + (31 - r5) * r2) / 255;
        const std::uint32_t g = (g1 * g6 + (63 - g6) * g2) / 255;
        const std::uint32_t b = (b1 * b5 + (31 - b5) * b2) / 255;
        currentPixels[q] = static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
    }
}

std::uint64_t Bitmap::GetMemorySize()
{
    // The coder's scratch is released first, so it is never counted.
    Free(true);
    const std::uint64_t total = FramePixels() * frameCount;
    std::uint64_t size = kRecordSize;
    if (pixels)
        size += 2 * total;
    if (alpha)
        size += total;
    if (delays)
        size += 4 * std::uint64_t(frameCount);
    return size;
}

void DeleteBitmap(Bitmap* bitmap)
{
    if (bitmap == nullptr)
        return;
    bitmap->Free(false);
    delete bitmap;
}

} // namespace graphics
