# Two runs of the web-platform-tests selection (tests/wpt/) take a few minutes.
set_tests_properties(${target} PROPERTIES TIMEOUT 900)
