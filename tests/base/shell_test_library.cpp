// A library that exists only beside the shell test program.
extern "C" __declspec(dllexport) int tvx_shell_test_answer() { return 42; }
