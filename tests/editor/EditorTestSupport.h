#pragma once

#include "MessagePump.h"
#include "QuillonEditorInspector.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
using P = QuillonProcessor;

using fretlark::test::pumpMessages;

// A mouse event at a point in the component's own coordinates.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             clicks,
             false };
}

inline juce::RangedAudioParameter& parameterOf (P& processor, P::Parameter parameter)
{
    return *processor.parameters.getParameter (P::id (parameter));
}

inline float plainValueOf (P& processor, P::Parameter parameter)
{
    return processor.parameters.getRawParameterValue (P::id (parameter))->load();
}

// The message box on the desktop, if one has come up.
inline juce::AlertWindow* openAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

// Clicks the open message box's button with the text; false if there is none.
inline bool answerAlert (const juce::String& buttonText)
{
    if (auto* alert = openAlertWindow())
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
            {
                button->triggerClick();
                pumpMessages();
                return true;
            }
    return false;
}

inline void dismiss (juce::AlertWindow& alert)
{
    alert.exitModalState (0);
    pumpMessages();
}

// Keeps a picture of the component as drawn in editor-snapshots/, for a person
// to look at, and gives it.
inline juce::Image keepSnapshot (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds());
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("editor-snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    return image;
}

// A processor with its editor, shown on the desktop as a host would show it.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    ~EditorTest() override
    {
        editor.reset();
        pumpMessages (10);
    }

    void setPlain (P::Parameter parameter, float value) { processor->set (parameter, value); }

    std::unique_ptr<P> processor = std::make_unique<P>();
    std::unique_ptr<QuillonEditor> editor = std::make_unique<QuillonEditor> (*processor);
    QuillonEditorInspector inspect { *editor };
};
} // namespace editortest
