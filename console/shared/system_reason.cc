/*
 * Turns an errno value into words and joins them to a refusal's message. The constructor searches
 * a constant table and, where no row matches, writes the number itself into the object's own
 * buffer; text() then gives whichever was set. device_refusal passes that text to a device_error,
 * which copies it. Nothing here allocates or consults the locale, so a signal handler can use it.
 */
#include "console/shared/system_reason.h"

#include <cerrno>

namespace console {

namespace {

struct reason_row {
  int error;
  std::string_view words;
};

// The errors that a read, a write, a send or a poll can give, and a few that
// a device's driver gives for them.
constexpr reason_row reasons[] = {
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EINTR, "Interrupted system call"},
    {EIO, "Input/output error"},
    {ENXIO, "No such device or address"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EFAULT, "Bad address"},
    {EBUSY, "Device or resource busy"},
    {ENODEV, "No such device"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {ESPIPE, "Illegal seek"},
    {EROFS, "Read-only file system"},
    {EPIPE, "Broken pipe"},
    {ENOSYS, "Function not implemented"},
    {EPROTO, "Protocol error"},
    {EOVERFLOW, "Value too large for defined data type"},
    {ENOTSOCK, "Socket operation on non-socket"},
    {EDESTADDRREQ, "Destination address required"},
    {EMSGSIZE, "Message too long"},
    {EOPNOTSUPP, "Operation not supported"},
    {ENETDOWN, "Network is down"},
    {ENETUNREACH, "Network is unreachable"},
    {ECONNABORTED, "Software caused connection abort"},
    {ECONNRESET, "Connection reset by peer"},
    {ENOBUFS, "No buffer space available"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {ESHUTDOWN, "Cannot send after transport endpoint shutdown"},
    {ETIMEDOUT, "Connection timed out"},
    {ECONNREFUSED, "Connection refused"},
    {EHOSTUNREACH, "No route to host"},
    {ESTALE, "Stale file handle"},
    {EREMOTEIO, "Remote I/O error"},
    {EDQUOT, "Disk quota exceeded"},
    {ENOMEDIUM, "No medium found"},
};

}  // namespace

system_reason::system_reason(int error) noexcept {
  for (const reason_row& row : reasons) {
    if (row.error == error) {
      // The view refers to a string literal, so it stays valid without a copy. text() tells the
      // two forms apart by whether it is empty, so a row's words must not be.
      words_ = row.words;
      return;
    }
  }
  // The number's digits from the right end, then "error " before them.
  char* first = number_.data() + number_.size();
  // Widened before negating, because the lowest int has no positive counterpart in int.
  auto magnitude = static_cast<unsigned int>(error < 0 ? -static_cast<long>(error) : error);
  // Runs at least once, so that 0 still gives a digit.
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (error < 0) *--first = '-';
  constexpr std::string_view prefix = "error ";
  first -= prefix.size();
  prefix.copy(first, prefix.size());
  // For 999 the digits fill 17 to 19 and the prefix 11 to 16, so the start is 11. An offset,
  // unlike a pointer, stays right when the object is copied.
  number_start_ = static_cast<std::size_t>(first - number_.data());
}

device_error device_refusal(std::string_view message, int error) noexcept {
  if (error == 0) return device_error(message);
  // The temporary reason lives until the failure has copied its text.
  return device_error(message, system_reason(error).text());
}

}  // namespace console
