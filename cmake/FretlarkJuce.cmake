# Makes JUCE 8 available, in this order of preference:
#   1. a JUCE 8 source tree named by FRETLARK_JUCE_DIR (cache variable, or the
#      environment variable of the same name);
#   2. an installed JUCE 8 CMake package;
#   3. Debian's juce 8 source package, fetched into the user's cache folder by
#      scripts/fetch-juce.
# Whichever it is must carry our patches (scripts/patch-juce).

set(FRETLARK_JUCE_DIR "$ENV{FRETLARK_JUCE_DIR}" CACHE PATH "A JUCE 8 source tree to build with (empty: find or fetch one)")

# The framework configures its juceaide helper in a build folder of its own,
# which keeps the tree it was made from; a new tree (another patch set, or
# another FRETLARK_JUCE_DIR) needs it made afresh.
function(fretlark_forget_other_juce_tree tree)
    set(cache "${CMAKE_BINARY_DIR}/juce/tools/CMakeCache.txt")
    get_filename_component(tree "${tree}" ABSOLUTE)
    if(EXISTS "${cache}")
        file(STRINGS "${cache}" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
        if(NOT home STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${tree}")
            message(STATUS "Fretlark: the JUCE tree changed; juceaide is configured again")
            file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce/tools")
        endif()
    endif()
endfunction()

function(fretlark_check_juce_tree tree)
    if(NOT EXISTS "${tree}/CMakeLists.txt")
        message(FATAL_ERROR "No JUCE tree at '${tree}': it has no CMakeLists.txt")
    endif()
    file(STRINGS "${tree}/CMakeLists.txt" juce_project_line REGEX "project\\(JUCE VERSION [0-9.]+")
    string(REGEX MATCH "VERSION ([0-9]+)\\.([0-9.]+)" juce_version "${juce_project_line}")
    if(NOT CMAKE_MATCH_1 STREQUAL "8")
        message(FATAL_ERROR "The JUCE tree at '${tree}' is not JUCE 8 (${juce_version})")
    endif()
    message(STATUS "Fretlark: JUCE ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} from ${tree}")
endfunction()

# Our fixes to the framework (scripts/juce-patches) are part of what the
# plug-in is: without them it builds, and then allocates on the audio thread,
# hides its parameters from LV2 hosts and more. A tree without them is
# refused, with the command that patches it.
function(fretlark_require_our_patches tree what instead)
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/patch-juce" --check "${tree}"
        RESULT_VARIABLE unpatched
        OUTPUT_QUIET ERROR_QUIET)
    if(NOT unpatched EQUAL 0)
        message(FATAL_ERROR
            "${what} at '${tree}' lacks Fretlark's fixes to the framework (scripts/juce-patches). ${instead}")
    endif()
endfunction()

if(FRETLARK_JUCE_DIR)
    fretlark_check_juce_tree("${FRETLARK_JUCE_DIR}")
    fretlark_require_our_patches("${FRETLARK_JUCE_DIR}" "The JUCE tree"
        "Patch it with scripts/patch-juce '${FRETLARK_JUCE_DIR}' (it edits the tree in place), or leave \
FRETLARK_JUCE_DIR unset, so that scripts/fetch-juce provides a patched copy of Debian's JUCE 8.")
    fretlark_forget_other_juce_tree("${FRETLARK_JUCE_DIR}")
    add_subdirectory("${FRETLARK_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 8 CONFIG QUIET)
    if(JUCE_FOUND)
        message(STATUS "Fretlark: installed JUCE ${JUCE_VERSION} package")
        get_filename_component(installed_juce_tree "${JUCE_MODULES_DIR}" DIRECTORY)
        fretlark_require_our_patches("${installed_juce_tree}" "The installed JUCE ${JUCE_VERSION} package"
            "Configure with -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON, so that scripts/fetch-juce provides a patched \
copy of Debian's JUCE 8, or with -DFRETLARK_JUCE_DIR set to a tree patched by scripts/patch-juce.")
    else()
        execute_process(
            COMMAND "${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-juce"
            OUTPUT_VARIABLE fetched_juce_tree
            OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE fetch_result)
        if(NOT fetch_result EQUAL 0)
            message(FATAL_ERROR "Could not fetch JUCE 8: set FRETLARK_JUCE_DIR to a JUCE 8 tree")
        endif()
        fretlark_check_juce_tree("${fetched_juce_tree}")
        fretlark_require_our_patches("${fetched_juce_tree}" "The fetched JUCE tree"
            "Remove that folder, and scripts/fetch-juce patches a fresh copy at the next configure.")
        fretlark_forget_other_juce_tree("${fetched_juce_tree}")
        add_subdirectory("${fetched_juce_tree}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    endif()
endif()
