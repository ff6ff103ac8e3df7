# Common flags and helpers for every Sondrix target.

set(SONDRIX_WARNINGS
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic
  # Designated initializers that leave members to their defaults are the point of them.
  -Wno-missing-field-initializers)
# Known false positives of GCC 12 inside third-party headers at -O2.
set(SONDRIX_NO_ERROR_WARNINGS
  -Wno-error=stringop-overflow -Wno-error=array-bounds -Wno-error=maybe-uninitialized
  -Wno-error=restrict -Wno-error=null-dereference)

option(SONDRIX_TSAN "Build with ThreadSanitizer (not together with SONDRIX_SANITIZE)" OFF)
if(SONDRIX_TSAN AND SONDRIX_SANITIZE)
  message(FATAL_ERROR "SONDRIX_TSAN and SONDRIX_SANITIZE cannot be combined")
endif()
option(SONDRIX_FUZZ "Build the fuzz targets in fuzz/ (needs clang)" OFF)
# clang 14 cannot emit the function-type check's prologue data for coroutines, so that one check is left out.
set(SONDRIX_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=all
  -fno-omit-frame-pointer)
if(SONDRIX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "SONDRIX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

function(sondrix_target_defaults target)
  target_compile_options(${target} PRIVATE ${SONDRIX_WARNINGS})
  if(SONDRIX_WERROR)
    target_compile_options(${target} PRIVATE -Werror ${SONDRIX_NO_ERROR_WARNINGS})
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH)
  # The product spells every text's encoding (QStringLiteral, QLatin1String, QString::fromUtf8).
  get_target_property(defaults_dir ${target} SOURCE_DIR)
  string(FIND "${defaults_dir}/" "${PROJECT_SOURCE_DIR}/src/" product_pos)
  if(product_pos EQUAL 0)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII)
  endif()
  if(SONDRIX_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(SONDRIX_SANITIZE)
    # Any report stops the program, so a test cannot pass over one.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all)
  endif()
  # Fuzzing build (clang only): instrument the code under test; the targets in fuzz/ add the fuzzer's main.
  # The native libraries (shared, or linked into one) stay uninstrumented: clang links the sanitizer runtime
  # into executables only.
  get_target_property(target_dir ${target} SOURCE_DIR)
  string(FIND "${target_dir}/" "${PROJECT_SOURCE_DIR}/native/" native_pos)
  if(SONDRIX_FUZZ AND NOT native_pos EQUAL 0)
    target_compile_options(${target} PRIVATE ${SONDRIX_FUZZ_FLAGS})
    target_link_options(${target} PRIVATE ${SONDRIX_FUZZ_FLAGS})
  endif()
endfunction()

# sondrix_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...): gives the target an include root of
# its own in the build tree that holds only the given folders (relative to the project; seen under their path
# below src/, tools/ or tests/, e.g. src/ui/widgets as "ui/widgets/"), as links to the sources. A target sees
# another layer's headers only through linking it, so a missing link fails to compile.
function(sondrix_include_root target scope)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(folder IN LISTS ARGN)
    string(REGEX REPLACE "^(src|tools|tests)/" "" seen_as ${folder})
    set(link ${root}/${seen_as})
    set(source ${PROJECT_SOURCE_DIR}/${folder})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(NOT current STREQUAL source)
        file(REMOVE ${link})
      endif()
    endif()
    if(NOT IS_SYMLINK ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${source} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# sondrix_library(<name> [FOLDERS ...] [PUBLIC_LINK ...] [PRIVATE_LINK ...]): a static library of every
# source in the calling folder, or only in the given sub-folders of it (one folder holding several layers).
function(sondrix_library name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(folders ${here})
  if(ARG_FOLDERS)
    list(TRANSFORM ARG_FOLDERS PREPEND ${here}/ OUTPUT_VARIABLE folders)
  endif()
  list(TRANSFORM folders PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE roots)
  set(srcs)
  foreach(root IN LISTS roots)
    file(GLOB_RECURSE root_srcs CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h ${root}/*.qrc)
    list(APPEND srcs ${root_srcs})
  endforeach()
  add_library(${name} STATIC ${srcs})
  sondrix_include_root(${name} PUBLIC ${folders})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  sondrix_target_defaults(${name})
endfunction()

# sondrix_test(<name> [GUI | WIDGETS] LINK ...): one GoogleTest executable of every source in the calling
# folder. Its main makes the process's own HOME, XDG and temporary folders, then a QCoreApplication (GUI: a
# QGuiApplication, WIDGETS: a QApplication; only the layers with widgets may ask for that).
function(sondrix_test name)
  # EXCLUDE: sub-folders (relative to this one) whose sources belong to other programs.
  cmake_parse_arguments(ARG "GUI;WIDGETS" "" "LINK;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${folder}/")
  endforeach()
  add_executable(${name} ${srcs})
  set(test_main sondrix_test_main)
  if(ARG_WIDGETS)
    set(test_main sondrix_test_main_widgets)
  elseif(ARG_GUI)
    set(test_main sondrix_test_main_gui)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} ${test_main} sondrix_test_support GTest::gmock)
  sondrix_target_defaults(${name})
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # Labelled by binary, so a lane can pick one layer's tests (ctest -L).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${name})
endfunction()
