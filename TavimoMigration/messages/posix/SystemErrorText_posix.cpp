#include <cerrno>

#include "messages/SystemErrorText.h"

namespace {

ErrorClass ClassOf(std::uint32_t code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return ErrorClass::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return ErrorClass::InUse;
    case ENOSPC:
    case EDQUOT:
      return ErrorClass::DiskFull;
    case EROFS:
      return ErrorClass::WriteProtected;
    case ENOENT:
    case ENOTDIR:
      return ErrorClass::NotFound;
    case EIO:
    case ENXIO:
    case ENODEV:
      return ErrorClass::Device;
    case ESTALE:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
      return ErrorClass::Network;
    case ENOMEM:
      return ErrorClass::OutOfMemory;
    case EISDIR:
      return ErrorClass::NotAFile;
    case ELOOP:
    case EMLINK:
      return ErrorClass::LinkLoop;
    case ENAMETOOLONG:
      return ErrorClass::NameTooLong;
    default:
      return ErrorClass::Other;
  }
}

}  // namespace

// Our own words for every errno: the C library's text follows the locale, often English.
SystemErrorText DescribeSystemError(std::uint32_t code) {
  const ErrorClass errorClass = ClassOf(code);
  return {OwnCause(errorClass, code), errorClass};
}
