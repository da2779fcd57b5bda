# The leg fixtures (structure catalogue, weekday calendar) shared with the pricing tests.
target_sources(test_pricing_ui PRIVATE pricing/LegTestSupport.cpp)
