# The test's own StatusNotifierWatcher is a QtDBus object.
target_link_libraries(${target} PRIVATE Qt6::DBus)
