# One INTERFACE target carries the language standard, warnings and Qt defines;
# every target of the project links it.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(WIATROWNIK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(wiatrownik_common INTERFACE)
target_compile_options(wiatrownik_common INTERFACE -Wall -Wextra -Werror
  -Wnon-virtual-dtor -Woverloaded-virtual)
# GCC 12 at -O3 (the package's Release build) reports overlapping copies
# inside std::string's operator+ of a literal and a temporary that cannot
# overlap (GCC bug 105329); the warning stays, but does not fail the build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(wiatrownik_common INTERFACE -Wno-error=restrict)
endif()
target_compile_definitions(wiatrownik_common INTERFACE
  QT_NO_FOREACH
  QT_NO_KEYWORDS
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  # No silent conversion between char* and QString in the program's own code;
  # tests and benchmarks compare against plain literals, so they are exempt
  # (wiatrownik_mark_test_code below).
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:WIATROWNIK_TEST_CODE>>>:QT_NO_CAST_FROM_ASCII>
  $<$<NOT:$<BOOL:$<TARGET_PROPERTY:WIATROWNIK_TEST_CODE>>>:QT_NO_CAST_TO_ASCII>)
if(WIATROWNIK_SANITIZE)
  target_compile_options(wiatrownik_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(wiatrownik_common INTERFACE -fsanitize=address,undefined)
endif()

# Marks every target defined in `dir` and below as test or benchmark code.
function(wiatrownik_mark_test_code dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      set_property(TARGET ${t} PROPERTY WIATROWNIK_TEST_CODE ON)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    wiatrownik_mark_test_code(${sub})
  endforeach()
endfunction()
