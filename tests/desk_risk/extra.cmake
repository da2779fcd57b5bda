# The hedge cases run on the trading desk's fixtures: the security table, the
# fresh-start fixture and the local book with the real dispatch.
if(TARGET test_desk_risk)
  target_sources(test_desk_risk PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/pricing/BookTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stores/TradingTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stores/FreshStart.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/trading/DeskFixture.cpp)
  target_include_directories(test_desk_risk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/stores
    ${CMAKE_CURRENT_SOURCE_DIR}/trading ${CMAKE_CURRENT_SOURCE_DIR}/pricing)
endif()
if(TARGET test_desk_risk)
  # The desk hedge panel runs the real program's links to a desk server on 127.0.0.1.
  target_sources(test_desk_risk PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  target_include_directories(test_desk_risk PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net)
endif()
