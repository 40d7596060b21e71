# Forty starts of the real program: more than the usual bound on a busy machine.
set_tests_properties(${target} PROPERTIES TIMEOUT 600)
