# SPDX-License-Identifier: MIT
# The warnings every target of the project compiles with.
add_library(mira_warnings INTERFACE)
target_compile_options(mira_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow>)

# mira_add_layer(<name> SOURCES <files...> [DEPENDS <layers or targets...>] [PRIVATE <targets...>])
#
# One static library mira_<name> for the folder <name>/. Its headers are
# reachable as "<name>/..." only from the layer itself and from the targets
# that link it: each layer's include folder holds nothing but a link to its
# own source folder, so an include of a layer not depended on fails to
# compile ("No such file"), and so does a call into it.
function(mira_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;PRIVATE")
  set(target mira_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE mira_warnings ${ARG_PRIVATE})
endfunction()

# The build runs at every keystroke: the pixel loops get -O3 in optimised builds (None is the
# build type of a Debian package, optimised by the flags of dpkg-buildflags).
function(mira_fast_pixels target)
  if(MIRA_FAST_PIXELS)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,None>:-O3>)
  endif()
endfunction()
