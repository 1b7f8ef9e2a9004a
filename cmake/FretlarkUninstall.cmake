# Removes the files listed in an install manifest, then the folders that only
# the install made and that are now empty: the plug-in bundles with what is
# inside them, the vendor's preset folders and our documentation folder.
# Other folders (~/.vst3, bin, share/applications, ...) stay, as they may hold
# other programs' files. As for the install, a DESTDIR in the environment goes
# before every path.
#
#   cmake -DMANIFEST=build/install_manifest.txt -DPRODUCT=Fretlark \
#         -DVENDOR="Brindlecot Audio" -DDOC_FOLDER=fretlark -P cmake/FretlarkUninstall.cmake

foreach(required MANIFEST PRODUCT VENDOR DOC_FOLDER)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "FretlarkUninstall.cmake needs -D${required}=...")
    endif()
endforeach()
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: there is no ${MANIFEST}, so nothing was installed from this build folder")
endif()

file(STRINGS "${MANIFEST}" files)
set(folders "")
list(TRANSFORM files PREPEND "$ENV{DESTDIR}")
foreach(file IN LISTS files)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing ${file}")
        file(REMOVE "${file}")
    endif()

    get_filename_component(folder "${file}" DIRECTORY)
    while(folder MATCHES "/${PRODUCT}\\.(vst3|lv2)(/|$)" OR folder MATCHES "/presets/${VENDOR}(/${PRODUCT})?$"
          OR folder MATCHES "/share/doc/${DOC_FOLDER}(/|$)")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()

# Deepest first, so that a bundle is empty by the time its turn comes.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(IS_DIRECTORY "${folder}" AND left STREQUAL "")
        message(STATUS "Removing ${folder}")
        file(REMOVE_RECURSE "${folder}")
    endif()
endforeach()
