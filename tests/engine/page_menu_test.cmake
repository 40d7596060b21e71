# The pages it tries are the simulator's.
add_dependencies(${target} lumora_service_sim)
