# The leg fixtures (structure dictionary, weekday calendar) shared with the pricing tests.
target_sources(test_products PRIVATE pricing/LegTestSupport.cpp)
