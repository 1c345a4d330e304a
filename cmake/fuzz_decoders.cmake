# The picture decoders for the fuzzers: libpng and libjpeg-turbo built from their Debian sources
# (scripts/setup --decoder-sources fetches them) with the fuzzers' coverage and sanitizers, so
# that the picture harness sees the edges inside the decoders and not only ours. Static, and in
# place of the system libraries for every program of the fuzzing build.
#
#   -DPATROL_FUZZ_DECODER_SOURCES=DIR    DIR holds libpng1.6-<version>/ and libjpeg-turbo-<version>/
set(PATROL_FUZZ_DECODER_SOURCES "" CACHE PATH
    "Folder of the unpacked Debian sources of libpng and libjpeg-turbo (fuzzing builds)")
if(PATROL_FUZZ_DECODER_SOURCES STREQUAL "")
    return()
endif()
if(NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PATROL_FUZZ_DECODER_SOURCES needs clang (-DCMAKE_C_COMPILER=clang)")
endif()

include(ExternalProject)
find_package(ZLIB REQUIRED)

function(patrol_fuzz_source_dir out package)
    file(GLOB dirs LIST_DIRECTORIES true "${PATROL_FUZZ_DECODER_SOURCES}/${package}-*")
    list(FILTER dirs EXCLUDE REGEX "\\.version$")
    list(LENGTH dirs n)
    if(NOT n EQUAL 1)
        message(FATAL_ERROR "${PATROL_FUZZ_DECODER_SOURCES}: expected one ${package}-<version> "
            "folder, found ${n} (scripts/setup --decoder-sources fetches it)")
    endif()
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()
patrol_fuzz_source_dir(PNG_SOURCE libpng1.6)
patrol_fuzz_source_dir(JPEG_SOURCE libjpeg-turbo)

set(decoders ${CMAKE_BINARY_DIR}/decoders)
set(flags "-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined \
-fno-sanitize-recover=all")
set(common_args
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_FLAGS=${flags}
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    -DCMAKE_INSTALL_PREFIX=${decoders}
    -DCMAKE_INSTALL_LIBDIR=${decoders}/lib
    -DCMAKE_INSTALL_INCLUDEDIR=${decoders}/include)
ExternalProject_Add(patrol_fuzz_libpng
    SOURCE_DIR ${PNG_SOURCE}
    CMAKE_ARGS ${common_args} -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF
        -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF
    BUILD_BYPRODUCTS ${decoders}/lib/libpng16.a
    EXCLUDE_FROM_ALL ON)
# Without its SIMD code: assembly is not instrumented, and the C paths are what a decode of any
# platform goes through.
ExternalProject_Add(patrol_fuzz_libjpeg
    SOURCE_DIR ${JPEG_SOURCE}
    CMAKE_ARGS ${common_args} -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF
        -DWITH_TURBOJPEG=ON -DWITH_JAVA=OFF -DWITH_FUZZ=OFF
    BUILD_BYPRODUCTS ${decoders}/lib/libturbojpeg.a
    EXCLUDE_FROM_ALL ON)

# The targets the project links (PNG::PNG and PkgConfig::TURBOJPEG), made here before the system
# libraries are looked for.
file(MAKE_DIRECTORY ${decoders}/include)
add_library(PNG::PNG STATIC IMPORTED GLOBAL)
set_target_properties(PNG::PNG PROPERTIES
    IMPORTED_LOCATION ${decoders}/lib/libpng16.a
    INTERFACE_INCLUDE_DIRECTORIES ${decoders}/include
    INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;m")
add_dependencies(PNG::PNG patrol_fuzz_libpng)
add_library(PkgConfig::TURBOJPEG STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES
    IMPORTED_LOCATION ${decoders}/lib/libturbojpeg.a
    INTERFACE_INCLUDE_DIRECTORIES ${decoders}/include)
add_dependencies(PkgConfig::TURBOJPEG patrol_fuzz_libjpeg)
