#pragma once

#include <juce_graphics/juce_graphics.h>

// The eight colours every part of Fretlark's window is drawn with.
namespace palette
{
inline const juce::Colour background { 0xff10101b };
inline const juce::Colour panel { 0xff1a1a2c };
inline const juce::Colour outline { 0xff35354f };
inline const juce::Colour ink { 0xffeeeaf7 };
inline const juce::Colour mutedInk { 0xffa19bb7 };
inline const juce::Colour mint { 0xffa9ffd1 };
inline const juce::Colour violet { 0xffa08bff };
inline const juce::Colour coral { 0xffff9a91 };
} // namespace palette
