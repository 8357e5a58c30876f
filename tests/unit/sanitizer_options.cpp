// Built into the sanitized unit tests only: the sanitizers read these before main runs, so the
// tests behave the same from ctest, from a shell or under a debugger, whatever the environment says.
extern "C" const char *__asan_default_options(void)
{
    return "detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1";
}

extern "C" const char *__ubsan_default_options(void)
{
    return "print_stacktrace=1:halt_on_error=1";
}
