#pragma once
// The one owner of a raw file descriptor in the program: closed with the object, moved, never
// copied.
namespace quarn::platform {

// An open file descriptor, closed with the object; -1 for none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what it holds (if anything) and takes `fd`.
  void reset(int fd = -1);
  // Closes what it holds and says how that went: 0, or the errno of a close that failed (which,
  // for a file just written, may be the write's own failure).
  int close();

 private:
  int fd_ = -1;
};

// Both ends of a pipe.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Opens `pipe` with both ends close-on-exec, so that a child another thread starts meanwhile
// never holds them (its end of output would then never be seen). 0, or the errno of the failure.
int open_pipe(Pipe& pipe);

}  // namespace quarn::platform
