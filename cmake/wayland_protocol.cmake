# Client code of a Wayland protocol from Debian's wayland-protocols, generated at build time by
# wayland-scanner (no protocol file is copied into the tree).
#   toddle_wayland_protocol(OUT_VAR DIR XML [SERVER])
# XML is the protocol's path under wayland-protocols' folder (e.g.
# stable/xdg-shell/xdg-shell.xml), or a full path (another package's protocol); DIR/<name>-client-protocol.h and DIR/<name>-protocol.c are
# made, and OUT_VAR is set to both, as sources of the target that includes the header (with DIR
# among its include folders). With SERVER, DIR/<name>-server-protocol.h is made too, for a
# compositor of the tests' own: the interface tables in <name>-protocol.c serve both sides.
# The backend's library, the Wayland tests and the Wayland benchmark each make their own copy.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TODDLE_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
pkg_get_variable(TODDLE_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT TODDLE_WAYLAND_PROTOCOLS OR NOT TODDLE_WAYLAND_SCANNER)
  message(FATAL_ERROR "TODDLE_WAYLAND needs wayland-protocols and wayland-scanner (Debian wayland-protocols, libwayland-bin)")
endif()

function(toddle_wayland_protocol out_var dir xml)
  get_filename_component(name ${xml} NAME_WE)
  if(IS_ABSOLUTE ${xml})
    set(source ${xml})
  else()
    set(source ${TODDLE_WAYLAND_PROTOCOLS}/${xml})
  endif()
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  set(outputs ${header} ${code})
  set(server_command)
  if(ARGN STREQUAL "SERVER")
    set(server_header ${dir}/${name}-server-protocol.h)
    list(APPEND outputs ${server_header})
    set(server_command COMMAND ${TODDLE_WAYLAND_SCANNER} server-header ${source} ${server_header})
  elseif(ARGN)
    message(FATAL_ERROR "toddle_wayland_protocol: unexpected arguments ${ARGN}")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TODDLE_WAYLAND_SCANNER} client-header ${source} ${header}
    ${server_command}
    COMMAND ${TODDLE_WAYLAND_SCANNER} private-code ${source} ${code}
    DEPENDS ${source}
    COMMENT "Generating the ${name} protocol code" VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
