# The warning level every target of the project builds clean at.
set(VELK_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# velk_program(<target>): what every executable of the project gets; in the
# sanitizer build, undefined-behaviour reports that honour UBSAN_OPTIONS' log_path.
function(velk_program target)
  target_compile_options(${target} PRIVATE ${VELK_WARNINGS})
  if(VELK_ASAN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools/sanitizer/UbsanReportPath.cpp)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  endif()
endfunction()

# velk_library(<folder> DEPS <targets...>)
# Builds every .cpp below <folder> (except program entry points named main.cpp)
# into the static library velk_<folder>.
function(velk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/plugins/")
  add_library(velk_${name} STATIC ${srcs})
  target_include_directories(velk_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(velk_${name} PUBLIC ${ARG_DEPS})
  target_compile_options(velk_${name} PRIVATE ${VELK_WARNINGS})
endfunction()

# velk_test(<folder> DEPS <targets...> [LABELS <labels>])
# One test program per subsystem: every .cpp under tests/<folder>.
function(velk_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;ENV" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  velk_program(test_${name})
  target_link_libraries(test_${name} PRIVATE velk_testsupport ${ARG_DEPS})
  target_compile_definitions(test_${name} PRIVATE
    VELK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data"
    VELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND test_${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES
    LABELS ${name}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${ARG_ENV}")
endfunction()
