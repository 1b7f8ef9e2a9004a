# A library's headers are included by the library's name
# ("fretlark/engine/Engine.h"), the library's own files too, so a name says
# where a header comes from and every file reaches a header by the same path.
# The headers stay beside their sources: the library's build folder gets an
# include folder in which the name is a link to the source folder. The source
# folder itself is on nobody's include path, so a flat "Engine.h" does not
# compile outside the library. Nothing installs or exports these static
# libraries, so the folder is given for the build tree only.
#   fretlark_library_headers(TARGET NAME)   e.g. (quillon_engine fretlark/engine)
function(fretlark_library_headers target name)
    set(root "${CMAKE_CURRENT_BINARY_DIR}/include")
    set(link "${root}/${name}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    # What an earlier configure made: the link (removed as a link, never
    # followed), or a copy where no link could be made.
    if(IS_SYMLINK "${link}")
        file(REMOVE "${link}")
    elseif(EXISTS "${link}")
        file(REMOVE_RECURSE "${link}")
    endif()
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${link}" RESULT linked SYMBOLIC)
    if(NOT linked STREQUAL "0")
        # Where links cannot be made: a copy of the headers, made again by a
        # configure whenever one of them changes.
        file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.inc")
        file(COPY ${headers} DESTINATION "${link}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
    endif()
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}>")
endfunction()
