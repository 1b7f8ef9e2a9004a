# What `cmake --install` puts where (see FretlarkInstallLayout.cmake for the
# destinations), and the `uninstall` target that takes it away again.
#
# VST3 presets: .vstpreset files that the build writes to
# FRETLARK_VST3_PRESET_BUILD_DIR are installed to the vendor's preset folder
# for the plug-in, where VST3 hosts look for them. LV2 presets live inside the
# LV2 bundle and come with it.

foreach(format VST3 LV2)
    install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Fretlark_${format},JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION "\${FRETLARK_INSTALL_${format}_DIR}"
        USE_SOURCE_PERMISSIONS)
endforeach()

install(DIRECTORY "${FRETLARK_VST3_PRESET_BUILD_DIR}/"
    DESTINATION "\${FRETLARK_INSTALL_VST3_PRESET_DIR}"
    OPTIONAL
    FILES_MATCHING PATTERN "*.vstpreset")

install(TARGETS Fretlark_Standalone fretlark-render
    RUNTIME DESTINATION "\${FRETLARK_INSTALL_BIN_DIR}")

# The desktop entry starts the standalone by its installed path, which is
# known only when installing, so the entry is written then.
set(fretlark_desktop_entry "${CMAKE_BINARY_DIR}/install/${FRETLARK_APP_ID}.desktop")
install(CODE "
    set(FRETLARK_STANDALONE \"\${CMAKE_INSTALL_PREFIX}/\${FRETLARK_INSTALL_BIN_DIR}/$<TARGET_FILE_NAME:Fretlark_Standalone>\")
    set(FRETLARK_ICON \"${FRETLARK_APP_ID}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/resources/fretlark.desktop.in\" \"${fretlark_desktop_entry}\" @ONLY)
")
install(FILES "${fretlark_desktop_entry}" DESTINATION "\${FRETLARK_INSTALL_APPLICATIONS_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/resources/fretlarkIcon.png"
    DESTINATION "\${FRETLARK_INSTALL_ICON_DIR}"
    RENAME "${FRETLARK_APP_ID}.png")

# The licence and the third-party notices go with the plug-ins: into the
# documentation folder, and into each bundle, which is often copied alone.
set(fretlark_notices "${CMAKE_SOURCE_DIR}/LICENSE" "${CMAKE_SOURCE_DIR}/docs/THIRD-PARTY-NOTICES.md")
foreach(destination
        "\${FRETLARK_INSTALL_DOC_DIR}"
        "\${FRETLARK_INSTALL_VST3_DIR}/${FRETLARK_PRODUCT}.vst3/Contents/Resources"
        "\${FRETLARK_INSTALL_LV2_DIR}/${FRETLARK_PRODUCT}.lv2")
    install(FILES ${fretlark_notices} DESTINATION "${destination}")
    install(DIRECTORY "${CMAKE_SOURCE_DIR}/docs/licenses" DESTINATION "${destination}")
endforeach()

# Removes what the last install from this build folder put in place (its
# install_manifest.txt), with the bundle and preset folders it made.
add_custom_target(uninstall
    COMMAND "${CMAKE_COMMAND}"
        "-DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt"
        "-DPRODUCT=${FRETLARK_PRODUCT}"
        "-DVENDOR=${FRETLARK_VENDOR}"
        "-DDOC_FOLDER=${FRETLARK_DOC_FOLDER}"
        -P "${CMAKE_CURRENT_LIST_DIR}/FretlarkUninstall.cmake"
    COMMENT "Removing the files that the last install put in place"
    VERBATIM)
