# The profile and black-list cases talk to a real desk server through the real links.
if(TARGET test_admin)
  target_sources(test_admin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  target_include_directories(test_admin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net)
endif()
