# The Debian package, made by scripts/package.sh from a Release build: where
# `cmake --install` puts each file (the layout of Debian's own VST3 packages,
# under the prefix /usr), the man pages and documents it carries, and its
# control file. The package's version is the project's.

set(LUMODRAVE_PACKAGE_NAME lumodrave)
# The company names no contact address yet; a maintainer field needs one, so
# this is a placeholder in the reserved .invalid domain until it does.
set(LUMODRAVE_PACKAGE_MAINTAINER "Zembrix <lumodrave@zembrix.invalid>")
set(LUMODRAVE_PACKAGE_SUMMARY "VST3 and LV2 effect that dips the level on every beat of the host")

set(package_dir "${CMAKE_CURRENT_BINARY_DIR}/packaging")
set(doc_dir "share/doc/${LUMODRAVE_PACKAGE_NAME}")
set(man_dir "share/man/man1")

# The bundles as built, where Debian's own plug-in packages put theirs: the
# VST3 in lib/vst3, the LV2 in lib/lv2; the programs in bin. Shared objects get
# 644 like any library. A stripping install (the package's) takes each module's
# and program's symbol table and compiler notes out as Debian's packages do,
# leaving code and data as they are.
install(DIRECTORY "${LUMODRAVE_BUNDLE_FOLDER}" DESTINATION lib/vst3)
install(DIRECTORY "${LUMODRAVE_LV2_BUNDLE_FOLDER}" DESTINATION lib/lv2)
install(TARGETS lumodrave-render lumodrave-snapshot RUNTIME DESTINATION bin)
get_target_property(bundle_name LumoDrave JUCE_PRODUCT_NAME)
install(CODE "set(lumodrave_strip \"${CMAKE_STRIP}\")
              set(lumodrave_installed_bundles \"lib/vst3/${bundle_name}.vst3;lib/lv2/${bundle_name}.lv2\")
              set(lumodrave_installed_programs \"bin/lumodrave-render;bin/lumodrave-snapshot\")")
install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
        set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
        set(binaries "")
        foreach(bundle IN LISTS lumodrave_installed_bundles)
            file(GLOB_RECURSE found "${prefix}/${bundle}/*.so")
            list(APPEND binaries ${found})
        endforeach()
        list(TRANSFORM lumodrave_installed_programs PREPEND "${prefix}/")
        foreach(binary IN LISTS binaries lumodrave_installed_programs)
            execute_process(COMMAND "${lumodrave_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${binary}"
                            COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
]])

# Man pages from the programs' own --help and --version, and the changelog in
# Debian's form, all compressed as Debian keeps them. Built on demand (the
# package script asks for them), so a build without help2man still works.
set(man_pages "")
foreach(program_and_name
        "lumodrave-render|render audio through the LumoDrave VST3 plug-in with a simulated host transport"
        "lumodrave-snapshot|draw the LumoDrave editor window to a PNG file")
    string(REPLACE "|" ";" program_and_name "${program_and_name}")
    list(GET program_and_name 0 program)
    list(GET program_and_name 1 name)
    set(page "${package_dir}/${program}.1")
    add_custom_command(OUTPUT "${page}.gz"
        COMMAND help2man --no-info --section=1 "--name=${name}" "--output=${page}" "$<TARGET_FILE:${program}>"
        COMMAND gzip --best --no-name --force "${page}"
        DEPENDS ${program}
        VERBATIM)
    list(APPEND man_pages "${page}.gz")
endforeach()

# A text file as the continuation lines of a field in Debian's control-file
# format: every line indented by a space, empty lines written " .".
function(lumodrave_read_as_field_lines file out)
    file(READ "${file}" text)
    string(STRIP "${text}" text)
    string(REPLACE "\n" "\n " text " ${text}")
    # Twice: a match takes the newline that the next empty line starts with.
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The machine-readable copyright file carries the licence text of LICENSE.
lumodrave_read_as_field_lines("${PROJECT_SOURCE_DIR}/LICENSE" LUMODRAVE_AGPL_TEXT)
configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright.in" "${package_dir}/copyright" @ONLY)

# The changelog's newest entry takes the project's version; when the version
# changes, that entry gets its number written out and a new one goes on top.
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${package_dir}/changelog" @ONLY)
add_custom_command(OUTPUT "${package_dir}/changelog.gz"
    COMMAND gzip --best --no-name --force --keep "${package_dir}/changelog"
    DEPENDS "${package_dir}/changelog"
    VERBATIM)

add_custom_target(lumodrave_package_documents DEPENDS ${man_pages} "${package_dir}/changelog.gz")

install(FILES ${man_pages} DESTINATION "${man_dir}")

# The snapshot program's first name, lumodrave_snapshot, as links to it and its page.
install(CODE "set(lumodrave_man_dir \"${man_dir}\")")
install(CODE [[
    set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(CREATE_LINK lumodrave-snapshot "${prefix}/bin/lumodrave_snapshot" SYMBOLIC)
    file(CREATE_LINK lumodrave-snapshot.1.gz "${prefix}/${lumodrave_man_dir}/lumodrave_snapshot.1.gz" SYMBOLIC)
]])
install(FILES "${PROJECT_SOURCE_DIR}/README.md"
              "${package_dir}/copyright"
              "${package_dir}/changelog.gz"
        DESTINATION "${doc_dir}")

# The package script installs what it has brought up to date, without building
# everything else (the tests) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The control file, but for what the package script works out from what it
# packs: ${Arch}, ${Installed-Size} and ${shlibs:Depends}, as Debian's own
# tools name them. dpkg-shlibdeps cannot see the X11 libraries that the
# framework opens itself when it makes a window (the editor): it needs libX11
# and libXext for any window and uses the others when they are there.
lumodrave_read_as_field_lines("${PROJECT_SOURCE_DIR}/packaging/description.txt" LUMODRAVE_PACKAGE_DESCRIPTION)
configure_file("${PROJECT_SOURCE_DIR}/packaging/control.in" "${package_dir}/control" @ONLY)
