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

# The framework's version as 0xMMmmpp: a few values a host sees depend on it,
# and the tests say where.
file(STRINGS "${LUMODRAVE_JUCE_DIR}/modules/juce_core/system/juce_StandardHeader.h" juce_version_lines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
foreach(part MAJOR_VERSION MINOR_VERSION BUILDNUMBER)
    string(REGEX REPLACE ".*JUCE_${part} +([0-9]+).*" "\\1" juce_${part} "${juce_version_lines}")
endforeach()
math(EXPR LUMODRAVE_JUCE_VERSION_HEX "(${juce_MAJOR_VERSION} << 16) | (${juce_MINOR_VERSION} << 8) | ${juce_BUILDNUMBER}"
     OUTPUT_FORMAT HEXADECIMAL)

# Which of our guards the tree has (see patches/juce/). Each patch names its guard
# in its first line, "(lumodrave: <guard>)", and every file it touches carries that
# marker. A tree of the user's own is never changed; the tests expect what a tree
# without a guard does, and configure warns.
#   lumodrave_juce_has_guard(<guard> <out-var>)
function(lumodrave_juce_has_guard guard out_var)
    set(has_guard 1)
    foreach(patch_file IN LISTS juce_patches)
        file(STRINGS "${patch_file}" header LIMIT_COUNT 1)
        if(NOT header MATCHES "\\(lumodrave: ${guard}\\)")
            continue()
        endif()
        file(STRINGS "${patch_file}" patched_paths REGEX "^\\+\\+\\+ b/")
        foreach(patched_path IN LISTS patched_paths)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" patched_path "${patched_path}")
            set(patched_file "${LUMODRAVE_JUCE_DIR}/${patched_path}")
            set(marker "")
            if(EXISTS "${patched_file}")
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patched_file}")
                file(STRINGS "${patched_file}" marker REGEX "lumodrave: ${guard}" LIMIT_COUNT 1)
            endif()
            if(NOT marker)
                set(has_guard 0)
            endif()
        endforeach()
    endforeach()
    set(${out_var} ${has_guard} PARENT_SCOPE)
endfunction()

lumodrave_juce_has_guard("state bounds" LUMODRAVE_JUCE_STATE_GUARDED)
if(NOT LUMODRAVE_JUCE_STATE_GUARDED)
    message(WARNING "The JUCE tree ${LUMODRAVE_JUCE_DIR} lacks the guards for state streams: "
                    "states with corrupt size fields can crash the plug-in; use the fetched JUCE "
                    "or apply patches/juce/*.patch")
endif()

lumodrave_juce_has_guard("x11 errors" LUMODRAVE_JUCE_X11_GUARDED)
if(NOT LUMODRAVE_JUCE_X11_GUARDED)
    message(WARNING "The JUCE tree ${LUMODRAVE_JUCE_DIR} lets X errors of the plug-in's own display "
                    "reach the host's error handler: closing the editor can end a GTK host; use the "
                    "fetched JUCE or apply patches/juce/*.patch")
endif()

lumodrave_juce_has_guard("idle wait" LUMODRAVE_JUCE_IDLE_GUARDED)
if(NOT LUMODRAVE_JUCE_IDLE_GUARDED)
    message(WARNING "The JUCE tree ${LUMODRAVE_JUCE_DIR} lacks the idle wait: while no host loop "
                    "carries the plug-in's messages its message thread wakes a thousand times a "
                    "second; use the fetched JUCE or apply patches/juce/*.patch")
endif()
