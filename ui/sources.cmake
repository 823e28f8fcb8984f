target_sources(updcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/interactive_${UPD_OS}.cpp
)
