#pragma once
// The one road of response bodies. A request's head and body pass through checks (the status, a
// length cap, a digest) into a sink that holds them: memory, or a temporary file beside the
// destination that takes the destination's place only once every check held and that is removed
// on every other way out (a refusal, a failed transfer, an exception).
//
//   MemoryBody body;                                   // a capped body in memory
//   LengthLimit cap(max_bytes);
//   BodyOutcome got = receive_body(client, request, body, {&cap});
//   if (!got.ok()) return text_for(*got.fault);       // each caller words the faults itself
//   std::string bytes = body.take();
//
//   TempFileBody file(destination);                    // a verified file
//   SuccessStatus success;
//   LengthLimit cap(max_bytes);
//   DigestCheck sha1(Hasher::Algorithm::Sha1, expected_hex);
//   BodyOutcome got = receive_body(client, request, file, {&success, &cap, &sha1});
//   if (got.ok()) got.fault = file.commit();          // moves the file over the destination
//
// Checks see the head first, in the order given, then every piece of the body before the sink
// does, and the whole body (after the sink closed it) last; the first fault ends the transfer.
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "security/digest.h"
#include "security/http_client.h"

namespace quarn::security {

// Why a body was not taken whole.
struct BodyFault {
  enum class Kind {
    Send,              // no response head (connection, TLS, time-out); cause: the client's text
    Read,              // the body failed after the head; cause: the client's text
    Status,            // the status is not accepted; cause: its text ("404 Not Found")
    DeclaredTooLarge,  // Content-Length above the cap; no body byte was read
    TooLarge,          // the body grew past the cap
    Digest,            // the whole body does not have the expected digest
    Open,              // the temporary file could not be created; cause: the system's text
    Write,             // writing it failed
    Close,             // flushing or closing it failed
    Commit,            // it could not be moved over the destination
  } kind;
  std::string cause;
};

struct BodyOutcome {
  std::optional<ResponseHead> head;  // once a head arrived
  std::optional<BodyFault> fault;    // nothing: the whole body passed every check
  bool ok() const { return !fault; }
};

// A streaming check; each hook may refuse with a fault.
class BodyCheck {
 public:
  virtual ~BodyCheck() = default;
  virtual std::optional<BodyFault> on_head(const ResponseHead&) { return std::nullopt; }
  virtual std::optional<BodyFault> on_chunk(std::string_view) { return std::nullopt; }
  virtual std::optional<BodyFault> on_end() { return std::nullopt; }
};

// Accepts only 2xx answers.
class SuccessStatus final : public BodyCheck {
 public:
  std::optional<BodyFault> on_head(const ResponseHead& head) override;
};

// At most `max_bytes` of body: judged by Content-Length first, then by the bytes received.
class LengthLimit final : public BodyCheck {
 public:
  explicit LengthLimit(std::uint64_t max_bytes) : max_(max_bytes) {}
  std::optional<BodyFault> on_head(const ResponseHead& head) override;
  std::optional<BodyFault> on_chunk(std::string_view chunk) override;

 private:
  std::uint64_t max_;
  std::uint64_t received_ = 0;
};

// The whole body has the expected digest (hexadecimal, either case).
class DigestCheck final : public BodyCheck {
 public:
  DigestCheck(Hasher::Algorithm algorithm, std::string expected_hex);
  std::optional<BodyFault> on_chunk(std::string_view chunk) override;
  std::optional<BodyFault> on_end() override;

 private:
  Hasher hasher_;
  std::string expected_;
};

// Where the body goes once the head passed every check.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual std::optional<BodyFault> open() = 0;
  virtual std::optional<BodyFault> write(std::string_view chunk) = 0;
  // After the last byte, before the checks judge the whole body.
  virtual std::optional<BodyFault> close() = 0;
};

