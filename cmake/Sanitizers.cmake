# Checked builds. Included before JUCE, so every target (JUCE's sources, the
# plug-in, the bundle, the hosts, the tests) is instrumented alike.
#
#   LUMODRAVE_SANITIZE  a comma list for -fsanitize, e.g. "address,undefined" or "thread"
#   LUMODRAVE_FUZZ      libFuzzer targets; everything gets coverage instrumentation (clang only)
#
# In a checked build the framework's leak detector is on in every configuration,
# and its assertions are logged, so the tests can turn a leaked object into a failure.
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

    # Stop at the first report instead of carrying on after undefined behaviour;
    # keep frame pointers and line tables for readable stacks.
    add_compile_options(-fsanitize=${lumodrave_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
    add_link_options(-fsanitize=${lumodrave_sanitizers})

    if(LUMODRAVE_SANITIZE)
        add_compile_definitions(JUCE_CHECK_MEMORY_LEAKS=1 JUCE_LOG_ASSERTIONS=1 LUMODRAVE_CHECKED_BUILD=1)
    endif()
endif()

# A plug-in module in a checked build leaves the sanitizers' entry points to the
# program that loads it (clang links their runtime into executables only), so it
# may not insist on resolving every symbol itself.
function(lumodrave_allow_sanitizer_runtime_from_host target)
    if(lumodrave_instrumentation AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${target} PRIVATE "-Wl,-z,undefs")
    endif()
endfunction()
