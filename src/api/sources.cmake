list(APPEND Q32_CORE_SOURCES
  api/records.cpp
  api/module.cpp
)
