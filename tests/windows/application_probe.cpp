// Preloaded into the program in place of QApplication's constructor: prints
// what the process holds at the moment its application object would come to
// exist, then ends the process there.
#include <fcntl.h>
#include <unistd.h>

extern "C" void ApplicationProbe(void*, int&, char**, int) __asm__("_ZN12QApplicationC1ERiPPci");

void ApplicationProbe(void*, int&, char**, int) {
  const int status = open("/proc/self/status", O_RDONLY);
  char buffer[4096];
  for (ssize_t got; status >= 0 && (got = read(status, buffer, sizeof buffer)) > 0;) {
    if (write(STDOUT_FILENO, buffer, static_cast<size_t>(got)) != got) break;
  }
  _exit(0);
}
