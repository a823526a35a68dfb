# The same sources as a 64-bit Windows program. Not shipped: the Windows tests run it beside the
# 32-bit executable, for what only the 64-bit target has.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TAVIMO_MINGW_TARGET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
