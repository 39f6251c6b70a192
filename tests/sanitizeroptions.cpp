// SPDX-License-Identifier: MIT
// Default settings for the sanitizer builds, compiled into every program so
// that ctest, the program itself and the children the tests start all behave
// alike without any environment. Variables such as ASAN_OPTIONS still win.

extern "C" {

const char *__asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1";
}

const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

// Leaks inside system libraries that the program does not own and cannot
// free. Only third-party libraries belong here, never the program's code.
const char *__lsan_default_suppressions()
{
    // D-Bus keeps a connection buffer until the process ends (seen under xcb).
    // Qt 6.8's desktop services under xcb ask the portal's screenshot service
    // for its version; the watcher of that call is freed only by the answer,
    // which a program that ends first never reads.
    // Qt 6.4 leaves some of the Wayland client's objects to the process's end
    // (seen in a second start, which ends before it shows a window).
    return "leak:libdbus-1.so\n"
           "leak:QGenericUnixServices::QGenericUnixServices\n"
           "leak:libwayland-client.so\n";
}

} // extern "C"
