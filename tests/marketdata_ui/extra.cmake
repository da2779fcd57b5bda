# The volatility surface draws with OpenGL (a QGLWidget), which the offscreen
# platform cannot give: those cases run again under a virtual X server.
if(TARGET test_marketdata_ui)
  add_test(NAME marketdata_ui_surface_gl
    COMMAND xvfb-run -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:test_marketdata_ui> --gtest_color=no
            --gtest_filter=*VolatilitySurfaceGl*)
  set_tests_properties(marketdata_ui_surface_gl PROPERTIES
    LABELS marketdata_ui
    ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
