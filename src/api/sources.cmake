list(APPEND Q32_CORE_SOURCES
  api/records.cpp
  api/module.cpp
  api/generate.cpp
  api/ext.cpp
)
if(NOT WIN32)
  list(APPEND Q32_CORE_SOURCES api/dialog_none.cpp)
endif()
