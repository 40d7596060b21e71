target_link_libraries(${target} PRIVATE embedding_codec)
