# The leg fixtures (structure catalogue, weekday calendar) shared with the pricing tests.
target_sources(test_pricing_ui PRIVATE pricing/LegTestSupport.cpp)
# The volatility window holds the OpenGL volatility surface (QGLWidget), which
# needs a real X server: its cases (named *OpenGl*) skip offscreen and run here.
if(TARGET test_pricing_ui)
  velk_x_test(pricing_ui_opengl pricing_ui test_pricing_ui --gtest_filter=*OpenGl*)
endif()
