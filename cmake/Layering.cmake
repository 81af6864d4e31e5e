# The layering of src/, checked at every build: text ← net ← ui ← features ← session, store ←
# app, with settings (Qt Core alone) below session, store and ui/qt, and ui/qt on ui and
# settings. A library's link list names only libraries below it; its folder's files include
# only headers of its own folder and of the folders named here, so an include from a folder
# above fails the build before anything links. A feature may include another feature's header
# only where its call is named in its list (track runs search, draws chart rows, exports).

# quillet_check_includes(<target> FOLDER <folder under src> MAY_INCLUDE <folder>...)
function(quillet_check_includes target)
  cmake_parse_arguments(L "" "FOLDER" "MAY_INCLUDE" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${L_FOLDER})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp)
  string(REPLACE "/" "_" name "${L_FOLDER}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.checked)
  # Lists travel as "|"-separated words: a ";" would split the command's arguments.
  string(REPLACE ";" "|" sourceWords "${sources}")
  string(REPLACE ";" "|" allowedWords "${L_FOLDER};${L_MAY_INCLUDE}")
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DFOLDER=${L_FOLDER}" "-DALLOWED=${allowedWords}"
            "-DSOURCES=${sourceWords}" "-DSTAMP=${stamp}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that src/${L_FOLDER} includes nothing from a folder above it"
    VERBATIM)
  add_custom_target(${name}_includes_checked DEPENDS ${stamp})
  add_dependencies(${target} ${name}_includes_checked)
endfunction()
