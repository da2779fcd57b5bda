# The data market cases that cross a real link use the desk server test support.
if(TARGET test_marketdata_ui)
  target_sources(test_marketdata_ui PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  # The producer and upload tabs and the volatility surface draw with OpenGL
  # (QGLWidget), which needs a real X server: their cases (named OpenGl* and
  # VolatilitySurfaceGl*) skip offscreen and run here.
  find_program(XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME marketdata_ui_opengl
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:test_marketdata_ui> --gtest_color=no
            --gtest_filter=*OpenGl*:*VolatilitySurfaceGl*)
  set_tests_properties(marketdata_ui_opengl PROPERTIES LABELS marketdata_ui ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
