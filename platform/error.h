// One way for a step to fail: an error carries a code that callers branch on and a reason that
// a person can read (the HTTP status, the OS's text, the file name). ErrorOr<T> holds a value
// or an error; UPD_TRY hands an error on to the caller with its reason intact.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

enum class ErrorCode {
  Network,      // no connection, reset, time-out, a body cut short
  HttpStatus,   // the server answered with something other than the file
  Digest,       // a file's bytes do not match its listed digest or size
  FileSystem,   // a file or folder could not be read, written, renamed or removed
  Refused,      // input that must not be used: a name leaving its folder, an oversized answer
  NoServer,     // no update server could be found
  Stopped,      // a stop was asked for
  Signature,    // a release's signature is missing, unknown, bad or expired
  Internal,     // anything else (out of memory, an unexpected state)
};

struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string reason;
};

inline Error MakeError(ErrorCode code, std::string reason) { return Error{code, std::move(reason)}; }

template <typename T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : v_(std::move(value)) {}
  ErrorOr(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T release_value() { return std::move(std::get<0>(v_)); }
  const Error& error() const { return std::get<1>(v_); }
  Error release_error() { return std::move(std::get<1>(v_)); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error, for steps that give nothing back.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status Ok() { return {}; }

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }
  Error release_error() { return std::move(*error_); }
  const std::string& reason() const {
    static const std::string kNone;
    return error_ ? error_->reason : kNone;
  }

 private:
  std::optional<Error> error_;
};

// Adds what was being done in front of the reason: "a.dll: HTTP 404".
inline Error Context(const std::string& what, Error error) {
  error.reason = what + ": " + error.reason;
  return error;
}

}  // namespace platform

// Standard C++ has no statement expressions, so there are two forms.
// UPD_TRY(expr): expr gives a Status or an ErrorOr; on error the enclosing function returns it.
#define UPD_TRY(expr)                                                     \
  do {                                                                    \
    auto upd_try_result_ = (expr);                                        \
    if (!upd_try_result_.ok()) return upd_try_result_.release_error();    \
  } while (0)

// UPD_TRY_ASSIGN(decl, expr): expr gives an ErrorOr; on success its value initialises decl
// ("auto list", "std::string text"), on error the enclosing function returns the error.
#define UPD_TRY_CONCAT_(a, b) a##b
#define UPD_TRY_NAME_(line) UPD_TRY_CONCAT_(upd_try_value_, line)
#define UPD_TRY_ASSIGN(decl, expr)                                                   \
  auto UPD_TRY_NAME_(__LINE__) = (expr);                                             \
  if (!UPD_TRY_NAME_(__LINE__).ok()) return UPD_TRY_NAME_(__LINE__).release_error(); \
  decl = UPD_TRY_NAME_(__LINE__).release_value()
