target_sources(updcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/background_updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_updater.cpp
)
