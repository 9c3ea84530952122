# The program's command line on a machine without a display: --help and --version answer and an unknown option
# is refused with exit code 2, before the window system is touched (it would fail here, having no display).
function(expect code text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb
                          ${PROGRAM} ${ARGN}
                  RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL code)
    message(FATAL_ERROR "songguo ${ARGN}: exit code ${got}, not ${code}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "songguo ${ARGN}: no \"${text}\" in\n${out}${err}")
  endif()
endfunction()

expect(0 "--home" --help)
expect(0 "松果记账本 ${VERSION}" --version)
expect(2 "--frob" --frob)
expect(2 "--help" --home)
