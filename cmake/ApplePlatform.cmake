# The macOS package: arm64 only, macOS 26.0 and later, built against the
# macOS 26.5 SDK, signed ad hoc. Must be included before project().
if(APPLE)
    set(CMAKE_OSX_ARCHITECTURES "arm64" CACHE STRING "")
    set(CMAKE_OSX_DEPLOYMENT_TARGET "26.0" CACHE STRING "")
    set(CMAKE_XCODE_ATTRIBUTE_CODE_SIGN_IDENTITY "-")
    set(CMAKE_XCODE_ATTRIBUTE_DEVELOPMENT_TEAM "")
endif()