class MemoryBody final : public BodySink {
 public:
  std::optional<BodyFault> open() override { return std::nullopt; }
  std::optional<BodyFault> write(std::string_view chunk) override;
  std::optional<BodyFault> close() override { return std::nullopt; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// The temporary name beside `dest`: its extension replaced by "<uuid>.part".
std::filesystem::path partial_download_path(const std::filesystem::path& dest, std::string_view uuid);

// What the temporary names of a destination named `file_name` start with: the name less its last
// extension ("mod" of "mod.jar"); a leading dot starts none (".cache" stays whole). Of a stem
// too long for its temporary name to fit on the disk, only the start that fits (213 bytes at most;
// the leftover sweep cuts the names it looks for the same way).
std::string_view download_stem(std::string_view file_name);

// A temporary file beside the destination (partial_download_path with a fresh UUID). It is
// locked while it lives, so that remove_abandoned_parts tells it from the leftover of a process
// that was killed. Until commit() succeeds, the destructor closes and deletes it.
class TempFileBody final : public BodySink {
 public:
  explicit TempFileBody(std::filesystem::path destination);
  // The destination `name` (one plain name) in the folder open at `folder_fd`, which stays open
  // while this lives: the file is made, moved and removed through that descriptor alone.
  TempFileBody(int folder_fd, std::filesystem::path name);
  ~TempFileBody() override;
  TempFileBody(const TempFileBody&) = delete;
  TempFileBody& operator=(const TempFileBody&) = delete;

  std::optional<BodyFault> open() override;
  std::optional<BodyFault> write(std::string_view chunk) override;
  std::optional<BodyFault> close() override;

  // Moves the closed file over the destination.
  std::optional<BodyFault> commit();
  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  void discard();

  int folder_fd_ = AT_FDCWD;  // what destination_ and temp_ are relative to
  std::filesystem::path destination_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;
  std::uint64_t written_back_ = 0;  // the bytes before this are on their way to the disk
  platform::FileLock lock_;         // held from creation to commit or removal
  bool committed_ = false;
};

// Deletes the temporary files of earlier downloads of `dest` that nobody holds any more (the
// process writing them was killed); files still being written are left alone. These sweeps reach
// each folder through a descriptor opened without following a link, and look at, lock and remove
// every leftover relative to it, so that a folder swapped for a link while they run leads them
// nowhere else. A file the caller lists is never a leftover, whatever its name looks like: a pack
// may list "look.<uuid>.part" beside "look.zip". Here the folder that holds `dest` is the one
// opened (a link there is not followed; the folders above it are followed as usual), and `dest`
// itself is the file listed.
void remove_abandoned_parts(const std::filesystem::path& dest);

// The same for every destination in the folder open at `folder_fd` whose download_stem
// `is_listed_stem` accepts, in one walk of the folder however many destinations there are; a
// file whose own name `is_listed_name` accepts stays.
void remove_abandoned_parts_in(int folder_fd,
                               const std::function<bool(std::string_view stem)>& is_listed_stem,
                               const std::function<bool(std::string_view name)>& is_listed_name);

// The same for every temporary download file anywhere below the folder open at `folder_fd`, each
// folder opened from the one above it: links are not followed, a folder of another file system is
// not entered, and folders more than 512 levels down are left. A file whose path below that folder
// ('/'-separated) `is_listed_path` accepts stays.
void remove_abandoned_parts_below(int folder_fd,
                                  const std::function<bool(std::string_view path)>& is_listed_path);

// Sends the request and streams its body through `checks` into `sink`. An exception thrown on the
// way (memory exhausted) reaches the caller after the transfer was freed; the sink's own clean-up
// runs when it goes out of scope.
BodyOutcome receive_body(const HttpClient& client, const HttpRequest& request, BodySink& sink,
                         std::span<BodyCheck* const> checks);
inline BodyOutcome receive_body(const HttpClient& client, const HttpRequest& request, BodySink& sink,
                                std::initializer_list<BodyCheck*> checks) {
  return receive_body(client, request, sink, std::span<BodyCheck* const>(checks.begin(), checks.size()));
}

}  // namespace quarn::security
