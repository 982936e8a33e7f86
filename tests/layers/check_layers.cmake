# Checks the layering of the program's folders (run by ctest as a script):
#  - every include of a product file names a folder at or below its own,
#    and none climbs out of its folder with "..";
#  - a file of each layer that includes a header of the layer above it does
#    not compile with that layer's include path, and one that includes its
#    own layer's header does.
# Arguments: COMPILER, SOURCE_DIR, LAYER_DIR, LAYERS (bottom first), SCRATCH.

set(failures "")
list(LENGTH LAYERS count)

foreach(index RANGE 0 ${count})
  if(index EQUAL count)
    break()
  endif()
  list(GET LAYERS ${index} layer)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cc)
  foreach(f ${files})
    file(STRINGS ${f} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" target "${line}")
      if(target MATCHES "\\.\\.")
        list(APPEND failures "${f}: ${line}: climbs out of its folder")
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" folder "${target}")
      list(FIND LAYERS ${folder} at)
      if(at GREATER index)
        list(APPEND failures "${f}: ${line}: ${folder} is above ${layer}")
      endif()
    endforeach()
  endforeach()
endforeach()

# The include path a layer compiles with: its own folder view and those of
# every layer below it (a layer links all of them, directly or not).
file(MAKE_DIRECTORY ${SCRATCH})
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last})
  list(GET LAYERS ${index} layer)
  set(flags "")
  foreach(below RANGE 0 ${index})
    list(GET LAYERS ${below} name)
    list(APPEND flags "-I${LAYER_DIR}/${name}")
  endforeach()
  file(GLOB own ${SOURCE_DIR}/${layer}/*.h)
  list(GET own 0 own_header)
  get_filename_component(own_header ${own_header} NAME)
  file(WRITE ${SCRATCH}/${layer}_own.cc "#include \"${layer}/${own_header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${SCRATCH}/${layer}_own.cc
    RESULT_VARIABLE own_result OUTPUT_QUIET ERROR_VARIABLE own_error)
  if(NOT own_result EQUAL 0)
    list(APPEND failures "${layer}: its own header ${own_header} does not compile:\n${own_error}")
  endif()
  if(index LESS last)
    math(EXPR up "${index} + 1")
    list(GET LAYERS ${up} upper)
    file(GLOB above ${SOURCE_DIR}/${upper}/*.h)
    list(GET above 0 upper_header)
    get_filename_component(upper_header ${upper_header} NAME)
    file(WRITE ${SCRATCH}/${layer}_up.cc "#include \"${upper}/${upper_header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${SCRATCH}/${layer}_up.cc
      RESULT_VARIABLE up_result OUTPUT_QUIET ERROR_QUIET)
    if(up_result EQUAL 0)
      list(APPEND failures "${layer}: includes ${upper}/${upper_header} from the layer above and builds")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layers ${LAYERS}: no include goes up, and one that tries does not build")
