# Warnings for the project's own code (JUCE's sources keep their own flags).
add_library(lumodrave_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(lumodrave_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endif()
