# Extra warnings for the project's own code. JUCE's module sources, compiled
# into the same targets, keep the framework's recommended set only.
add_library(lumodrave_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(lumodrave_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endif()

# For targets that also compile JUCE's sources: the extra warnings go on the
# named files only.
function(lumodrave_warn_on_files)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-Wconversion;-Wshadow")
    endif()
endfunction()
