# Locates JUCE 8. Either the user names a checkout with -DLUMODRAVE_JUCE_DIR=...,
# or we fetch Debian's JUCE source package into third_party/ (once; later runs
# reuse the cache, and bring our patches in patches/juce/ into it).
set(LUMODRAVE_JUCE_DIR "" CACHE PATH "A JUCE 8 source tree to build against (empty: fetch Debian's source package)")

file(GLOB juce_patches CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/patches/juce/*.patch")
# A changed patch set configures again, which brings it into the fetched tree.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${juce_patches})

string(FIND "${LUMODRAVE_JUCE_DIR}" "${PROJECT_SOURCE_DIR}/third_party/" fetched_prefix)
if(NOT LUMODRAVE_JUCE_DIR OR fetched_prefix EQUAL 0)
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh"
        OUTPUT_VARIABLE fetch_output
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "Fetching JUCE failed; run scripts/setup.sh, or pass -DLUMODRAVE_JUCE_DIR=<JUCE 8 checkout>")
    endif()
    string(STRIP "${fetch_output}" fetch_output)
    string(REGEX REPLACE ".*\n" "" fetched_dir "${fetch_output}")
    set(LUMODRAVE_JUCE_DIR "${fetched_dir}" CACHE PATH "A JUCE 8 source tree to build against (empty: fetch Debian's source package)" FORCE)
endif()

if(NOT EXISTS "${LUMODRAVE_JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR "LUMODRAVE_JUCE_DIR='${LUMODRAVE_JUCE_DIR}' is not a JUCE source tree")
endif()

message(STATUS "JUCE: ${LUMODRAVE_JUCE_DIR}")
add_subdirectory("${LUMODRAVE_JUCE_DIR}" juce EXCLUDE_FROM_ALL)

# Whether the tree has our guards against state streams whose size fields lie
# (see patches/juce/): every file the patches touch carries their marker. A tree
# of the user's own is never changed; without the guards a crafted preset can
# crash the host, and the tests expect what that tree does.
set(LUMODRAVE_JUCE_STATE_GUARDED 1)
foreach(patch_file IN LISTS juce_patches)
    file(STRINGS "${patch_file}" patched_paths REGEX "^\\+\\+\\+ b/")
    foreach(patched_path IN LISTS patched_paths)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" patched_path "${patched_path}")
        set(patched_file "${LUMODRAVE_JUCE_DIR}/${patched_path}")
        set(marker "")
        if(EXISTS "${patched_file}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patched_file}")
            file(STRINGS "${patched_file}" marker REGEX "lumodrave: state bounds" LIMIT_COUNT 1)
        endif()
        if(NOT marker)
            set(LUMODRAVE_JUCE_STATE_GUARDED 0)
        endif()
    endforeach()
endforeach()

if(NOT LUMODRAVE_JUCE_STATE_GUARDED)
    message(WARNING "The JUCE tree ${LUMODRAVE_JUCE_DIR} lacks the guards for state streams: "
                    "states with corrupt size fields can crash the plug-in; use the fetched JUCE "
                    "or apply patches/juce/*.patch")
endif()
