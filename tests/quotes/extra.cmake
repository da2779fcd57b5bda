# The chat cases talk to a real desk server over loopback.
if(TARGET test_quotes)
  target_sources(test_quotes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  target_include_directories(test_quotes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net)
endif()
# The response cases share the leg fixtures of the pricing tests (scratch
# database with a structure catalogue, loaded dictionary, weekday calendar).
if(TARGET test_quotes)
  target_sources(test_quotes PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/pricing/LegTestSupport.cpp)
endif()
