# CPack's pre-build script (packaging/CMakeLists.txt): strips the programs and modules that
# the install step put into the packages' staging folders the way Debian's dh_strip does,
# leaving out the .comment and .note sections that CPACK_STRIP_FILES would keep.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs ${staged})
list(FILTER programs INCLUDE REGEX "/usr/bin/[^/]+$")
set(modules ${staged})
list(FILTER modules INCLUDE REGEX "/usr/lib/.+[.]so$")
if(NOT programs)
  message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(file ${programs} ${modules})
  set(unneeded)
  if(file IN_LIST modules)
    set(unneeded --strip-unneeded)
  endif()
  execute_process(
    COMMAND ${CPACK_STELVANE_STRIP} --remove-section=.comment --remove-section=.note
            ${unneeded} ${file}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot strip ${file}")
  endif()
endforeach()
