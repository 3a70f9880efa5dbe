# One INTERFACE target carries the language standard, warnings and Qt defines;
# every target of the project links it.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(WIATROWNIK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(wiatrownik_common INTERFACE)
target_compile_options(wiatrownik_common INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(wiatrownik_common INTERFACE
  QT_NO_FOREACH
  QT_NO_KEYWORDS)
if(WIATROWNIK_SANITIZE)
  target_compile_options(wiatrownik_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wiatrownik_common INTERFACE -fsanitize=address,undefined)
endif()
