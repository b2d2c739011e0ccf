# Debian's hardening for everything we compile, the framework's code as much as
# ours: a plug-in runs inside the user's DAW, so a memory fault in it is the
# DAW's too. The flags are the distribution's own (dpkg-buildflags with every
# hardening feature on: stack protector, fortified calls, format checks, RELRO,
# BIND_NOW, PIE programs), plus stack-clash protection and control-flow
# protection, which Debian 13 adds by default and Debian 12 does not yet.
#
# On in every build but the checked ones (sanitizers and fuzzing bring their own
# run-time checks, and the address sanitizer replaces the fortified calls), so
# the tests and benchmarks run the code the package ships.
option(LUMODRAVE_HARDENING "Debian's hardening flags for every target" ON)

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

if(LUMODRAVE_HARDENING AND NOT lumodrave_instrumentation AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_program(DPKG_BUILDFLAGS dpkg-buildflags)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "Hardening needs dpkg-buildflags (package dpkg-dev), or configure with -DLUMODRAVE_HARDENING=OFF")
    endif()

    # The distribution's flags alone, whatever the calling environment asks of
    # dpkg-buildflags; of them only the protections (its -g, -O2 and path map
    # are the build type's and cmake/Reproducible.cmake's business).
    set(hardening_compile "")
    set(hardening_link "")
    set(shown "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env --unset=DEB_BUILD_OPTIONS --unset=DEB_${kind}_SET
                    --unset=DEB_${kind}_APPEND --unset=DEB_${kind}_STRIP --unset=DEB_${kind}_PREPEND
                    --unset=DEB_${kind}_MAINT_SET --unset=DEB_${kind}_MAINT_APPEND --unset=DEB_${kind}_MAINT_STRIP
                    DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    "${DPKG_BUILDFLAGS}" --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(flags UNIX_COMMAND "${flags}")
        foreach(flag IN LISTS flags)
            if(flag MATCHES "^-Wl,-z,")
                list(APPEND hardening_link "${flag}")
            elseif(flag MATCHES "^-D_FORTIFY_SOURCE=")
                # Fortified calls need the optimiser; a Debug build would only warn.
                list(APPEND hardening_compile "$<$<NOT:$<CONFIG:Debug>>:${flag}>")
            elseif(flag MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|mbranch-protection|Wformat|Werror=format-security)")
                list(APPEND hardening_compile "${flag}")
            else()
                continue()
            endif()
            list(APPEND shown "${flag}")
        endforeach()
    endforeach()

    foreach(flag -fstack-clash-protection -fcf-protection)
        string(MAKE_C_IDENTIFIER "lumodrave_has${flag}" supported)
        check_cxx_compiler_flag("${flag}" ${supported})
        if(${supported} AND NOT "${flag}" IN_LIST hardening_compile)
            list(APPEND hardening_compile "${flag}")
            list(APPEND shown "${flag}")
        endif()
    endforeach()

    add_compile_options(${hardening_compile})
    add_link_options(${hardening_link})
    # Programs link as position-independent executables, so their code moves
    # with address-space randomisation like the modules' does.
    check_pie_supported(LANGUAGES C CXX)
    list(JOIN shown " " shown)
    message(STATUS "Hardened: ${shown}")
endif()
