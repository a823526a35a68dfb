#include <cstdlib>
#include <exception>

// Replaces libstdc++'s default terminate handler, which names the uncaught exception's type on
// standard error before it aborts: a desktop program has no console to show that on, and the name
// needs the C++ demangler and the C runtime's formatter, about 75 KB of the executable. Defining
// the symbol here keeps the linker from taking the library's copy; the end is the same abort.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
