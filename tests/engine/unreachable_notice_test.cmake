# The notice is looked at on a screen scaled to 200 %.
set_tests_properties(${target} PROPERTIES ENVIRONMENT QT_SCALE_FACTOR=2)
