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

# Whether the tree is the one we fetch and patch (else it is the user's own).
string(FIND "${LUMODRAVE_JUCE_DIR}" "${PROJECT_SOURCE_DIR}/third_party/" fetched_prefix)
if(fetched_prefix EQUAL 0)
    set(LUMODRAVE_JUCE_FETCHED ON)
else()
    set(LUMODRAVE_JUCE_FETCHED OFF)
endif()

if(NOT EXISTS "${LUMODRAVE_JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR "LUMODRAVE_JUCE_DIR='${LUMODRAVE_JUCE_DIR}' is not a JUCE source tree")
endif()

message(STATUS "JUCE: ${LUMODRAVE_JUCE_DIR}")

# The VST3 SDK inside the tree, for our own host layer (vst3host/): where the
# tree's version keeps it (it moved in 8.0.11).
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/juce-patches.sh" path "${LUMODRAVE_JUCE_DIR}"
                        modules/juce_audio_processors/format_types/VST3_SDK
                OUTPUT_VARIABLE vst3_sdk_in_tree OUTPUT_STRIP_TRAILING_WHITESPACE)
set(LUMODRAVE_JUCE_VST3_SDK "${LUMODRAVE_JUCE_DIR}/${vst3_sdk_in_tree}")
lumodrave_map_build_paths()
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
# in its first line, "(lumodrave: <guard>)", and puts that marker in a comment in
# every hunk. The tree has a guard when every hunk of every patch of that guard
# is in it: each patch must come out again whole (patch -R --dry-run). A tree of
# one's own may carry the patches adapted to its version, which then differ in
# their lines; there each file must hold the marker as often as the guard's
# patches put it in, once for every hunk. A tree of one's own is never changed;
# the tests expect what a tree without a guard does, and configure warns.
# Files are looked for where the tree's version keeps them (scripts/juce-patches.sh
# knows the folders that moved).
#   lumodrave_juce_has_guard(<guard> <out-var>)
find_program(LUMODRAVE_PATCH_PROGRAM patch)
set(juce_patches_script "${PROJECT_SOURCE_DIR}/scripts/juce-patches.sh")

