# Checked builds. Included before JUCE, so every target (JUCE's sources, the
# plug-in, the bundle, the hosts, the tests) is instrumented alike.
#
#   LUMODRAVE_SANITIZE  a comma list for -fsanitize, e.g. "address,undefined" or "thread"
#   LUMODRAVE_FUZZ      libFuzzer targets; everything gets coverage instrumentation (clang only)
set(LUMODRAVE_SANITIZE "" CACHE STRING "Sanitizers for every target: a comma list passed to -fsanitize (empty: none)")
option(LUMODRAVE_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(LUMODRAVE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMODRAVE_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

set(lumodrave_instrumentation "")
if(LUMODRAVE_SANITIZE)
    list(APPEND lumodrave_instrumentation "${LUMODRAVE_SANITIZE}")
endif()
if(LUMODRAVE_FUZZ)
    # Edge coverage and comparison tracing for the fuzzers, in all code; only the
    # fuzz targets link libFuzzer itself.
    list(APPEND lumodrave_instrumentation fuzzer-no-link)
endif()

if(lumodrave_instrumentation)
    list(JOIN lumodrave_instrumentation "," lumodrave_sanitizers)
    message(STATUS "Instrumented build: -fsanitize=${lumodrave_sanitizers}")

    # Frame pointers and line tables for readable stacks. Undefined behaviour
    # stays recoverable so that a suppression can pass over the framework's
    # known cases; the test programs' options halt on everything else.
    add_compile_options(-fsanitize=${lumodrave_sanitizers} -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
    add_link_options(-fsanitize=${lumodrave_sanitizers})
endif()

# Every program of ours starts its sanitizers with our options and suppressions
# (tests/sanitizers/): the test programs, and the programs the tests run as
# processes of their own. Each program links this where it is made; it is empty
# outside checked builds.
add_library(lumodrave_sanitizer_defaults INTERFACE)
if(lumodrave_instrumentation)
    add_library(lumodrave_sanitizer_defaults_object OBJECT "${PROJECT_SOURCE_DIR}/tests/sanitizers/SanitizerDefaults.cpp")
    target_compile_definitions(lumodrave_sanitizer_defaults_object PRIVATE
        LUMODRAVE_SANITIZER_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizers")
    target_link_libraries(lumodrave_sanitizer_defaults INTERFACE lumodrave_sanitizer_defaults_object)
endif()

# Fails the configuration when a program of ours does not link those defaults:
# in a checked build it would run without the suppressions and the options that
# halt on every report. Called once every folder has made its targets.
function(lumodrave_check_programs_link_sanitizer_defaults)
    set(folders "${PROJECT_SOURCE_DIR}")
    set(lacking "")
    while(folders)
        list(POP_FRONT folders folder)
        get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            # The framework's own helper programs (juce_vst3_helper) are not ours.
            if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^juce_")
                get_target_property(links ${target} LINK_LIBRARIES)
                if(NOT "lumodrave_sanitizer_defaults" IN_LIST links)
                    list(APPEND lacking ${target})
                endif()
            endif()
        endforeach()
        get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
        foreach(subfolder IN LISTS subfolders)
            string(FIND "${subfolder}" "${LUMODRAVE_JUCE_DIR}" in_juce)
            if(NOT in_juce EQUAL 0)
                list(APPEND folders "${subfolder}")
            endif()
        endforeach()
    endwhile()

    if(lacking)
        list(JOIN lacking ", " lacking)
        message(FATAL_ERROR "These programs do not link lumodrave_sanitizer_defaults (cmake/Sanitizers.cmake): ${lacking}")
    endif()
endfunction()

# The framework's leak detector, on in every configuration of a checked build,
# for the plug-in's code and everything linking it (the bundle, the in-process
# tests). Its report is an assertion, so assertions are logged there too; the
# hosting side, whose programs the tests read the output of, stays quiet.
function(lumodrave_check_leaks target)
    if(LUMODRAVE_SANITIZE)
        target_compile_definitions(${target} PUBLIC JUCE_CHECK_MEMORY_LEAKS=1 JUCE_LOG_ASSERTIONS=1)
    endif()
endfunction()

# A plug-in module in a checked build leaves the sanitizers' entry points to the
# program that loads it (clang links their runtime into executables only), so it
# may not insist on resolving every symbol itself.
function(lumodrave_allow_sanitizer_runtime_from_host target)
    if(lumodrave_instrumentation AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${target} PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()
