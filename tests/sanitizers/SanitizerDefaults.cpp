// The options the sanitizer runtimes start with in every checked executable, so
// that ctest, a debugger or a plain run behave alike without any environment.
// An ASAN_OPTIONS (etc.) variable still overrides them one by one.

#ifndef LUMODRAVE_SANITIZER_SUPPRESSIONS
 #define LUMODRAVE_SANITIZER_SUPPRESSIONS ""
#endif

#define LUMODRAVE_DEFAULT_OPTIONS(name, options) \
    extern "C" __attribute__ ((visibility ("default"), used)) const char* name() { return options; }

// Leaks are checked at exit; a report of any kind ends the run with a failure.
LUMODRAVE_DEFAULT_OPTIONS (__asan_default_options,
                           "detect_leaks=1:check_initialization_order=1:strict_init_order=1:"
                           "detect_stack_use_after_return=1:strict_string_checks=1:"
                           "allocator_may_return_null=0:print_summary=1")

LUMODRAVE_DEFAULT_OPTIONS (__lsan_default_options,
                           "suppressions=" LUMODRAVE_SANITIZER_SUPPRESSIONS "/leaks.supp:print_suppressions=0")

LUMODRAVE_DEFAULT_OPTIONS (__ubsan_default_options,
                           "print_stacktrace=1:halt_on_error=1:"
                           "suppressions=" LUMODRAVE_SANITIZER_SUPPRESSIONS "/undefined.supp")

LUMODRAVE_DEFAULT_OPTIONS (__tsan_default_options,
                           "halt_on_error=1:second_deadlock_stack=1:"
                           "suppressions=" LUMODRAVE_SANITIZER_SUPPRESSIONS "/threads.supp:print_suppressions=0")
