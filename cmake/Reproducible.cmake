# The same source gives the same binaries, wherever it is built: the folders
# the compiler sees (in file names kept for assertions and leak reports, in
# debug information, and so in the build ID) are written as fixed names. The
# time the framework records at compile time comes from SOURCE_DATE_EPOCH,
# which scripts/build.sh and scripts/package.sh set to the last commit's time.
#
# Called once the framework's folder is known (cmake/Dependencies.cmake).
function(lumodrave_map_build_paths)
    # The one file of the framework that records the time (__DATE__, __TIME__)
    # compiles again whenever a configuration sees another SOURCE_DATE_EPOCH;
    # the stamp is written only when that changes.
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/source-date-epoch.txt" CONTENT "$ENV{SOURCE_DATE_EPOCH}\n")
    set_source_files_properties("${LUMODRAVE_JUCE_DIR}/modules/juce_core/juce_core_CompilationTime.cpp"
        PROPERTIES OBJECT_DEPENDS "${PROJECT_BINARY_DIR}/source-date-epoch.txt")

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
