#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// How the file code says what went wrong: in French, naming the file and, for
// a bad row, its line.
namespace carvelo {

// Why a file could not be read or written.
class SignalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// « text », as the messages quote names and values.
std::string Quoted(std::string_view text);

// The last part of a path.
std::string FileName(std::string_view path);

[[noreturn]] void Fail(std::string_view path, const std::string& why);
[[noreturn]] void FailAtLine(std::string_view path, std::size_t line, const std::string& why);

// A system error number in the user's words.
std::string SystemReason(int error);

}  // namespace carvelo
