#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <functional>

// Off-screen rendering and the few pixel measurements the editor tests need.
namespace pixels
{
    // The component and its children as the framework paints them, at scale 1,
    // on a transparent image (what is left unpainted stays transparent).
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    // A transparent ARGB image of the given size with `paint` drawn into it.
    inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    // Largest difference of any channel, alpha included.
    inline int distance (juce::Colour a, juce::Colour b)
    {
        const int d[] = { a.getRed() - b.getRed(), a.getGreen() - b.getGreen(),
                          a.getBlue() - b.getBlue(), a.getAlpha() - b.getAlpha() };
        int largest = 0;
        for (auto v : d)
            largest = std::max (largest, std::abs (v));
        return largest;
    }

    // An opaque mix: `amount` of `top` over `bottom`.
    inline juce::Colour over (juce::Colour bottom, juce::Colour top, float amount)
    {
        return bottom.interpolatedWith (top, amount);
    }

    inline bool sameIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (distance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                    return false;
        return true;
    }

    inline int countIn (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++count;
        return count;
    }

    // Centre of the pixels that pass `test`, in pixel-centre coordinates; (-1, -1) when none do.
    inline juce::Point<float> centroidOf (const juce::Image& image, juce::Rectangle<int> area,
                                          const std::function<bool (juce::Colour)>& test)
    {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
        if (n == 0)
            return { -1.0f, -1.0f };
        return { (float) (sx / n), (float) (sy / n) };
    }

    inline bool nearWhite (juce::Colour c)
    {
        return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235;
    }
}
