# The corpus replay: every saved input of every fuzz target through the same
# checks, in the normal build (label corpus).
# The schema helpers of the test support are built in too: the fuzz programs
# bring their own main and cannot link the test support library.
add_library(velk_fuzz_targets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FuzzTargets.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FuzzClient.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzTableReply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FuzzZipRead.cpp ${CMAKE_CURRENT_LIST_DIR}/FuzzDeskSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/TestDatabases.cpp)
target_include_directories(velk_fuzz_targets PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${PROJECT_SOURCE_DIR})
target_compile_definitions(velk_fuzz_targets PRIVATE VELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(velk_fuzz_targets PUBLIC velk_net velk_app velk_stores velk_desk_server velk_updater Qt5::Sql)

add_executable(test_corpus ${CMAKE_CURRENT_LIST_DIR}/test_corpus.cpp)
target_link_libraries(test_corpus PRIVATE velk_fuzz_targets velk_testsupport)
velk_program(test_corpus)
target_compile_definitions(test_corpus PRIVATE VELK_CORPUS_DIR="${CMAKE_CURRENT_LIST_DIR}/corpus")
add_test(NAME corpus COMMAND test_corpus --gtest_color=no)
set_tests_properties(corpus PROPERTIES LABELS corpus ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# libFuzzer programs, one per target (scripts/fuzz.sh builds them with clang).
if(VELK_FUZZ)
  file(GLOB fuzz_targets ${CMAKE_CURRENT_LIST_DIR}/targets/fuzz_*.cpp)
  foreach(src ${fuzz_targets})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE velk_fuzz_targets)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
