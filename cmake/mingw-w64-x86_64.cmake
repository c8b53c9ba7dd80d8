# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#   make windows     the whole program against a static Qt for Windows
#                    (tools/windows/qt.sh builds it once; tools/windows/cross.sh
#                    passes it as KESTRUNE_QT_MINGW)
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKESTRUNE_WITH_QT=OFF
#                    only the core, the Windows platform layer and their tests
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRUNE_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model gives the whole C++ thread library; the win32 one
# lacks std::thread and std::mutex in GCC 12.
find_program(CMAKE_C_COMPILER NAMES ${KESTRUNE_MINGW_TRIPLE}-gcc-posix ${KESTRUNE_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KESTRUNE_MINGW_TRIPLE}-g++-posix ${KESTRUNE_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KESTRUNE_MINGW_TRIPLE}-windres windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_MINGW_TRIPLE})
# The static Qt for Windows, with Debian's Qt as its host tools (moc, rcc, uic).
if(KESTRUNE_QT_MINGW)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRUNE_QT_MINGW})
    list(APPEND CMAKE_PREFIX_PATH ${KESTRUNE_QT_MINGW})
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_QT_MINGW)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs that run on their own, without the MinGW runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
