# Windows only: the preview control stand-in, and q32Base's display services.
add_library(q32Clips SHARED q32clips.cpp)
target_include_directories(q32Clips PUBLIC ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(q32Clips PRIVATE Q32CLIPS_BUILD)
q32_stdcall_dll(q32Clips)
target_link_libraries(q32Clips PRIVATE q32Base q32registry user32 gdi32)

target_sources(q32Base PRIVATE q32display.cpp)
