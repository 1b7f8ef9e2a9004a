/*
 * Creates a uniquely named temporary folder, points the home, XDG and plug-in path variables at it
 * or at the given folders, and deletes the folder with its contents on destruction. Construct it
 * before any code that reads those variables.
 */
#include "IsolatedPluginPaths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fretlark::test
{
IsolatedPluginPaths::IsolatedPluginPaths (const std::string& vst3Folder, const std::string& lv2Folder)
{
    // A folder of this process's own, so runs side by side never share one.
    const auto* temp = std::getenv ("TMPDIR");
    auto pattern = std::string (temp != nullptr && temp[0] != 0 ? temp : "/tmp") + "/fretlark-plugin-home.XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back (0);
    if (mkdtemp (name.data()) == nullptr)
        throw std::runtime_error ("no private home folder could be made from " + pattern);
    homeFolder = name.data();

    setenv ("HOME", homeFolder.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (homeFolder + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (homeFolder + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (homeFolder + "/.cache").c_str(), 1);
    setenv ("LV2_PATH", lv2Folder.c_str(), 1);
    setenv ("VST3_PATH", vst3Folder.c_str(), 1);
}

IsolatedPluginPaths::~IsolatedPluginPaths()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all (homeFolder, ignored);
}
} // namespace fretlark::test
