// The one error value below the phases: what kind of failure it is, the
// DOS error number of a failed operation, the operation, and the file it
// concerned, by its DOS name and by the host path that name resolved to.
// Only the phases turn a failed Status into an ending of the run (and only
// the driver picks the exit code).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dos/paths.h"

namespace tambriel {

enum class Op : uint8_t {
  kNone,
  kFind,    // resolving a name to a host path
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kSync,
  kClose,
  kDelete,
  kRename,
  kList,
  kLock,
};

// What a failure is, and so how the run ends on it.
enum class StatusKind : uint8_t {
  kOk,
  // An operation failed with a DOS error number: the run-time error ending.
  kDosError,
  // A file larger than any file of its kind may be: not read, and the run
  // refuses with a message naming it.
  kTooLarge,
  // A file is not the one the run planned on, or does not hold what a
  // record of the program's says it held: not written, and the run refuses
  // with a message naming it and what differs.
  kChanged,
  // A file the run may not use as it stands (a link that leads out of the
  // board's folders, a FIFO or device where a file belongs, a name that is
  // no menu's): the run refuses with a message naming it.
  kRefused,
  // A change would leave a menu entry naming another area than it named
  // before (the last check before a commit): nothing is written, and the
  // run refuses, naming the entry and both areas.
  kWrongReference,
};

// A success is one null pointer: it is made and dropped at every step of
// a run, a failure seldom.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  // A failed operation; a |dos_error| of 0 is a success.
  Status(int dos_error, Op op, HostPath host = {}) : failure_(std::make_unique<Failure>()) {
    failure_->kind = dos_error != 0 ? StatusKind::kDosError : StatusKind::kOk;
    failure_->error = dos_error;
    failure_->op = op;
    failure_->host = std::move(host);
  }
  // A failure of one of the kinds that are not a DOS error.
  Status(StatusKind kind, Op op, HostPath host = {}) : failure_(std::make_unique<Failure>()) {
    failure_->kind = kind;
    failure_->op = op;
    failure_->host = std::move(host);
  }
  static Status TooLarge(Op op, HostPath host) {
    return Status(StatusKind::kTooLarge, op, std::move(host));
  }
  static Status Changed(Op op, HostPath host) {
    return Status(StatusKind::kChanged, op, std::move(host));
  }
  static Status Refused(Op op, HostPath host) {
    return Status(StatusKind::kRefused, op, std::move(host));
  }
  Status(const Status& other)
      : failure_(other.failure_ ? std::make_unique<Failure>(*other.failure_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other) {
      failure_ = other.failure_ ? std::make_unique<Failure>(*other.failure_) : nullptr;
    }
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;
  ~Status() = default;

  static Status Ok() { return {}; }

  bool ok() const { return !failure_ || failure_->kind == StatusKind::kOk; }
  StatusKind kind() const { return Get().kind; }
  // The DOS error number of a kDosError failure, else 0.
  int error() const { return Get().error; }
  Op op() const { return Get().op; }
  const DosPath& dos_path() const { return Get().dos; }
  const HostPath& host_path() const { return Get().host; }
  // A line for the operator where the number alone cannot say what to
  // check: the candidates of an ambiguous name, the drive without a folder.
  const std::string& detail() const { return Get().detail; }
  // The host's errno value behind the failure, when a host call failed.
  int host_errno() const { return Get().host_errno; }
  // The setting the detail line already names as the one to check (a
  // TAMBRIEL_DRIVE_X for a drive without a folder): no further hint about
  // the settings is added to it.  Empty when none is to blame.
  const std::string& blamed_setting() const { return Get().blamed; }

  // The DOS name the failing file had in the run, when the layer that
  // failed knew only its host path.
  Status& Named(const DosPath& dos) {
    if (!ok() && failure_->dos.empty()) failure_->dos = dos;
    return *this;
  }
  Status& WithHost(const HostPath& host) {
    if (!ok() && failure_->host.empty()) failure_->host = host;
    return *this;
  }
  // The failure is to be told as one of |host|'s, whatever path the call
  // that failed was given (a file written under a name of its own to take
  // |host|'s place).
  Status& AtHost(const HostPath& host) {
    if (!ok()) failure_->host = host;
    return *this;
  }
  Status& WithDetail(std::string detail) {
    Mutable().detail = std::move(detail);
    return *this;
  }
  // The same failure under another operation (an open that failed while
  // its name was looked up reads as a failed open).
  Status& As(Op op) {
    Mutable().op = op;
    return *this;
  }
  Status& WithErrno(int err) {
    Mutable().host_errno = err;
    return *this;
  }
  Status& Blaming(std::string setting) {
    Mutable().blamed = std::move(setting);
    return *this;
  }
  // A second failure that came of this one: a commit that failed, and
  // then the put-back of what it had written.
  Status& FollowedBy(const Status& then) {
    if (!then.ok()) Mutable().then = std::make_shared<Status>(then);
    return *this;
  }
  const Status* followed_by() const { return Get().then.get(); }

  // For a caller that has decided the failure does not matter.
  void Ignore() const {}

 private:
  struct Failure {
    StatusKind kind = StatusKind::kOk;
    int error = 0;
    Op op = Op::kNone;
    DosPath dos;
    HostPath host;
    std::string detail;
    std::string blamed;
    int host_errno = 0;
    std::shared_ptr<const Status> then;
  };

  const Failure& Get() const {
    static const Failure kNone;
    return failure_ ? *failure_ : kNone;
  }
  Failure& Mutable() {
    if (!failure_) failure_ = std::make_unique<Failure>();
    return *failure_;
  }

  std::unique_ptr<Failure> failure_;
};

// A value, or the Status of why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status failure) : status_(std::move(failure)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  Status&& TakeStatus() { return std::move(status_); }

  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace tambriel

// Returns a failed Status from the enclosing function.
#define TRY(expr)                            \
  do {                                       \
    ::tambriel::Status try_status_ = (expr); \
    if (!try_status_.ok()) return try_status_; \
  } while (0)

#define TRY_CONCAT_INNER(a, b) a##b
#define TRY_CONCAT(a, b) TRY_CONCAT_INNER(a, b)
// Declares |decl| from a Result's value, or returns its failed Status.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(TRY_CONCAT(try_result_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr) \
  auto tmp = (expr);                     \
  if (!tmp.ok()) return tmp.TakeStatus(); \
  decl = std::move(*tmp)
