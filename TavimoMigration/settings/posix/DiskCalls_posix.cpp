/*
 * Each listed disk call becomes a method that passes its arguments unchanged to the system or
 * library function of its entry.
 */
#include "settings/posix/DiskCalls_posix.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#define TAVIMO_DISK_CALL(Name, call, result, parameters, arguments) \
  result DiskCalls::Name parameters const {                         \
    return ::call arguments;                                        \
  }
TAVIMO_DISK_CALLS(TAVIMO_DISK_CALL)
#undef TAVIMO_DISK_CALL

const DiskCalls& DiskCalls::Real() {
  // Built once, on first use, and shared by every caller.
  static const DiskCalls real;
  return real;
}
