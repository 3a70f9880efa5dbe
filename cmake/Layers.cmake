# Keeps the build layers: a core target (logic without widgets) must not
# reach Qt Widgets or Qt Gui through any of its link dependencies. Checked
# at configure time, so a widget dependency slipped into a core library
# fails the build before anything compiles.
#
# A core library is made with wiatrownik_core_library() instead of
# add_library(); a program without widgets is marked with
# wiatrownik_core_target(). Both land in one global list that
# wiatrownik_check_registered_core_targets() checks once every subsystem
# is added, so a new core target is checked where it is declared.

# add_library() that also registers the library as a core target.
function(wiatrownik_core_library name)
  add_library(${ARGV})
  wiatrownik_core_target(${name})
endfunction()

# Registers existing targets (a library or a program) as core targets.
function(wiatrownik_core_target)
  set_property(GLOBAL APPEND PROPERTY WIATROWNIK_CORE_TARGETS ${ARGN})
endfunction()

# Checks every registered core target; fails when none was registered, as
# a check of nothing would pass quietly.
function(wiatrownik_check_registered_core_targets)
  get_property(targets GLOBAL PROPERTY WIATROWNIK_CORE_TARGETS)
  if(NOT targets)
    message(FATAL_ERROR "no core target was registered: the layer check has nothing to check")
  endif()
  wiatrownik_check_core_targets(${targets})
  list(LENGTH targets count)
  message(STATUS "Layer check: ${count} core targets link no Qt Gui or Widgets")
endfunction()

# Collects the link dependencies of `target`, transitively, into `out`.
function(_wiatrownik_link_closure target out)
  set(seen ${${out}})
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    set(deps "")
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    foreach(dep ${deps})
      # $<LINK_ONLY:X> and similar wrappers still link X.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" dep "${dep}")
      if(dep MATCHES "^[A-Za-z0-9_:.+-]+$")
        list(APPEND todo ${dep})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when one of the given targets links a widget or
# GUI module.
function(wiatrownik_check_core_targets)
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    set(closure "")
    _wiatrownik_link_closure(${target} closure)
    foreach(forbidden Qt6::Widgets Qt6::Gui Qt::Widgets Qt::Gui)
      if(TARGET ${forbidden})
        get_target_property(real ${forbidden} ALIASED_TARGET)
        if(NOT real)
          set(real ${forbidden})
        endif()
        if(real IN_LIST closure OR forbidden IN_LIST closure)
          message(FATAL_ERROR
            "${target} is a core target but links ${forbidden}; "
            "move the widget code into its gui target.")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# The include directories a target compiles with: its own and those of
# everything it links, transitively (plain paths only).
function(_wiatrownik_include_closure target out)
  set(closure "")
  _wiatrownik_link_closure(${target} closure)
  set(dirs "")
  foreach(t ${closure})
    foreach(prop INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      if(prop STREQUAL "INCLUDE_DIRECTORIES")
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
          continue()
        endif()
      endif()
      get_target_property(found ${t} ${prop})
      if(found)
        foreach(dir ${found})
          if(NOT dir MATCHES "\\$<")
            list(APPEND dirs ${dir})
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# Proves, by building small probes with what `target` compiles and links
# with, that the cut holds in the compiler too: `core_header` (one of its
# own) builds, `gui_header` (a widget header of the gui layer above it)
# is not even found, and a Qt widget does not link. Fails the
# configuration otherwise.
function(wiatrownik_probe_core_layer target core_header gui_header)
  _wiatrownik_include_closure(${target} dirs)
  set(probes ${CMAKE_BINARY_DIR}/layer-probes/${target})
  file(WRITE ${probes}/core.cpp "#include \"${core_header}\"\nint main() { return 0; }\n")
  file(WRITE ${probes}/gui.cpp "#include \"${gui_header}\"\nint main() { return 0; }\n")
  file(WRITE ${probes}/widget.cpp
    "#include <QtWidgets/QLabel>\nint main() { QLabel label; return label.isVisible(); }\n")
  foreach(probe core gui widget)
    try_compile(built_${probe} ${probes}/${probe}
      SOURCES ${probes}/${probe}.cpp
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${dirs}"
      COMPILE_DEFINITIONS -fPIC
      LINK_LIBRARIES Qt6::Core
      CXX_STANDARD 20
      OUTPUT_VARIABLE output_${probe})
  endforeach()
  if(NOT built_core)
    message(FATAL_ERROR "layer probe of ${target}: its own header ${core_header} does not "
      "build, so the probe proves nothing:\n${output_core}")
  endif()
  if(built_gui)
    message(FATAL_ERROR "${target} is a core target but can include ${gui_header}; keep "
      "widget headers in the gui include roots.")
  endif()
  if(built_widget)
    message(FATAL_ERROR "${target} is a core target but a Qt widget builds with it.")
  endif()
  message(STATUS "Layer probe of ${target}: ${gui_header} and Qt widgets stay out")
endfunction()
