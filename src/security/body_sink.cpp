#include "security/body_sink.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/ascii.h"
#include "base/file_error.h"
#include "base/log.h"
#include "platform/durable.h"
#include "platform/uuid.h"
#include "security/safe_path.h"

namespace quarn::security {

namespace {

std::string errno_text(int e) {
  return file_error_text(e);
}

BodyFault fault(BodyFault::Kind kind, std::string cause = {}) {
  return BodyFault{kind, std::move(cause)};
}

}  // namespace

std::optional<BodyFault> SuccessStatus::on_head(const ResponseHead& head) {
  if (head.status >= 200 && head.status <= 299) return std::nullopt;
  return fault(BodyFault::Kind::Status, status_text(head.status));
}

std::optional<BodyFault> LengthLimit::on_head(const ResponseHead& head) {
  if (head.content_length && *head.content_length > max_) return fault(BodyFault::Kind::DeclaredTooLarge);
  return std::nullopt;
}

std::optional<BodyFault> LengthLimit::on_chunk(std::string_view chunk) {
  received_ += chunk.size();
  if (received_ > max_) return fault(BodyFault::Kind::TooLarge);
  return std::nullopt;
}

DigestCheck::DigestCheck(Hasher::Algorithm algorithm, std::string expected_hex)
    : hasher_(algorithm), expected_(std::move(expected_hex)) {}

std::optional<BodyFault> DigestCheck::on_chunk(std::string_view chunk) {
  hasher_.update(chunk);
  return std::nullopt;
}

std::optional<BodyFault> DigestCheck::on_end() {
  if (equal_ignoring_ascii_case(hasher_.hex_digest(), expected_)) return std::nullopt;
  return fault(BodyFault::Kind::Digest);
}

std::optional<BodyFault> MemoryBody::write(std::string_view chunk) {
  bytes_.append(chunk);
  return std::nullopt;
}

std::filesystem::path partial_download_path(const std::filesystem::path& dest, std::string_view uuid) {
  std::string name(download_stem(dest.filename().native()));
  name.append(".").append(uuid).append(".part");
  return dest.parent_path() / name;
}

std::string_view download_stem(std::string_view file_name) {
  // What "<stem>.<uuid>.part" adds to the stem.
  constexpr std::size_t kPartAdds = 1 + 36 + std::string_view(".part").size();
  // As the path type's stem(): "." and ".." are whole names, not extensions.
  const std::size_t dot = file_name.rfind('.');
  const bool whole = dot == std::string_view::npos || dot == 0 || file_name == "..";
  return name_kept_in_temporary(whole ? file_name : file_name.substr(0, dot), kPartAdds);
}

TempFileBody::TempFileBody(std::filesystem::path destination)
    : destination_(std::move(destination)),
      temp_(partial_download_path(destination_, platform::new_uuid_v4())) {}

TempFileBody::TempFileBody(int folder_fd, std::filesystem::path name)
    : folder_fd_(folder_fd),
      destination_(std::move(name)),
      temp_(partial_download_path(destination_, platform::new_uuid_v4())) {}

TempFileBody::~TempFileBody() {
  if (!committed_) discard();
}

std::optional<BodyFault> TempFileBody::open() {
  // A fresh name is claimed by creating it and taking its lock. In the instant between the two,
  // another download of the same destination may take it for a leftover and delete it; then
  // this one starts over under a new name.
  for (int attempt = 0; attempt < 3 && !lock_.held(); ++attempt) {
    if (attempt > 0) temp_ = partial_download_path(destination_, platform::new_uuid_v4());
    platform::LockResult taken = platform::FileLock::take(
        folder_fd_, temp_, platform::FileLock::Target::NewFile, platform::FileLock::Wait::No);
    if (!taken && !taken.held_elsewhere())
      return fault(BodyFault::Kind::Open, errno_text(taken.error().value()));
    lock_ = std::move(*taken);
    struct stat st {};
    if (lock_.held() && ::fstat(lock_.fd(), &st) == 0 && st.st_nlink == 0) lock_ = {};
  }
  if (!lock_.held()) return fault(BodyFault::Kind::Open, errno_text(ENOENT));
  // The lock belongs to the open file, which the stream's own descriptor shares: the stream may
  // be closed before the commit while the lock keeps the file claimed until it is moved.
  const int fd = ::dup(lock_.fd());
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file_) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    return fault(BodyFault::Kind::Open, errno_text(e));
  }
  return std::nullopt;
}

