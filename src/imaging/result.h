/*
 * Carries either a value or an Error out of an operation; callers test it with operator bool, then
 * read value() or error(). Status is Result<void>, which keeps only a success flag and an Error,
 * and Ok() builds its success. RASTERRA_TRY returns a failed Result's Error, which converts into
 * the enclosing function's own Result type.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace rasterra {

/// Why an operation failed; the message carries the concrete reason.
enum class ErrorCode {
  Io,
  NotFound,
  UnknownFormat,
  BadSignature,
  Truncated,
  Corrupt,
  Unsupported,
  LimitExceeded,
  Overflow,
  OutOfMemory,
  Cancelled,
  Internal,
};

struct Error {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
};

inline Error MakeError(ErrorCode code, std::string message) {
  return Error{code, std::move(message)};
}

/// A value or an Error, shaped like std::expected.
template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result<T> can return a T or a
  // MakeError(...) directly.
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return m_state.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // Only valid when has_value(); on an Error, std::get throws std::bad_variant_access, as error()
  // does on a value.
  T& value() { return std::get<0>(m_state); }
  const T& value() const { return std::get<0>(m_state); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(m_state); }

 private:
  std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_ok(false), m_error(std::move(error)) {}

  bool has_value() const { return m_ok; }
  explicit operator bool() const { return m_ok; }
  // On success this is a default Error: code Internal, empty message.
  const Error& error() const { return m_error; }

 private:
  bool m_ok = true;
  Error m_error;
};

using Status = Result<void>;

inline Status Ok() { return Status(); }

}  // namespace rasterra

/// Returns the error of a failed Result from the enclosing function.
#define RASTERRA_TRY(expr)                      \
  do {                                          \
    auto rasterraTryResult_ = (expr);           \
    if (!rasterraTryResult_)                    \
      return rasterraTryResult_.error();        \
  } while (false)
