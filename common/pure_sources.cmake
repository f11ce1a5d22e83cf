# pure_sources.cmake - the shared pure sources: the BMP reader.
# common/CMakeLists.txt builds bmp_decode from them, cmake/native_pure.cmake
# the same library natively.
set(BMP_DECODE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decode.cpp)
