# The leg fixtures (structure dictionary, weekday calendar) shared with the pricing tests.
target_sources(test_products PRIVATE pricing/LegTestSupport.cpp)
# The reconciliation talks to a real desk server through the real links.
target_sources(test_products PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
target_include_directories(test_products PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/net)
# The close-out cases read a trade as the risk windows load it.
target_link_libraries(test_products PRIVATE velk_desk_risk)
