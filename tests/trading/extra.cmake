# The trading cases share the security table and the fresh-start fixture of the
# stores tests, and the desk-server and application fixtures of the net tests.
if(TARGET test_trading)
  target_sources(test_trading PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/stores/TradingTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stores/FreshStart.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/stores/StoreTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  target_include_directories(test_trading PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/stores ${CMAKE_CURRENT_SOURCE_DIR}/net)
endif()
if(TARGET test_trading)
  # The tick feed cases run the real desk server program.
  add_dependencies(test_trading desk_server)
  target_compile_definitions(test_trading PRIVATE VELK_DESK_SERVER_PROGRAM="$<TARGET_FILE:desk_server>")
endif()
if(TARGET test_trading)
  # Deal and basket files of the combination and deal-import cases.
  target_compile_definitions(test_trading PRIVATE VELK_TRADING_DATA="${CMAKE_CURRENT_SOURCE_DIR}/trading/data")
endif()
