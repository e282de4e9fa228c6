# Shared build settings: warnings, sanitizers, the media library headers (never linked) and Qt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test DBus)

# FFmpeg and SDL are loaded at run time with dlopen; only their headers are used at build time.
pkg_check_modules(FFMPEG_HEADERS REQUIRED
  libavformat libavcodec libavfilter libswscale libswresample libavutil libavdevice)
pkg_check_modules(SDL_HEADERS REQUIRED sdl)

add_library(vidorra_media_headers INTERFACE)
target_include_directories(vidorra_media_headers SYSTEM INTERFACE
  ${FFMPEG_HEADERS_INCLUDE_DIRS} ${SDL_HEADERS_INCLUDE_DIRS})
target_compile_options(vidorra_media_headers INTERFACE ${SDL_HEADERS_CFLAGS_OTHER})
target_link_libraries(vidorra_media_headers INTERFACE ${CMAKE_DL_LIBS})

add_library(vidorra_warnings INTERFACE)
target_compile_options(vidorra_warnings INTERFACE
  -Wall -Wextra -Wformat=2 -Wno-missing-field-initializers)

if(VIDORRA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VIDORRA_SANITIZE STREQUAL "fuzzer")
  # libFuzzer (clang only): coverage for every library, ASan+UBSan; the fuzz targets of
  # bench/fuzz link the fuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VIDORRA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VIDORRA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VIDORRA_SANITIZE must be empty, address, thread or fuzzer")
endif()

# Everything that runs beside the executable (catalogue, skin, test helpers) lands in one folder.
set(VIDORRA_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VIDORRA_BIN_DIR})
