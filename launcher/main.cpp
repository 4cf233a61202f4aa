/*
 * Passes the arguments after the program name, and the environment, as spans to
 * carvelo::ports::Run and returns its status.
 */
#include <unistd.h>

#include <span>

#include "launcher/port_launcher.h"

int main(int argc, char** argv) {
  std::size_t variables = 0;
  while (environ[variables] != nullptr) ++variables;
  return carvelo::ports::Run(std::span<const char* const>(argv + (argc > 0), argv + argc),
                             std::span<const char* const>(environ, variables));
}
