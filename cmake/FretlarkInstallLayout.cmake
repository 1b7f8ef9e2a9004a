# Chooses, when `cmake --install` runs, where each kind of file goes. Rules
# that install our files use these install-time variables as destinations,
# relative to CMAKE_INSTALL_PREFIX (escape them: DESTINATION "\${...}"):
#
#   FRETLARK_INSTALL_VST3_DIR         VST3 bundles
#   FRETLARK_INSTALL_LV2_DIR          LV2 bundles
#   FRETLARK_INSTALL_BIN_DIR          programs
#   FRETLARK_INSTALL_APPLICATIONS_DIR desktop entries
#   FRETLARK_INSTALL_ICON_DIR         the 256 x 256 application icon
#   FRETLARK_INSTALL_VST3_PRESET_DIR  the vendor's VST3 presets for the plug-in
#   FRETLARK_INSTALL_DOC_DIR          the licence and the third-party notices
#
# With no prefix given, neither when configuring nor to `cmake --install
# --prefix`, everything goes to the user's own folders, found from HOME when
# installing: the prefix becomes HOME, and the folders are ~/.vst3, ~/.lv2,
# ~/.local/bin and ~/.local/share. With a prefix, the system layout under it:
# lib/vst3, lib/lv2, bin and share.
#
# This file must be included before any install rule, so that its code runs
# first in the install script.

# Only the first configure of a build folder (the one before a cache file
# exists) tells CMake's own default prefix from a given one. The default is
# remembered, and the prefix counts as given while it differs from it. In a
# folder configured before these rules existed, CMake's default on Unix
# stands in.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(FRETLARK_DEFAULT_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "The prefix CMake chose by itself")
elseif(NOT DEFINED FRETLARK_DEFAULT_INSTALL_PREFIX)
    if(EXISTS "${CMAKE_BINARY_DIR}/CMakeCache.txt")
        set(FRETLARK_DEFAULT_INSTALL_PREFIX "/usr/local" CACHE INTERNAL "The prefix CMake chose by itself")
    else()
        set(FRETLARK_DEFAULT_INSTALL_PREFIX "" CACHE INTERNAL "The prefix CMake chose by itself")
    endif()
endif()
if(CMAKE_INSTALL_PREFIX STREQUAL FRETLARK_DEFAULT_INSTALL_PREFIX)
    set(fretlark_configured_prefix_given FALSE)
else()
    set(fretlark_configured_prefix_given TRUE)
endif()

# The names the plug-in shows hosts and desktops, and that the folders use.
set(FRETLARK_VENDOR "Brindlecot Audio")
set(FRETLARK_PRODUCT "Fretlark")
set(FRETLARK_APP_ID "audio.brindlecot.fretlark")
set(FRETLARK_DOC_FOLDER "fretlark")

# `cmake --install --prefix` hands the install script its prefix as a cache
# entry; without it, the script sets a plain variable to the configured prefix.
install(CODE "
    if(NOT DEFINED CACHE{CMAKE_INSTALL_PREFIX} AND NOT ${fretlark_configured_prefix_given})
        if(NOT DEFINED ENV{HOME} OR \"\$ENV{HOME}\" STREQUAL \"\")
            message(FATAL_ERROR \"No HOME to install into: give a prefix with --prefix\")
        endif()
        set(CMAKE_INSTALL_PREFIX \"\$ENV{HOME}\")
        set(FRETLARK_INSTALL_VST3_DIR \".vst3\")
        set(FRETLARK_INSTALL_LV2_DIR \".lv2\")
        set(FRETLARK_INSTALL_BIN_DIR \".local/bin\")
        set(FRETLARK_INSTALL_VST3_PRESET_DIR \".vst3/presets/${FRETLARK_VENDOR}/${FRETLARK_PRODUCT}\")
        set(fretlark_share \".local/share\")
        message(STATUS \"Installing for this user, in \${CMAKE_INSTALL_PREFIX}\")
    else()
        set(FRETLARK_INSTALL_VST3_DIR \"lib/vst3\")
        set(FRETLARK_INSTALL_LV2_DIR \"lib/lv2\")
        set(FRETLARK_INSTALL_BIN_DIR \"bin\")
        set(FRETLARK_INSTALL_VST3_PRESET_DIR \"share/vst3/presets/${FRETLARK_VENDOR}/${FRETLARK_PRODUCT}\")
        set(fretlark_share \"share\")
        message(STATUS \"Installing under the prefix \${CMAKE_INSTALL_PREFIX}\")
    endif()
    set(FRETLARK_INSTALL_APPLICATIONS_DIR \"\${fretlark_share}/applications\")
    set(FRETLARK_INSTALL_ICON_DIR \"\${fretlark_share}/icons/hicolor/256x256/apps\")
    set(FRETLARK_INSTALL_DOC_DIR \"\${fretlark_share}/doc/${FRETLARK_DOC_FOLDER}\")
")