function(lumodrave_juce_has_guard guard out_var)
    set(marker "lumodrave: ${guard}")
    set(every_hunk_in 1)
    set(patched_keys "")

    foreach(patch_file IN LISTS juce_patches)
        file(STRINGS "${patch_file}" header LIMIT_COUNT 1)
        if(NOT header MATCHES "\\(${marker}\\)")
            continue()
        endif()

        set(taken_out 1)
        set(files_in_tree "")
        if(LUMODRAVE_PATCH_PROGRAM)
            execute_process(COMMAND "${juce_patches_script}" is-in "${LUMODRAVE_JUCE_DIR}" "${patch_file}"
                            RESULT_VARIABLE taken_out OUTPUT_QUIET ERROR_QUIET)
            execute_process(COMMAND "${juce_patches_script}" files "${LUMODRAVE_JUCE_DIR}" "${patch_file}"
                            OUTPUT_VARIABLE files_in_tree ERROR_QUIET)
            string(REPLACE "\n" ";" files_in_tree "${files_in_tree}")
        endif()
        if(NOT taken_out EQUAL 0)
            set(every_hunk_in 0)
        endif()

        # The files, their hunks and the marker lines, in order. A line with a
        # semicolon comes as several elements, of which one holds the marker.
        file(STRINGS "${patch_file}" lines REGEX "^(\\+\\+\\+ b/|@@ |\\+.*${marker})")
        get_filename_component(patch_name "${patch_file}" NAME)
        set(hunk_marked 1)
        set(file_index 0)
        foreach(line IN LISTS lines)
            if(line MATCHES "^\\+\\+\\+ b/([^\t]*)" OR line MATCHES "^@@ ")
                if(NOT hunk_marked)
                    message(FATAL_ERROR "patches/juce/${patch_name}: a hunk in ${patched_path} has no \"${marker}\" comment")
                endif()
                if(line MATCHES "^@@ ")
                    set(hunk_marked 0)
                    continue()
                endif()
                string(REGEX REPLACE "^\\+\\+\\+ b/([^\t]*).*" "\\1" patched_path "${line}")
                # Where the tree keeps it: the script lists the patch's files in the same order.
                list(LENGTH files_in_tree known_files)
                if(file_index LESS known_files)
                    list(GET files_in_tree ${file_index} patched_path)
                endif()
                math(EXPR file_index "${file_index} + 1")
                string(MAKE_C_IDENTIFIER "${patched_path}" key)
                if(NOT key IN_LIST patched_keys)
                    list(APPEND patched_keys ${key})
                    set(path_${key} "${patched_path}")
                    set(markers_${key} 0)
                endif()
            elseif(line MATCHES "${marker}")
                set(hunk_marked 1)
                math(EXPR markers_${key} "${markers_${key}} + 1")
            endif()
        endforeach()
        if(NOT hunk_marked)
            message(FATAL_ERROR "patches/juce/${patch_name}: a hunk in ${patched_path} has no \"${marker}\" comment")
        endif()
    endforeach()

    # A tree of one's own with adapted patches: the markers, counted file by file.
    set(has_guard ${every_hunk_in})
    if(NOT every_hunk_in AND NOT LUMODRAVE_JUCE_FETCHED)
        set(has_guard 1)
    endif()
    foreach(key IN LISTS patched_keys)
        set(patched_file "${LUMODRAVE_JUCE_DIR}/${path_${key}}")
        set(found "")
        if(EXISTS "${patched_file}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patched_file}")
            file(STRINGS "${patched_file}" found REGEX "${marker}")
            list(FILTER found INCLUDE REGEX "${marker}")
        endif()
        list(LENGTH found markers_in_tree)
        if(markers_in_tree LESS markers_${key})
            set(has_guard 0)
        endif()
    endforeach()

    set(${out_var} ${has_guard} PARENT_SCOPE)
endfunction()

# Each guard, the variable that says whether the tree has it, and what a tree
# without it does.
foreach(guard_variable_and_fault
        "state bounds|LUMODRAVE_JUCE_STATE_GUARDED|states with corrupt size fields can crash the plug-in"
        "x11 errors|LUMODRAVE_JUCE_X11_GUARDED|X errors of the plug-in's own display reach the host's error handler, and closing the editor can end a GTK host"
        "idle wait|LUMODRAVE_JUCE_IDLE_GUARDED|while no host loop carries the plug-in's messages its message thread wakes a thousand times a second"
        "lv2 time|LUMODRAVE_JUCE_LV2_TIME_GUARDED|the LV2 plug-in forgets the host's position between its time:Position events, so it ducks once after play is pressed"
        "lv2 turtle|LUMODRAVE_JUCE_LV2_TURTLE_GUARDED|the LV2 bundle's Turtle fails the LV2 validator and marks no side-chain"
        "lv2 ports|LUMODRAVE_JUCE_LV2_PORTS_GUARDED|an LV2 host that leaves the side-chain unconnected crashes"
        "lv2 activation|LUMODRAVE_JUCE_LV2_ACTIVATION_GUARDED|an LV2 plug-in activated again carries on from where it was, not afresh"
        "lv2 options|LUMODRAVE_JUCE_LV2_OPTIONS_GUARDED|Audacity reports the LV2 plug-in as incompatible and never lists it")
    string(REPLACE "|" ";" guard_variable_and_fault "${guard_variable_and_fault}")
    list(GET guard_variable_and_fault 0 guard)
    list(GET guard_variable_and_fault 1 variable)
    list(GET guard_variable_and_fault 2 fault)
    lumodrave_juce_has_guard("${guard}" ${variable})
    if(NOT ${variable})
        message(WARNING "The JUCE tree ${LUMODRAVE_JUCE_DIR} lacks our guard \"${guard}\": ${fault}; "
                        "use the fetched JUCE or apply patches/juce/*.patch")
    endif()
endforeach()
