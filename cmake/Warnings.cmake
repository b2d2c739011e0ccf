# The project's warnings, in one place. They go on the project's own source
# files rather than on the targets: options on a file come after every option
# the target and its libraries bring, so ours hold against the framework's
# recommended set (which the hosting library passes on), and the framework's
# module sources compiled into the same target keep that set alone.
#
#   lumodrave_set_warnings(<target> [EXACT_FLOAT_COMPARISONS] [FILES <file>...])
#
# Without FILES, every source the target names gets our set. With FILES (the
# plug-in, whose target compiles the framework's sources with the framework's
# recommended set), only those files, and only what that set lacks.
# EXACT_FLOAT_COMPARISONS: the code compares floats exactly on purpose, where
# the answer is exact (the tests).
function(lumodrave_set_warnings target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "EXACT_FLOAT_COMPARISONS" "" "FILES")
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        return()
    endif()

    if(arg_FILES)
        set(files ${arg_FILES})
        set(options -Wconversion -Wshadow)
    else()
        get_target_property(files ${target} SOURCES)
        list(FILTER files EXCLUDE REGEX "^\\$<")
        set(options -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
    endif()

    if(arg_EXACT_FLOAT_COMPARISONS)
        list(APPEND options -Wno-float-equal)
    endif()

    set_source_files_properties(${files} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
