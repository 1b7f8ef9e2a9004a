# Installs a copy of the built bundles into HOME's ~/.lv2 and ~/.vst3, as the
# README tells users to, but with the LV2's name changed, as an older install
# would differ. Usage: cmake -DHOME=... -DVST3=bundle -DLV2=bundle -P InstallACopy.cmake
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}/.lv2" "${HOME}/.vst3")
file(COPY "${VST3}" DESTINATION "${HOME}/.vst3")
file(COPY "${LV2}" DESTINATION "${HOME}/.lv2")

get_filename_component(lv2_name "${LV2}" NAME)
file(GLOB descriptions "${HOME}/.lv2/${lv2_name}/*.ttl")
set(renamed FALSE)
foreach(description IN LISTS descriptions)
    file(READ "${description}" text)
    string(REPLACE "doap:name \"Fretlark\"" "doap:name \"Fretlark (installed copy)\"" changed "${text}")
    if(NOT changed STREQUAL text)
        file(WRITE "${description}" "${changed}")
        set(renamed TRUE)
    endif()
endforeach()
if(NOT renamed)
    message(FATAL_ERROR "the copy in ${HOME}/.lv2 has no doap:name \"Fretlark\" to change")
endif()
