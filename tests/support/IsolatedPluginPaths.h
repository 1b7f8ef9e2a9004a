#pragma once

// Keeps a test that loads plug-ins away from whatever the user installed: a
// copy of ours in ~/.lv2 would otherwise hide the bundle under test, since a
// host takes the first bundle that declares a plug-in's URI. While it lives,
// the process has an empty home folder of its own (HOME and the XDG folders
// inside it) and plug-in search paths that hold only the given folders
// (LV2_PATH, and VST3_PATH for hosts that read it).

#include <string>

namespace fretlark::test
{
class IsolatedPluginPaths
{
public:
    IsolatedPluginPaths (const std::string& vst3Folder, const std::string& lv2Folder);
    ~IsolatedPluginPaths();

    IsolatedPluginPaths (const IsolatedPluginPaths&) = delete;
    IsolatedPluginPaths& operator= (const IsolatedPluginPaths&) = delete;

    const std::string& home() const { return homeFolder; }

private:
    std::string homeFolder;
};
} // namespace fretlark::test