std::optional<BodyFault> TempFileBody::write(std::string_view chunk) {
  if (std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size())
    return fault(BodyFault::Kind::Write, errno_text(errno));
  // A large body goes to the disk while it streams in, not all at once at the barrier.
  constexpr std::uint64_t kWritebackStep = 8 << 20;
  written_ += chunk.size();
  if (written_ - written_back_ >= kWritebackStep) {
    if (std::fflush(file_) != 0) return fault(BodyFault::Kind::Write, errno_text(errno));
    platform::start_writeback(::fileno(file_), written_back_, written_ - written_back_);
    written_back_ = written_;
  }
  return std::nullopt;
}

std::optional<BodyFault> TempFileBody::close() {
  if (!file_) return fault(BodyFault::Kind::Send, "el servidor no envió ninguna respuesta");
  if (std::fflush(file_) != 0) return fault(BodyFault::Kind::Close, errno_text(errno));
  // Its bytes start for the disk now, so that the barrier of the work it belongs to, before
  // anything vouches for it, finds little left to wait for.
  platform::start_writeback(::fileno(file_));
  const int rc = std::fclose(file_);
  file_ = nullptr;
  if (rc != 0) return fault(BodyFault::Kind::Close, errno_text(errno));
  return std::nullopt;
}

std::optional<BodyFault> TempFileBody::commit() {
  if (::renameat(folder_fd_, temp_.c_str(), folder_fd_, destination_.c_str()) != 0)
    return fault(BodyFault::Kind::Commit, errno_text(errno));
  committed_ = true;
  lock_ = {};
  return std::nullopt;
}

void TempFileBody::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // Attempted also when the file was never created. The download's own outcome is what the
  // caller hears about; a temporary file that stays is only a trace, and the next download of
  // the destination removes it.
  if (::unlinkat(folder_fd_, temp_.c_str(), 0) != 0 && errno != ENOENT)
    log_ignored_error("archivo temporal " + temp_.string() + " no eliminado", errno_text(errno));
  lock_ = {};
}

BodyOutcome receive_body(const HttpClient& client, const HttpRequest& request, BodySink& sink,
                         std::span<BodyCheck* const> checks) {
  BodyOutcome out;
  const auto outcome = client.stream(
      request,
      [&](const ResponseHead& head) {
        out.head = head;
        for (BodyCheck* check : checks)
          if ((out.fault = check->on_head(head))) return false;
        return !(out.fault = sink.open());
      },
      [&](std::string_view chunk) {
        for (BodyCheck* check : checks)
          if ((out.fault = check->on_chunk(chunk))) return false;
        return !(out.fault = sink.write(chunk));
      });
  switch (outcome.kind) {
    case StreamOutcome::Kind::Done:
      if ((out.fault = sink.close())) break;
      for (BodyCheck* check : checks)
        if ((out.fault = check->on_end())) break;
      break;
    case StreamOutcome::Kind::Stopped:
      break;  // the hook that stopped it left its fault
    case StreamOutcome::Kind::SendFailed:
      out.fault = fault(BodyFault::Kind::Send, outcome.cause);
      break;
    case StreamOutcome::Kind::ReadFailed:
      out.fault = fault(BodyFault::Kind::Read, outcome.cause);
      break;
  }
  return out;
}

}  // namespace quarn::security
