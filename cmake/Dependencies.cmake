# Locates JUCE 8. Either the user names a checkout with -DLUMODRAVE_JUCE_DIR=...,
# or we fetch Debian's JUCE source package into third_party/ (once; later runs
# reuse the cache).
set(LUMODRAVE_JUCE_DIR "" CACHE PATH "A JUCE 8 source tree to build against (empty: fetch Debian's source package)")

if(NOT LUMODRAVE_JUCE_DIR)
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
