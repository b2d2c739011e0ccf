# JUCE built as a plug-in host, for the programs and tests that load the VST3
# bundle from disk the way a host does (nothing of the plug-in is linked in).
# One static library, so the framework is compiled once for all of them; they
# link lumodrave_hosting, which passes its include paths and definitions on.
add_library(lumodrave_hosting_library STATIC)

target_link_libraries(lumodrave_hosting_library
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_audio_processors
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Debian's JUCE uses the system's image libraries and attaches them only to
# targets made by JUCE's own helpers; a plain library has to ask for them.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(lumodrave_hosting_library PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# It also drops JUCE's bundled FLAC and Ogg Vorbis code (its juce_core.h pins
# JUCE_INCLUDE_FLAC_CODE to 0), so a program that reads those files links the
# system's codecs.
file(STRINGS "${LUMODRAVE_JUCE_DIR}/modules/juce_core/juce_core.h" juce_uses_system_codecs
     REGEX "^#define JUCE_INCLUDE_FLAC_CODE 0")
if(juce_uses_system_codecs)
    # FLAC is linked in: its shared library changed its name between Debian 12
    # and 13 (libFLAC.so.12, .so.14), and the package installs on both. Ogg and
    # Vorbis keep the same names and stay shared.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(lumodrave_system_codecs REQUIRED IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)
    pkg_check_modules(lumodrave_flac REQUIRED flac)
    find_library(LUMODRAVE_FLAC_STATIC NAMES libFLAC.a HINTS ${lumodrave_flac_LIBRARY_DIRS} REQUIRED)
    add_library(lumodrave_flac_static STATIC IMPORTED)
    set_target_properties(lumodrave_flac_static PROPERTIES
        IMPORTED_LOCATION "${LUMODRAVE_FLAC_STATIC}"
        INTERFACE_INCLUDE_DIRECTORIES "${lumodrave_flac_INCLUDE_DIRS}"
        INTERFACE_LINK_LIBRARIES "PkgConfig::lumodrave_system_codecs;m")
    target_link_libraries(lumodrave_hosting_library PUBLIC lumodrave_flac_static PkgConfig::lumodrave_system_codecs)
endif()

if(TARGET juce::juce_audio_processors_headless)
    target_link_libraries(lumodrave_hosting_library PRIVATE juce::juce_audio_processors_headless)
endif()

target_compile_definitions(lumodrave_hosting_library PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1)

lumodrave_share_compiled_code(lumodrave_hosting lumodrave_hosting_library)
