# cmake -DPNG=file -DWIDTH=w -DHEIGHT=h -P CheckPngSize.cmake
# Fails unless the file is a PNG of exactly that size (read from its header).
file(READ "${PNG}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 0 16 signature)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${PNG} is not a PNG")
endif()
string(SUBSTRING "${header}" 32 8 widthHex)
string(SUBSTRING "${header}" 40 8 heightHex)
math(EXPR width "0x${widthHex}")
math(EXPR height "0x${heightHex}")
if(NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT)
    message(FATAL_ERROR "${PNG} is ${width} by ${height}, wanted ${WIDTH} by ${HEIGHT}")
endif()
