# What every Windows target gets: the Windows 10 API, and the socket
# libraries that Asio's Windows event loop links against.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX)
target_link_libraries(lorimet_asio INTERFACE ws2_32 mswsock)
