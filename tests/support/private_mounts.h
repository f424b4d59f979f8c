#pragma once
// A mount namespace private to the calling thread, for the tests that mount a disk of their own: what
// is mounted while it lives is seen by the thread and the processes it starts, by nobody else, and
// goes with it. Leaving, the thread is put back into the namespace it came from, at the root and in
// the working folder it had (a chroot's included), so that the tests after it run where they did.
// Needs root (CAP_SYS_ADMIN) and a "/" that is a mount, which a chroot into a plain folder lacks;
// elsewhere entered() is false and why() says which, for a skip.
#include <string>

namespace quarn::test {

class PrivateMounts {
 public:
  PrivateMounts();
  ~PrivateMounts();
  PrivateMounts(const PrivateMounts&) = delete;
  PrivateMounts& operator=(const PrivateMounts&) = delete;

  bool entered() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  int home_namespace_ = -1;
  int home_root_ = -1;
  int home_cwd_ = -1;
  bool unshared_ = false;
  std::string why_;
};

}  // namespace quarn::test
