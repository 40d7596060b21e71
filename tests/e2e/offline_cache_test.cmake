add_dependencies(${target} lumora_service_sim lumora)
