# The data market cases that cross a real link use the desk server test support.
if(TARGET test_marketdata_ui)
  target_sources(test_marketdata_ui PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/net/NetTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/DeskTestSupport.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/net/ClientTestSupport.cpp ${CMAKE_CURRENT_SOURCE_DIR}/net/LoginTestSupport.cpp)
  # The producer and upload tabs and the volatility surface draw with OpenGL
  # (QGLWidget), which needs a real X server: their cases (named OpenGl* and
  # VolatilitySurfaceGl*) skip offscreen and run here.
  velk_x_test(marketdata_ui_opengl marketdata_ui test_marketdata_ui --gtest_filter=*OpenGl*:*VolatilitySurfaceGl*)
  # Cases about the room a window takes on a desk's 1600 x 1000 screen
  # (named DeskScreen*) skip offscreen, whose screen is smaller, and run here.
  velk_x_test(marketdata_ui_desk_screen marketdata_ui test_marketdata_ui --gtest_filter=*DeskScreen*)
  # They draw nothing with OpenGL: without Qt's GLX integration no Mesa driver
  # is loaded, whose start-up allocation outlives its unloading and reads as a
  # leak of no module under LeakSanitizer.
  set_tests_properties(marketdata_ui_desk_screen PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=none")
endif()
