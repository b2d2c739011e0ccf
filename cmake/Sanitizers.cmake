# Sanitizer builds: -DLUMODRAVE_SANITIZE=address,undefined (any list that
# -fsanitize= takes) instruments everything built here, the framework included.
# The real-time tests, which replace the allocator, are left out of such builds.
set(LUMODRAVE_SANITIZE "" CACHE STRING "Sanitizers for every target, as for -fsanitize= (empty: none)")

if(LUMODRAVE_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "LUMODRAVE_SANITIZE needs GCC or Clang")
    endif()
    add_compile_options(-fsanitize=${LUMODRAVE_SANITIZE} -fno-omit-frame-pointer)
    # Undefined behaviour fails the run instead of printing and carrying on.
    if(LUMODRAVE_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
    add_link_options(-fsanitize=${LUMODRAVE_SANITIZE})
    message(STATUS "Sanitizers: ${LUMODRAVE_SANITIZE}")
endif()
