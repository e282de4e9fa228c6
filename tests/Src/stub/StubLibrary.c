/* A shared library that has none of the entry points the loader binds. */
int vidorra_stub_library_marker(void) { return 42; }
