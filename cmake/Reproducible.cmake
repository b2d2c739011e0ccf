# The same source gives the same binaries, wherever it is built: the folders
# the compiler sees (in file names kept for assertions and leak reports, in
# debug information, and so in the build ID) are written as fixed names. The
# time the framework records at compile time comes from SOURCE_DATE_EPOCH,
# which scripts/build.sh sets to the last commit's time.
#
# Called once the framework's folder is known (cmake/Dependencies.cmake).
function(lumodrave_map_build_paths)
    set(maps "${PROJECT_SOURCE_DIR}=.")
    foreach(folder_and_name "${LUMODRAVE_JUCE_DIR}|juce" "${PROJECT_BINARY_DIR}|build")
        string(REPLACE "|" ";" folder_and_name "${folder_and_name}")
        list(GET folder_and_name 0 folder)
        list(GET folder_and_name 1 name)
        # Folders inside the source tree are already covered by its map.
        string(FIND "${folder}/" "${PROJECT_SOURCE_DIR}/" inside)
        if(NOT inside EQUAL 0)
            list(APPEND maps "${folder}=${name}")
        endif()
    endforeach()
    foreach(map IN LISTS maps)
        add_compile_options("-ffile-prefix-map=${map}")
    endforeach()
endfunction()
