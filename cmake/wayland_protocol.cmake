# Client code of a Wayland protocol from Debian's wayland-protocols, generated at build time by
# wayland-scanner (no protocol file is copied into the tree).
#   toddle_wayland_protocol(OUT_VAR DIR XML)
# XML is the protocol's path under wayland-protocols' folder (e.g.
# stable/xdg-shell/xdg-shell.xml); DIR/<name>-client-protocol.h and DIR/<name>-protocol.c are
# made, and OUT_VAR is set to both, as sources of the target that includes the header (with DIR
# among its include folders). The backend's library, the Wayland tests and the Wayland
# benchmark each make their own copy.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TODDLE_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
pkg_get_variable(TODDLE_WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT TODDLE_WAYLAND_PROTOCOLS OR NOT TODDLE_WAYLAND_SCANNER)
  message(FATAL_ERROR "TODDLE_WAYLAND needs wayland-protocols and wayland-scanner (Debian wayland-protocols, libwayland-bin)")
endif()

function(toddle_wayland_protocol out_var dir xml)
  get_filename_component(name ${xml} NAME_WE)
  set(source ${TODDLE_WAYLAND_PROTOCOLS}/${xml})
  set(header ${dir}/${name}-client-protocol.h)
  set(code ${dir}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TODDLE_WAYLAND_SCANNER} client-header ${source} ${header}
    COMMAND ${TODDLE_WAYLAND_SCANNER} private-code ${source} ${code}
    DEPENDS ${source}
    COMMENT "Generating the ${name} protocol code" VERBATIM)
  set(${out_var} ${code} ${header} PARENT_SCOPE)
endfunction()
