// ThreadSanitizer defaults for the window tests; TSAN_OPTIONS still adds to them.
// Qt paints large fills on its own pool threads inside its uninstrumented
// libraries, where the tool cannot see the synchronisation; and QProcess forks
// a multi-threaded test only to exec the simulator at once.
extern "C" const char *__tsan_default_options() {
    return "ignore_noninstrumented_modules=1:die_after_fork=0";
}
