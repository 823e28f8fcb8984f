target_sources(updtestsupport PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp
)
