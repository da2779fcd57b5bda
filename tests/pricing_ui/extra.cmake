# The leg fixtures (structure catalogue, weekday calendar) shared with the pricing tests.
target_sources(test_pricing_ui PRIVATE pricing/LegTestSupport.cpp)
# The volatility window holds the OpenGL volatility surface (QGLWidget), which
# needs a real X server: its cases (named *OpenGl*) skip offscreen and run here.
if(TARGET test_pricing_ui)
  find_program(XVFB_RUN xvfb-run REQUIRED)
  add_test(NAME pricing_ui_opengl
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:test_pricing_ui> --gtest_color=no
            --gtest_filter=*OpenGl*)
  set_tests_properties(pricing_ui_opengl PROPERTIES LABELS pricing_ui ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
