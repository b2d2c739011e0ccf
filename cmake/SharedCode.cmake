# A library's compiled code for other targets to build on without compiling it
# again: an INTERFACE target that links the library and passes on the include
# paths and definitions the library was compiled with (the framework's module
# settings among them), which linking the library alone would keep to it.
#
#   lumodrave_share_compiled_code(<name> <library>)
function(lumodrave_share_compiled_code name library)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${library})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()
